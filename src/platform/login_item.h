#pragma once
// Platform service: start at login. The launch carries the arguments fixed
// when the service was made (--auto-launch), so a login start keeps the main
// window hidden. Any thread; calls are short file operations.
#include "common/result.h"

namespace nolu::platform {

class LoginItem {
 public:
  virtual ~LoginItem() = default;

  virtual Status enable() = 0;
  // Removing a login item that does not exist is not an error.
  virtual Status disable() = 0;
  // Errors only when the state cannot be read.
  virtual Result<bool> is_enabled() = 0;
};

}  // namespace nolu::platform
