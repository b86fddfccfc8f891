/*
 * Defines the special members where every service type is complete, because destroying or
 * move-assigning a unique_ptr member may delete its object, which needs the full type.
 */
#include "platform/services.h"

#include "platform/accessibility.h"
#include "platform/desktop_placement.h"
#include "platform/global_shortcuts.h"
#include "platform/location.h"
#include "platform/login_item.h"
#include "platform/media.h"
#include "platform/power_source.h"
#include "platform/tray.h"

namespace nolu::platform {
Services::Services() = default;
Services::~Services() = default;
Services::Services(Services&&) noexcept = default;
Services& Services::operator=(Services&&) noexcept = default;
}  // namespace nolu::platform
