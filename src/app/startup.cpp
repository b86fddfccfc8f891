/*
 * Brings the program up and runs it until its loop ends. Work that needs a shell is gathered as
 * steps before one exists; once the configuration is built, the platform started and the shell
 * made over both, run applies the steps in order and enters the loop, where windows are created
 * before the setup step. A std::exception ahead of the loop gives exit code 1, while failures in
 * the loop's start callback panic. Commands from the pages arrive at invoke_handler, which finds
 * the registry in the shell's managed state.
 */
#include "app/startup.h"

#include <pthread.h>

#include <cstdio>
#include <optional>
#include <stdexcept>

#include "app/config_thread.h"
#include "app/setup.h"
#include "commands/commands.h"
#include "common/http_client.h"
#include "common/panic.h"
#include "download/cache.h"
#include "download/commands.h"
#include "location/commands.h"
#include "native_player/commands.h"
#include "native_player/player.h"
#include "platform/media.h"
#include "power/commands.h"
#include "shell/plugins/global_shortcut.h"
#include "shell/plugins/http.h"
#include "shell/plugins/plugins.h"
#include "shell/plugins/store.h"
#include "shell/plugins/underlay.h"
#include "tray/tray.h"
#include "updater/updater.h"
#include "window_framing/commands.h"
#include "window_natives/commands.h"
#include "youtube_proxy/commands.h"

namespace nolu::app {
namespace {

// Shared by the waiting caller and the configuration thread. make is borrowed from the caller, and
// result stays empty until the thread has stored a configuration.
struct ConfigJob {
  const std::function<shell::ApplicationConfiguration()>* make = nullptr;
  std::optional<shell::ApplicationConfiguration> result;
};

// An exception leaving a thread's start function would terminate the process without a useful
// message, so both catch clauses turn it into a panic that carries a text.
extern "C" void* config_thread_main(void* arg) {
  auto* job = static_cast<ConfigJob*>(arg);
  try {
    job->result = (*job->make)();
  } catch (const std::exception& e) {
    panic(e.what());
  } catch (...) {
    panic("unknown exception while building the configuration");
  }
  return nullptr;
}

// Steps that need the shell, collected before it exists and applied in order.
using BuildStep = std::function<void(shell::Shell&)>;

std::string url_host(const std::string& url) {
  const auto start = url.find("://");
  if (start == std::string::npos) return {};
  const auto host_start = start + 3;
  const auto end = url.find_first_of(":/?#", host_start);
  return url.substr(host_start, end == std::string::npos ? std::string::npos : end - host_start);
}

// A deployment with its own server (the local one) names the certificate the
// web views should accept for its hosts, and the CA that remote media streams
// also trust; a failure only costs remote content.
void trust_deployment_server(platform::Platform& platform, const shell::Deployment& deployment) {
  if (!deployment.extra_ca_file.empty() && platform.services().media) {
    if (Status trusted = platform.services().media->trust_extra_ca(deployment.extra_ca_file);
        !trusted)
      std::fprintf(stderr, "[nolu] media CA not trusted: %s\n", trusted.error().c_str());
  }
  // The certificate is independent of the CA above: either may be set without the other, and a
  // failed CA does not keep the certificate from being tried.
  if (deployment.trusted_server_cert.empty()) return;
  std::vector<std::string> hosts = deployment.media_hosts;
  // The video service's hosts too: a deployment with its own server stands in for it.
  for (const std::string& url :
       {deployment.catalog_origin, deployment.update_endpoint,
        "https://" + deployment.youtube_web_host, "https://" + deployment.youtube_nocookie_host,
        "https://" + deployment.youtube_thumbnail_host, "https://" + deployment.youtube_image_host})
    if (std::string host = url_host(url); !host.empty()) hosts.push_back(host);
  if (Status trusted = platform.trust_server_certificate(deployment.trusted_server_cert, hosts);
      !trusted)
    std::fprintf(stderr, "[nolu] server certificate not trusted: %s\n", trusted.error().c_str());
}

}  // namespace

void register_plugins(shell::Shell& shell) {
  // The shell's own facilities.
  shell.add_plugin(shell::make_event_plugin());
  shell.add_plugin(shell::make_window_plugin());
  shell.add_plugin(shell::make_app_plugin());
  shell.add_plugin(shell::make_webview_plugin());
  // The platform plugins, in the order the program relies on.
  shell.add_plugin(shell::make_opener_plugin());
  shell.add_plugin(shell::make_global_shortcut_plugin());
  shell.add_plugin(shell::make_underlay_plugin());
  shell.add_plugin(shell::make_store_plugin());
  shell.add_plugin(updater::make_updater_plugin());
  shell.add_plugin(shell::make_process_plugin());
  shell.add_plugin(shell::make_os_plugin());
  shell.add_plugin(shell::make_http_plugin());
}

// Every module hands its handlers to the dispatch table here; a command no
// module provides answers that it is not available in this build.
void provide_commands(commands::CommandRegistry& registry) {
  // provide throws for a name outside the command table and for a second provide of the same name.
  // run calls this inside its try block, so such a mistake stops the start with exit code 1.
  tray::provide_tray_commands(registry);
  power::provide_power_commands(registry);
  location::provide_location_commands(registry);
  download::provide_download_commands(registry);
  youtube_proxy::provide_youtube_proxy_commands(registry);
  window_framing::provide_framing_commands(registry);
  native_player::provide_player_commands(registry);
  window_natives::provide_window_commands(registry);
}

// Blocks until the configuration is ready. The thread works on job and make through plain pointers
// to this call's frame, so the join has to come before the return.
shell::ApplicationConfiguration build_configuration_on_own_thread(
    const std::function<shell::ApplicationConfiguration()>& make) {
  ConfigJob job;
  job.make = &make;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) panic("unable to create thread with 8MiB stack");
  pthread_t thread;
  // The thread is created only if the stack size was accepted. The attributes are destroyed on
  // either outcome, which does not affect a thread already running.
  const bool started = pthread_attr_setstacksize(&attr, kConfigThreadStackSize) == 0 &&
                       pthread_create(&thread, &attr, config_thread_main, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) panic("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  // result is filled here: the thread either stored a value or panicked.
  return std::move(*job.result);
}

// Reading starts at index 0, so args keeps the program name and the recognised flags too: {"nolu",
// "--auto-launch"} sets auto_launch and yields two args. A null entry is kept as an empty string,
// so positions still match argv.
LaunchOptions parse_launch_options(int argc, char** argv) {
  LaunchOptions options;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i] ? argv[i] : "";
    if (arg == "--auto-launch") options.auto_launch = true;
    if (arg == "--automation") options.automation = true;
    options.args.push_back(arg);
  }
  return options;
}

int run(platform::Platform& platform, const LaunchOptions& options) {
  // Installed first so that the panics further down already go through it.
  install_panic_hook();

  std::vector<BuildStep> steps;

  auto http = HttpClient::build(HttpClientOptions{});
  if (!http) panic("failed to build HTTP client: " + http.error());

  steps.emplace_back(register_plugins);

  // The state objects are created now but handed over only when the step runs. The steps vector
  // keeps its own references to downloads and players until run returns.
  steps.emplace_back(
      [http = std::move(http.value()), downloads = std::make_shared<download::ActiveDownloads>(),
       players = std::make_shared<native_player::NativePlayerState>()](shell::Shell& shell) {
        shell.manage(http);
        shell.manage(downloads);
        shell.manage(players);
      });

  const shell::ApplicationConfiguration config =
      build_configuration_on_own_thread(shell::build_generated_context);

  // The registry is filled and managed before the dispatch is set, because invoke_handler looks it
  // up in the shell and answers "not found" without it.
  steps.emplace_back([](shell::Shell& shell) {
    auto registry = std::make_shared<commands::CommandRegistry>();
    provide_commands(*registry);
    shell.manage(registry);
    shell.set_dispatch(invoke_handler);
  });
  steps.emplace_back(download::remove_download_leftovers);

  // Declared after config and steps, so it is destroyed before them when run returns.
  std::unique_ptr<shell::Shell> shell;
  try {
    // Expected failures are thrown as well, so that they share the one stderr line and exit code
    // below with exceptions from the steps.
    if (config.windows.empty()) throw std::runtime_error("the configuration has no windows");
    if (Status started = platform.start(); !started) throw std::runtime_error(started.error());
    shell = std::make_unique<shell::Shell>(platform, config);
    trust_deployment_server(platform, config.deployment);
    for (const BuildStep& step : steps) step(*shell);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[nolu] error while building the application: %s\n", e.what());
    return 1;
  }

  platform.set_reopen_handler([&shell] { handle_reopen(*shell); });
  const int code = platform.loop().run([&] {
    if (Status created = shell->create_windows(); !created)
      panic("Failed to setup app: " + created.error());
    if (Status setup = setup_app(*shell, options); !setup)
      panic("Failed to setup app: error encountered during setup hook: " + setup.error());
  });
  // The reopen handler refers to the local shell, so it is removed before that goes. Worker tasks
  // hold a reference to the shell too, which is why they are finished before the return.
  platform.set_reopen_handler(nullptr);
  stop_background_work(*shell);
  return code;
}

void invoke_handler(shell::Shell& shell, shell::Invocation invocation, shell::Reply reply) {
#if defined(NOLU_TEST_HOOKS)
  // Test-only commands, outside the table.
  if (invocation.command == "__test_panic")
    panic("test panic requested: 0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c");
  if (invocation.command == "__test_tray_menu_event") {
    auto id = invocation.args.find("id");
    if (id == invocation.args.end() || !id->is_string())
      return reply(make_error("__test_tray_menu_event needs a string id"));
    tray::handle_tray_menu_event(shell, id->get<std::string>());
    return reply(Json());
  }
#endif
  // The name is copied because the invocation is moved into dispatch, yet the error text needs it.
  // dispatch returns false without having used reply, so the request still gets a single answer.
  const std::string command = invocation.command;
  auto registry = shell.state<commands::CommandRegistry>();
  if (!registry || !registry->dispatch(shell, std::move(invocation), reply))
    reply(make_error("Command " + command + " not found"));
}

}  // namespace nolu::app
