#pragma once
// A shell or plugin facility reachable from the pages as
// "plugin:<name>|<operation>". Every call is checked against the window
// permissions before it reaches call().
#include <functional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"

namespace nolu::shell {

class Shell;

// Answers a call exactly once, from any thread.
using Reply = std::function<void(Result<Json>)>;

struct CallContext {
  Shell& shell;
  std::string window_label;
  Json args;  // the page's argument object ({} when none)
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Runs on the main thread. An unknown op answers an error.
  virtual void call(std::string_view op, const CallContext& ctx, Reply reply) = 0;
  // The URL a scoped operation would reach, checked against the grant's scope
  // before call(); "" when the operation has no scope.
  virtual std::string scope_url(std::string_view /*op*/, const Json& /*args*/) const { return {}; }
};

}  // namespace nolu::shell
