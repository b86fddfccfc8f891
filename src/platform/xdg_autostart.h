#pragma once
// Start at login through an XDG autostart entry: a Desktop Entry file in the
// user's autostart folder whose Exec line starts this program.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/login_item.h"

namespace nolu::platform {

// One Exec argument, quoted when it holds a reserved character.
std::string quote_exec_argument(std::string_view arg);
// The value of the Exec key for argv (program first): arguments quoted, "%"
// doubled, then written with the escapes of a string value. Errors for text
// a Desktop Entry cannot hold (invalid UTF-8, control characters).
Result<std::string> exec_value(const std::vector<std::string>& argv);

// $XDG_CONFIG_HOME/autostart when that is an absolute path, else
// <home>/.config/autostart. Errors when neither is known.
Result<std::filesystem::path> autostart_directory(const char* xdg_config_home, const char* home);

class XdgAutostart final : public LoginItem {
 public:
  // file: the entry to write; name: its Name; argv: the program and its arguments.
  XdgAutostart(std::filesystem::path file, std::string name, std::vector<std::string> argv);

  Status enable() override;
  Status disable() override;
  // True when the entry exists and is not switched off inside (Hidden=true,
  // X-GNOME-Autostart-enabled=false).
  Result<bool> is_enabled() override;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::string name_;
  std::vector<std::string> argv_;
};

}  // namespace nolu::platform
