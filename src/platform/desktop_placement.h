#pragma once
// Platform service: placing a window at desktop level, behind the icons.
namespace nolu::platform {

class DesktopPlacement {
 public:
  virtual ~DesktopPlacement() = default;
};

}  // namespace nolu::platform
