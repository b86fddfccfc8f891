#pragma once
// One standard-error line per event: a fixed text, then the cause.
#include <cstdio>
#include <exception>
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

// Runs one window step; what it throws becomes the error.
template <class F>
Status attempt(F&& step) {
  try {
    step();
  } catch (const std::exception& e) {
    return make_error(e.what());
  } catch (...) {
    return make_error("unknown error");
  }
  return {};
}

// Runs one step and logs its failure as text followed by the error.
template <class F>
void attempt_or_log(std::string_view text, F&& step) {
  if (Status done = attempt(std::forward<F>(step)); !done) log_line(text, done.error());
}

}  // namespace nolu
