#pragma once
// A shell over the fake platform with the five windows of the program,
// created and hidden, for the tests of the app layer.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "shell/shell.h"
#include "test_support.h"

namespace nolu::test {

inline const std::vector<std::string> kAppLabels = {"main", "wallpaper", "overlay", "tray-panel",
                                                    "bypass-hint"};

inline shell::ApplicationConfiguration app_config(
    const std::vector<std::string>& labels = kAppLabels) {
  shell::ApplicationConfiguration config;
  config.package.product_name = "Nolu";
  for (const auto& label : labels) {
    platform::WindowDefinition def;
    def.label = label;
    def.page = label == "main" ? "index.html" : label + ".html";
    def.title = label;
    def.visible = false;
    def.width = 800;
    def.height = 600;
    config.windows.push_back(def);
  }
  return config;
}

// Members in construction order: the shell goes before the platform.
struct AppWorld {
  explicit AppWorld(const std::vector<std::string>& labels = kAppLabels)
      : config(app_config(labels)), shell(platform, config) {
    Status created = shell.create_windows();
    if (!created) throw std::runtime_error(created.error());
  }
  platform::fake::FakeWindow& window(const std::string& label) {
    auto* w = platform.window(label);
    if (!w) throw std::runtime_error("no window " + label);
    return *w;
  }

  TempDir tmp;
  platform::fake::FakePlatform platform{tmp.path};
  shell::ApplicationConfiguration config;
  shell::Shell shell;
};

}  // namespace nolu::test
