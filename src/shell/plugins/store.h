#pragma once
// The settings store: small JSON files in the application data directory,
// held in memory and shared by every window (all windows loading one name
// get the same store). Values are any JSON; nothing reaches the disk until
// a page asks for "save".
//
// Page calls ("plugin:store|<op>"):
//   load {path}            -> rid (number); path is a bare file name such as "settings.json"
//   get_store {path}       -> rid, or null when no page loaded it yet
//   get {rid, key}         -> the value, or null when the key is absent
//   set {rid, key, value}  -> null
//   has {rid, key}         -> bool
//   delete {rid, key}      -> bool (whether the key was there)
//   keys / values / entries {rid} -> [key...] / [value...] / [[key, value]...]
//   length {rid}           -> number
//   clear / reset {rid}    -> null (no defaults: both empty the store)
//   reload {rid}           -> null (the file read again, replacing memory)
//   save {rid}             -> null once the file is on disk
//
// A file that cannot be read or is not a JSON object is never overwritten:
// it is renamed to "<name>.corrupt-<UTC time>" and the store starts empty.
// The window that loads (or reloads) such a store gets the event
// "store-recovered" {path, movedTo, reason} after the answer, on every load
// during this run, and one "[nolu]" line goes to stderr.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "shell/plugin.h"
#include "shell/plugins/atomic_file.h"

namespace nolu::shell {

inline constexpr const char* kStoreRecoveredEvent = "store-recovered";

// Letters, digits, '.', '_' and '-', not starting with '.', ending ".json".
bool valid_store_name(std::string_view name);

struct StoreFileContent {
  Json data = Json::object();
  // Set when an unreadable or malformed file was moved aside.
  std::optional<std::string> moved_to;  // file name in the same directory
  std::string reason;
};

// A missing file is an empty store. Error only when a bad file cannot be
// moved aside (the store must then not be used: saving would destroy it).
Result<StoreFileContent> read_store_file(const std::filesystem::path& file,
                                         std::chrono::system_clock::time_point now);

// Two-space indentation and a final newline.
std::string store_file_text(const Json& data);

Status write_store_file(const std::filesystem::path& file, const Json& data,
                        const files::AtomicWriteHooks& hooks = {});

// Removes temporary files a crash left beside file.
void remove_stale_temp_files(const std::filesystem::path& file);

std::unique_ptr<Plugin> make_store_plugin();

}  // namespace nolu::shell
