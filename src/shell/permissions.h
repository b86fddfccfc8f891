#pragma once
// Which window may call which shell or plugin command. Program commands are
// not in this table: every window may call them.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nolu::shell {

// A scope narrows a granted command to some URLs.
struct UrlScope {
  // URL prefixes ("mailto:", "https://") or host rules ("https://*.example.com/*").
  std::vector<std::string> allow;
};

struct Grant {
  std::vector<std::string> windows;  // window-name patterns (exact labels here)
  bool local_only = true;            // only pages of our own scheme
  std::optional<UrlScope> scope;
};

// Command id: "<plugin>|<operation>", e.g. "window|show", "store|set".
struct PermissionTable {
  std::map<std::string, std::vector<Grant>, std::less<>> commands;
};

enum class PermissionVerdict { Allowed, NotGranted, OutOfScope };

// url: the URL a scoped command would reach ("" when the command has none).
PermissionVerdict check_permission(const PermissionTable& table, std::string_view command_id,
                                   std::string_view window_label, bool local_page,
                                   std::string_view url = {});

// The commands granted to window_label (for tests and diagnostics).
std::vector<std::string> granted_commands(const PermissionTable& table,
                                          std::string_view window_label);

}  // namespace nolu::shell
