#pragma once
// A tray that records what it was built with and lets a test play the user:
// choose a menu item, click the icon. Failures to build are scripted.
#include <optional>
#include <string>

#include "platform/tray.h"

namespace nolu::platform::fake {

class FakeTray final : public Tray {
 public:
  Status build(const TrayIconSpec& spec, MenuHandler on_menu, IconHandler on_icon) override;

  // The next build fails with message.
  void fail_build(const std::string& message) { failure_ = message; }
  // Runs when build is called, before it answers (to observe the moment).
  void on_build(std::function<void()> probe) { probe_ = std::move(probe); }

  bool has_host() const override { return host_; }
  void set_host(bool host) { host_ = host; }

  bool built() const { return spec_.has_value(); }
  const std::optional<TrayIconSpec>& spec() const { return spec_; }
  int build_calls() const { return build_calls_; }

  // The user picks a menu item / the icon reports an event. Main thread.
  void choose(const std::string& id);
  void icon_event(const TrayIconEvent& event);

 private:
  std::optional<std::string> failure_;
  std::function<void()> probe_;
  std::optional<TrayIconSpec> spec_;
  MenuHandler on_menu_;
  IconHandler on_icon_;
  int build_calls_ = 0;
  bool host_ = true;
};

}  // namespace nolu::platform::fake
