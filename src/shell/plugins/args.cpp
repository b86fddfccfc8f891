/*
 * Turns a page's loosely typed JSON arguments into C++ values or an error text. The readers share
 * one lookup that treats a non-object, an absent key and an explicit null alike, then check the
 * JSON type before converting, so a mismatch comes back as an error value and not as a JSON
 * exception. Required and optional readers differ in what they make of a failed lookup.
 */
#include "shell/plugins/args.h"

#include <cmath>
#include <limits>

namespace nolu::shell::plugin_args {
namespace {

// The pointer refers into args, so use it only while args is alive and unchanged.
const Json* find(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(std::string(key));
  if (it == args.end() || it->is_null()) return nullptr;
  return &*it;
}

Error missing(std::string_view key, std::string_view cmd) {
  return make_error("command " + std::string(cmd) + " missing required key " + std::string(key));
}

// Names the type that was found: an id sent as "7" reads "invalid type: string, expected a
// non-negative integer".
Error invalid(std::string_view key, std::string_view cmd, const Json& value,
              std::string_view expected) {
  return make_error("invalid args `" + std::string(key) + "` for command `" + std::string(cmd) +
                    "`: invalid type: " + value.type_name() + ", expected " +
                    std::string(expected));
}

}  // namespace

std::string command_name(std::string_view plugin, std::string_view op) {
  return "plugin:" + std::string(plugin) + "|" + std::string(op);
}

Error unknown_command(std::string_view plugin, std::string_view op) {
  return make_error("unknown command " + command_name(plugin, op));
}

Result<std::string> string_arg(const Json& args, std::string_view key, std::string_view cmd) {
  const Json* v = find(args, key);
  if (!v) return missing(key, cmd);
  if (!v->is_string()) return invalid(key, cmd, *v, "a string");
  return v->get<std::string>();
}

Result<double> number_arg(const Json& args, std::string_view key, std::string_view cmd) {
  const Json* v = find(args, key);
  if (!v) return missing(key, cmd);
  if (!v->is_number()) return invalid(key, cmd, *v, "a number");
  const double d = v->get<double>();
  // NaN and the infinities pass the number check above, so they need a test of their own.
  if (!std::isfinite(d)) return invalid(key, cmd, *v, "a finite number");
  return d;
}

Result<bool> bool_arg(const Json& args, std::string_view key, std::string_view cmd) {
  const Json* v = find(args, key);
  if (!v) return missing(key, cmd);
  if (!v->is_boolean()) return invalid(key, cmd, *v, "a boolean");
  return v->get<bool>();
}

Result<std::uint64_t> id_arg(const Json& args, std::string_view key, std::string_view cmd) {
  const Json* v = find(args, key);
  if (!v) return missing(key, cmd);
  // Integers are stored as signed or unsigned. The sign test applies only to signed storage,
  // because a large unsigned id read as int64 could turn negative. So 5 and 9223372036854775808
  // pass, while -1 and 5.0 are refused.
  if (!v->is_number_integer() || (!v->is_number_unsigned() && v->get<std::int64_t>() < 0))
    return invalid(key, cmd, *v, "a non-negative integer");
  return v->get<std::uint64_t>();
}

Result<std::optional<std::string>> optional_string_arg(const Json& args, std::string_view key,
                                                       std::string_view cmd) {
  const Json* v = find(args, key);
  if (!v) return std::optional<std::string>();
  if (!v->is_string()) return invalid(key, cmd, *v, "a string");
  return std::optional<std::string>(v->get<std::string>());
}

Result<std::optional<bool>> optional_bool_arg(const Json& args, std::string_view key,
                                              std::string_view cmd) {
  const Json* v = find(args, key);
  if (!v) return std::optional<bool>();
  if (!v->is_boolean()) return invalid(key, cmd, *v, "a boolean");
  return std::optional<bool>(v->get<bool>());
}

Result<std::optional<std::int64_t>> optional_int_arg(const Json& args, std::string_view key,
                                                     std::string_view cmd) {
  const Json* v = find(args, key);
  if (!v) return std::optional<std::int64_t>();
  // Only unsigned storage can exceed the int64 range: 9223372036854775807 passes,
  // 9223372036854775808 is refused where it would otherwise wrap.
  if (!v->is_number_integer() ||
      (v->is_number_unsigned() &&
       v->get<std::uint64_t>() >
           static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())))
    return invalid(key, cmd, *v, "an integer");
  return std::optional<std::int64_t>(v->get<std::int64_t>());
}

}  // namespace nolu::shell::plugin_args
