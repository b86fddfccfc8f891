#pragma once
#include <nlohmann/json.hpp>

#include "common/result.h"

namespace nolu {
using Json = nlohmann::json;
// Where key order is part of what a peer reads (event payloads, results).
using OrderedJson = nlohmann::ordered_json;

// The answer of a command whose step has no value to give: null, or its error.
template <class T>
Result<Json> null_or_error(const Result<T>& step) {
  if (!step) return make_error(step.error());
  return Json();
}

}  // namespace nolu
