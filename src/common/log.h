#pragma once
// One standard-error line per event: a fixed text, then the cause.
#include <cstdio>
#include <string>
#include <string_view>

#include "common/result.h"

namespace nolu {

inline void log_line(std::string_view text, std::string_view cause = {}) {
  std::string line;
  line.reserve(text.size() + cause.size() + 1);
  line.append(text).append(cause).push_back('\n');
  std::fputs(line.c_str(), stderr);
}

// Logs a failed step as text followed by its error.
inline void log_failure(std::string_view text, const Status& step) {
  if (!step) log_line(text, step.error());
}

}  // namespace nolu
