#pragma once
// Reading a plugin call's arguments, with the error texts pages see.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"

namespace nolu::shell::plugin_args {

// "plugin:<plugin>|<op>"
std::string command_name(std::string_view plugin, std::string_view op);
Error unknown_command(std::string_view plugin, std::string_view op);

// Required values: absent or null -> "command <cmd> missing required key <key>";
// wrong JSON type -> "invalid args `<key>` for command `<cmd>`: ...".
Result<std::string> string_arg(const Json& args, std::string_view key, std::string_view cmd);
Result<double> number_arg(const Json& args, std::string_view key, std::string_view cmd);
Result<bool> bool_arg(const Json& args, std::string_view key, std::string_view cmd);
Result<std::uint64_t> id_arg(const Json& args, std::string_view key, std::string_view cmd);

// Optional values: absent or null -> nullopt; wrong type -> the invalid-args error.
Result<std::optional<std::string>> optional_string_arg(const Json& args, std::string_view key,
                                                       std::string_view cmd);
Result<std::optional<bool>> optional_bool_arg(const Json& args, std::string_view key,
                                              std::string_view cmd);
Result<std::optional<std::int64_t>> optional_int_arg(const Json& args, std::string_view key,
                                                     std::string_view cmd);

}  // namespace nolu::shell::plugin_args
