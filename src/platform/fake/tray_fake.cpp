/*
 * A successful build() stores the spec and both handlers, which choose() and icon_event() then
 * call directly; without a handler they throw.
 */
#include "platform/fake/tray_fake.h"

#include <stdexcept>

namespace nolu::platform::fake {

Status FakeTray::build(const TrayIconSpec& spec, MenuHandler on_menu, IconHandler on_icon) {
  ++build_calls_;
  if (probe_) probe_();
  // A failed build leaves an earlier spec and its handlers in place.
  if (failure_) return make_error(*failure_);
  spec_ = spec;
  on_menu_ = std::move(on_menu);
  on_icon_ = std::move(on_icon);
  return {};
}

void FakeTray::choose(const std::string& id) {
  if (!on_menu_) throw std::logic_error("the tray was not built");
  on_menu_(id);
}

void FakeTray::icon_event(const TrayIconEvent& event) {
  if (!on_icon_) throw std::logic_error("the tray was not built");
  on_icon_(event);
}

}  // namespace nolu::platform::fake
