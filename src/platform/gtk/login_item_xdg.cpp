#include "platform/gtk/login_item_xdg.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/xdg_autostart.h"

namespace nolu::platform {
namespace {

// Reports the reason of a missing folder or program at the first use.
class UnavailableLoginItem final : public LoginItem {
 public:
  explicit UnavailableLoginItem(std::string why) : why_(std::move(why)) {}
  Status enable() override { return make_error(why_); }
  Status disable() override { return make_error(why_); }
  Result<bool> is_enabled() override { return make_error(why_); }

 private:
  std::string why_;
};

}  // namespace

std::unique_ptr<LoginItem> make_login_item(const std::string& identifier,
                                           const std::string& product_name) {
  auto dir = autostart_directory(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  if (!dir) return std::make_unique<UnavailableLoginItem>(dir.error());
  std::error_code ec;
  // The link names the running executable by its full path, which argv[0] need not do.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec)
    return std::make_unique<UnavailableLoginItem>("cannot find this program's path: " +
                                                  ec.message());
  // The suffix is appended as text, so the dots of an identifier survive: "org.example.app" gives
  // "org.example.app.desktop".
  return std::make_unique<XdgAutostart>(
      *dir / (identifier + ".desktop"), product_name,
      std::vector<std::string>{program.string(), "--auto-launch"});
}

}  // namespace nolu::platform
