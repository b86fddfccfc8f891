#pragma once
#include <nlohmann/json.hpp>

namespace nolu {
using Json = nlohmann::json;
// Where key order is part of what a peer reads (event payloads, results).
using OrderedJson = nlohmann::ordered_json;
}  // namespace nolu
