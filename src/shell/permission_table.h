#pragma once
// The built-in grants: which window may call which shell or plugin command.
#include "shell/configuration.h"
#include "shell/permissions.h"

namespace nolu::shell {

// The full table; host scopes come from the deployment.
PermissionTable build_permission_table(const Deployment& deployment);

}  // namespace nolu::shell
