#pragma once
// The CAs a request trusts when a deployment adds its own: the system's
// store followed by the extra PEM file, as one text for libcurl's CA blob
// (a blob replaces the store, so the system's part has to be in it).
#include <memory>
#include <string>

#include "common/result.h"

namespace nolu {

// Read once per file and shared; an error when the extra file cannot be read.
Result<std::shared_ptr<const std::string>> ca_bundle_with(const std::string& extra_ca_file);

}  // namespace nolu
