/*
 * Turns the contract's JSON text into lists of commands, plugin commands and events, and answers
 * whether a name is in them. parse works in order, commands first, then the two name lists, then
 * the checks across them, and stops at the first failure. The declares_ lookups go through
 * declared, which parses the built-in text on first use and hands out that same object afterwards.
 */
#include "common/contract.h"

#include <algorithm>
#include <stdexcept>

#include "common/json.h"

namespace nolu::contract {

std::string_view contract_json();  // generated from contract/commands.json

namespace {

Result<ArgType> arg_type(const std::string& text) {
  if (text == "string") return ArgType::String;
  if (text == "number") return ArgType::Number;
  if (text == "boolean") return ArgType::Bool;
  return make_error("unknown argument type " + text);
}

// A missing key or a value of the wrong JSON type throws here; parse catches it and reports a bad
// contract.
Result<CommandSpec> read_command(const Json& entry) {
  CommandSpec spec;
  spec.name = entry.at("name").get<std::string>();
  const std::string runs = entry.at("runs").get<std::string>();
  if (runs != "main" && runs != "task")
    return make_error(spec.name + ": runs must be main or task");
  spec.runs = runs == "main" ? Runs::Main : Runs::Task;
  for (const Json& arg : entry.at("args")) {
    auto type = arg_type(arg.at("type").get<std::string>());
    if (!type) return make_error(spec.name + ": " + type.error());
    spec.args.push_back({arg.at("key").get<std::string>(), *type, arg.value("optional", false)});
  }
  return spec;
}

std::vector<std::string> names_of(const Json& list) {
  std::vector<std::string> names;
  for (const Json& entry : list) names.push_back(entry.at("name").get<std::string>());
  return names;
}

// Takes a copy because sorting brings equal names together and the caller's order must survive.
// With b, a, b, a it reports a, the first pair in sorted order; which is left untouched when
// nothing repeats.
bool has_duplicate(std::vector<std::string> names, std::string* which) {
  std::sort(names.begin(), names.end());
  auto it = std::adjacent_find(names.begin(), names.end());
  if (it == names.end()) return false;
  *which = *it;
  return true;
}

}  // namespace

Result<Contract> parse(std::string_view json_text) {
  try {
    const Json doc = Json::parse(json_text);
    Contract contract;
    for (const Json& entry : doc.at("commands")) {
      auto spec = read_command(entry);
      if (!spec) return Error{spec.error()};
      contract.commands.push_back(std::move(*spec));
    }
    contract.plugin_commands = names_of(doc.at("plugins"));
    contract.events = names_of(doc.at("events"));
    std::vector<std::string> commands;
    for (const CommandSpec& spec : contract.commands) commands.push_back(spec.name);
    std::string twice;
    // Each list is checked on its own, so a command and an event may share a name.
    for (const auto* list : {&commands, &contract.plugin_commands, &contract.events})
      if (has_duplicate(*list, &twice)) return make_error(twice + " is declared twice");
    for (const std::string& id : contract.plugin_commands)
      if (id.find('|') == std::string::npos) return make_error(id + " is not <plugin>|<op>");
    return contract;
  } catch (const std::exception& e) {
    return make_error(std::string("bad contract: ") + e.what());
  }
}

// The static is initialised once even when threads race to it. If the lambda throws, it stays
// uninitialised and the next call parses again.
const Contract& declared() {
  static const Contract contract = [] {
    auto parsed = parse(contract_json());
    if (!parsed) throw std::logic_error(parsed.error());
    return std::move(*parsed);
  }();
  return contract;
}

namespace {
bool contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}
}  // namespace

bool declares_command(std::string_view name) {
  const auto& commands = declared().commands;
  return std::any_of(commands.begin(), commands.end(),
                     [&](const CommandSpec& spec) { return spec.name == name; });
}

bool declares_plugin_command(std::string_view id) {
  return contains(declared().plugin_commands, id);
}

bool declares_event(std::string_view name) { return contains(declared().events, name); }

}  // namespace nolu::contract
