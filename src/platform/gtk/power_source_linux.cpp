/*
 * Chooses the folder the sysfs reader works on; an empty NOLU_POWER_SUPPLY_DIR counts as unset.
 */
#include "platform/gtk/power_source_linux.h"

#include <cstdlib>

#include "platform/sysfs_power_source.h"

namespace nolu::platform {

std::unique_ptr<PowerSource> make_power_source() {
  const char* dir = std::getenv("NOLU_POWER_SUPPLY_DIR");
  return make_sysfs_power_source(dir && *dir ? dir : kPowerSupplyDir);
}

}  // namespace nolu::platform
