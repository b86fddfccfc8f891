#pragma once
// The power source from the kernel's power-supply class (one folder per
// supply, each with text files such as "type", "online", "status", "scope").
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/power_source.h"

namespace nolu::platform {

inline constexpr const char* kPowerSupplyDir = "/sys/class/power_supply";

struct PowerSupplyEntry {
  std::string type;            // "Mains", "Battery", "USB", "UPS", ...
  std::optional<bool> online;  // mains-like supplies
  std::string status;          // batteries: "Charging", "Discharging", "Full", ...
  std::string scope;           // "Device" for the battery of a mouse or a headset
};

// Mains online -> Ac; a system battery discharging, or mains present but all
// offline with a system battery -> Battery; a system battery charging or full
// -> Ac; anything else (no supplies, only peripheral batteries, UPS) -> Unknown.
PowerSourceKind decide_power_source(const std::vector<PowerSupplyEntry>& supplies);

// Reads every supply folder under dir (in name order); folders without a
// "type" file are skipped. An error when dir cannot be listed.
Result<std::vector<PowerSupplyEntry>> read_power_supplies(const std::filesystem::path& dir);

std::unique_ptr<PowerSource> make_sysfs_power_source(std::filesystem::path dir);

}  // namespace nolu::platform
