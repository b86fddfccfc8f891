#include "shell/permissions.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "common/text.h"

namespace nolu::shell {
namespace {

using text::lower;

bool starts_with_ci(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && lower(s.substr(0, prefix.size())) == lower(prefix);
}

// A raw URL never holds spaces or control characters; one that does is not
// judged by its prefix.
bool has_raw_control_or_space(std::string_view url) {
  return std::any_of(url.begin(), url.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c <= 0x20 || c == 0x7F;
  });
}

struct ParsedUrl {
  std::string scheme;  // lower case
  std::string host;    // lower case
  std::string port;    // the scheme's default when the URL names none
};

// Parsed the way the HTTP client will read it, so that the host checked is
// the host reached (userinfo, odd separators and the like included).
std::optional<ParsedUrl> parse_url(std::string_view url) {
  if (has_raw_control_or_space(url)) return std::nullopt;
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  if (!handle) return std::nullopt;
  const std::string text(url);
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK) {
    return std::nullopt;
  }
  auto part = [&](CURLUPart which, unsigned flags = 0) -> std::optional<std::string> {
    char* value = nullptr;
    if (curl_url_get(handle.get(), which, &value, flags) != CURLUE_OK || value == nullptr) {
      return std::nullopt;
    }
    std::string out = lower(value);
    curl_free(value);
    return out;
  };
  auto scheme = part(CURLUPART_SCHEME);
  auto host = part(CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  return ParsedUrl{*scheme, *host, part(CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("")};
}

// "scheme://host/*" or "scheme://*.domain/*": any path, any port on that host;
// "scheme://host:port/*": that port only.
struct HostRule {
  std::string scheme;
  std::string host;  // exact host, or the domain when subdomains is set
  bool subdomains = false;
  std::string port;  // empty: any
};

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<HostRule> parse_host_rule(std::string_view rule) {
  const auto sep = rule.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  if (rule.size() < sep + 5 || rule.substr(rule.size() - 2) != "/*") return std::nullopt;
  std::string_view host = rule.substr(sep + 3, rule.size() - 2 - (sep + 3));
  // Only a leading "*." wildcard is understood.
  const bool subdomains = host.substr(0, 2) == "*.";
  if (subdomains) host.remove_prefix(2);
  std::string_view port;
  if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
    if (!all_digits(port)) return std::nullopt;
  }
  if (host.empty() || host.find_first_of("/@:?#*\\") != std::string_view::npos) {
    return std::nullopt;
  }
  return HostRule{lower(rule.substr(0, sep)), lower(host), subdomains, std::string(port)};
}

bool host_rule_matches(const HostRule& rule, const ParsedUrl& url) {
  if (url.scheme != rule.scheme) return false;
  if (!rule.port.empty() && url.port != rule.port) return false;
  if (!rule.subdomains) return url.host == rule.host;
  const std::string suffix = "." + rule.host;
  return url.host.size() > suffix.size() &&
         url.host.compare(url.host.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool prefix_rule_matches(std::string_view rule, std::string_view url) {
  if (has_raw_control_or_space(url) || !starts_with_ci(url, rule)) return false;
  // "http://" and the like: the rest must still be a URL with a host.
  if (rule.size() >= 3 && rule.substr(rule.size() - 3) == "://") {
    return parse_url(url).has_value();
  }
  return true;
}

bool scope_allows(const UrlScope& scope, std::string_view url) {
  if (url.empty()) return false;
  std::optional<std::optional<ParsedUrl>> parsed;  // parsed on first need
  for (const std::string& rule : scope.allow) {
    if (auto host_rule = parse_host_rule(rule)) {
      if (!parsed) parsed = parse_url(url);
      if (*parsed && host_rule_matches(*host_rule, **parsed)) return true;
    } else if (prefix_rule_matches(rule, url)) {
      return true;
    }
  }
  return false;
}

bool grant_names_window(const Grant& grant, std::string_view label) {
  return std::find(grant.windows.begin(), grant.windows.end(), label) != grant.windows.end();
}

}  // namespace

PermissionVerdict check_permission(const PermissionTable& table, std::string_view command_id,
                                   std::string_view window_label, bool local_page,
                                   std::string_view url) {
  const auto entry = table.commands.find(command_id);
  if (entry == table.commands.end()) return PermissionVerdict::NotGranted;
  bool granted = false;
  for (const Grant& grant : entry->second) {
    if (!grant_names_window(grant, window_label)) continue;
    if (grant.local_only && !local_page) continue;
    if (!grant.scope || scope_allows(*grant.scope, url)) return PermissionVerdict::Allowed;
    granted = true;
  }
  return granted ? PermissionVerdict::OutOfScope : PermissionVerdict::NotGranted;
}

std::vector<std::string> granted_commands(const PermissionTable& table,
                                          std::string_view window_label) {
  std::vector<std::string> out;
  for (const auto& [id, grants] : table.commands) {
    if (std::any_of(grants.begin(), grants.end(),
                    [&](const Grant& g) { return grant_names_window(g, window_label); })) {
      out.push_back(id);
    }
  }
  return out;
}

}  // namespace nolu::shell
