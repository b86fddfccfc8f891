#pragma once
// The power-source service on Linux: the kernel's power-supply class, read
// from NOLU_POWER_SUPPLY_DIR when set (a folder of the same shape), else
// from /sys/class/power_supply.
#include <memory>

#include "platform/power_source.h"

namespace nolu::platform {

std::unique_ptr<PowerSource> make_power_source();

}  // namespace nolu::platform
