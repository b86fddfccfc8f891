/*
 * Turns the kernel's power-supply folders into one answer: Ac, Battery or Unknown.
 * SysfsPowerSource::read lists the folder afresh on each call through read_power_supplies, which
 * fills one entry per supply, and passes the entries to decide_power_source, which works on them
 * alone and touches no file. A listing error is logged and becomes Unknown, so callers of read get
 * no error text.
 */
#include "platform/sysfs_power_source.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace nolu::platform {
namespace {

// The first line of a small attribute file, without surrounding blanks.
std::optional<std::string> read_attribute(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line);
  const auto first = line.find_first_not_of(" \t\r\n");
  // A file that opens but holds only blanks gives an empty string; one that cannot be opened gives
  // nullopt.
  if (first == std::string::npos) return std::string();
  const auto last = line.find_last_not_of(" \t\r\n");
  return line.substr(first, last - first + 1);
}

bool mains_like(const std::string& type) {
  // The prefix test also takes in longer type names that begin with USB, such as USB_C.
  return type == "Mains" || type == "Wireless" || type.rfind("USB", 0) == 0;
}

bool system_battery(const PowerSupplyEntry& e) {
  // A missing scope file leaves scope empty, which counts as a system battery.
  return e.type == "Battery" && e.scope != "Device";
}

class SysfsPowerSource final : public PowerSource {
 public:
  explicit SysfsPowerSource(std::filesystem::path dir) : dir_(std::move(dir)) {}

  PowerSourceKind read() override {
    auto supplies = read_power_supplies(dir_);
    if (!supplies) {
      std::fprintf(stderr, "[power] power supply read failed: %s\n", supplies.error().c_str());
      return PowerSourceKind::Unknown;
    }
    return decide_power_source(*supplies);
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace

PowerSourceKind decide_power_source(const std::vector<PowerSupplyEntry>& supplies) {
  bool mains_present = false;
  bool battery_present = false;
  bool battery_discharging = false;
  bool battery_fed = false;
  for (const PowerSupplyEntry& e : supplies) {
    if (mains_like(e.type)) {
      mains_present = true;
      // One online mains supply settles it, even when a battery says Discharging. A missing online
      // file counts as offline.
      if (e.online.value_or(false)) return PowerSourceKind::Ac;
    } else if (system_battery(e)) {
      battery_present = true;
      if (e.status == "Discharging") battery_discharging = true;
      if (e.status == "Charging" || e.status == "Full" || e.status == "Not charging")
        battery_fed = true;
    }
  }
  if (battery_discharging) return PowerSourceKind::Battery;
  // Reached only when no mains supply is online, so a battery reading Full beside an offline
  // adapter still gives Battery. With no mains entry at all, the same Full gives Ac below.
  if (mains_present && battery_present) return PowerSourceKind::Battery;
  if (battery_fed) return PowerSourceKind::Ac;
  return PowerSourceKind::Unknown;
}

Result<std::vector<PowerSupplyEntry>> read_power_supplies(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return make_error("cannot read " + dir.string() + ": " + ec.message());
  std::vector<std::filesystem::path> folders;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return make_error("cannot read " + dir.string() + ": " + ec.message());
    folders.push_back(it->path());
  }
  // Directory iteration has no fixed order; sorting makes the result repeatable.
  std::sort(folders.begin(), folders.end());
  std::vector<PowerSupplyEntry> out;
  for (const auto& folder : folders) {
    auto type = read_attribute(folder / "type");
    if (!type) continue;
    PowerSupplyEntry e;
    e.type = *type;
    if (auto online = read_attribute(folder / "online"))
      e.online = !online->empty() && *online != "0";  // 1 or 2: online
    e.status = read_attribute(folder / "status").value_or("");
    e.scope = read_attribute(folder / "scope").value_or("");
    out.push_back(std::move(e));
  }
  return out;
}

std::unique_ptr<PowerSource> make_sysfs_power_source(std::filesystem::path dir) {
  return std::make_unique<SysfsPowerSource>(std::move(dir));
}

}  // namespace nolu::platform
