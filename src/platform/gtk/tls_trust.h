#pragma once
// A certificate store for remote media streams that accepts what the system
// trusts and, besides, chains ending in the CAs of one extra PEM file (a
// deployment's own server with a private CA).
#include <gio/gio.h>

#include <string>

#include "common/result.h"

namespace nolu::platform::gtk {

// A new reference, or the file's error.
Result<GTlsDatabase*> tls_database_with_extra_ca(const std::string& pem_file);

}  // namespace nolu::platform::gtk
