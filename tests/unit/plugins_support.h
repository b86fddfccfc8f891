/*
 * Builds the surroundings in which a plugin test runs: a temporary directory, a configuration with
 * two hidden windows, a fake platform rooted in that directory and a shell on top. A test hands
 * its own plugin object to call, which turns the callback's answer into a return value. Events are
 * observed separately: listen registers a window for an event, and delivered later picks the
 * payloads out of the scripts that window was given.
 */
#pragma once
// A shell on the fake platform for calling one plugin directly, with the
// answer awaited (bounded) whether it comes at once or from a worker thread.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "shell/plugins/event.h"
#include "shell/shell.h"
#include "test_support.h"

namespace nolu::plugin_test {

using test::TempDir;

// An absent file and an empty one both give an empty string, so a test that cares about existence
// has to check it separately.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline shell::ApplicationConfiguration harness_config() {
  shell::ApplicationConfiguration config;
  config.package.product_name = "Nolu";
  config.package.version_text = "0.1.5";
  config.package.version = shell::parse_semver("0.1.5");
  config.package.identifier = "com.nolu.app";
  for (const char* label : {"main", "tray-panel"}) {
    platform::WindowDefinition def;
    def.label = label;
    def.page = std::string(label) + ".html";
    def.title = label;
    def.visible = false;
    config.windows.push_back(def);
  }
  return config;
}

class Harness {
 public:
  explicit Harness(shell::ApplicationConfiguration config = harness_config())
      : config_(std::move(config)), platform_(tmp_.path), shell_(platform_, config_) {
    EXPECT_TRUE(shell_.create_windows().ok());
  }

  shell::Shell& shell() { return shell_; }
  platform::fake::FakePlatform& platform() { return platform_; }
  const std::filesystem::path& root() const { return tmp_.path; }
  std::filesystem::path data_dir() const { return platform_.paths().app_data; }

  // The single answer of op, waited for at most 30 s.
  Result<Json> call(shell::Plugin& plugin, const std::string& label, std::string_view op,
                    Json args = Json::object()) {
    // The callback shares ownership of the promise and the counter, so an answer that arrives
    // after the timeout below still finds them alive. The counter lets just the first answer
    // through, as setting a promise twice throws.
    auto answer = std::make_shared<std::promise<Result<Json>>>();
    auto future = answer->get_future();
    auto count = std::make_shared<std::atomic<int>>(0);
    plugin.call(op, shell::CallContext{shell_, label, std::move(args)},
                [answer, count](Result<Json> r) {
                  if (count->fetch_add(1) == 0) answer->set_value(std::move(r));
                });
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "no answer to " << op;
      return make_error("no answer");
    }
    return future.get();
  }

  void listen(const std::string& label, const std::string& event) {
    shell_.state<shell::EventListeners>()->listen(label, event);
  }

  // Payloads of event delivered to the window so far.
  std::vector<Json> delivered(const std::string& label, const std::string& event) {
    // Queued work runs first, so that scripts still waiting in the loop are counted. The scripts
    // are not cleared, so repeated calls give running totals.
    platform_.loop().run_pending();
    static constexpr std::string_view kPrefix =
        "window.__NOLU_IPC__&&window.__NOLU_IPC__.__deliver(";
    std::vector<Json> out;
    for (const std::string& script : platform_.window(label)->scripts()) {
      if (script.compare(0, kPrefix.size(), kPrefix) != 0) continue;
      // What follows the prefix is the JSON message and a closing parenthesis; the -1 drops that
      // last character before parsing.
      Json message = Json::parse(script.substr(kPrefix.size(), script.size() - kPrefix.size() - 1));
      if (message["event"] == event) out.push_back(message["payload"]);
    }
    return out;
  }

 private:
  // The order matters: members are built from top to bottom, the platform needs the directory, and
  // the shell needs the platform and the configuration.
  TempDir tmp_;
  shell::ApplicationConfiguration config_;
  platform::fake::FakePlatform platform_;
  shell::Shell shell_;
};

}  // namespace nolu::plugin_test
