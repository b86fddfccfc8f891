#pragma once
// The configuration is built on a thread of its own with an 8 MiB stack,
// whatever the main thread's stack limit is.
#include <cstddef>
#include <functional>

#include "shell/configuration.h"

namespace nolu::app {

inline constexpr std::size_t kConfigThreadStackSize = 8388608;

// Runs make on that thread and waits for it. A thread that cannot start, or
// an exception from make, is a panic.
shell::ApplicationConfiguration build_configuration_on_own_thread(
    const std::function<shell::ApplicationConfiguration()>& make);

}  // namespace nolu::app
