/*
 * Assembles the shell's read-only configuration from compiled-in constants and the deployment
 * JSON. The content policy, the updater settings and the permission grants are all derived from
 * the parsed deployment, so that has to be read before them, and the window list must exist before
 * the grants can be checked against it. A bad value throws and no partly filled configuration gets
 * out. The script hashes stay out of the stored policy; a separate call merges them into a copy of
 * it.
 */
#include "shell/configuration.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>
#include <stdexcept>

#include "common/json.h"
#include "platform/window_labels.h"
#include "shell/permission_table.h"

namespace nolu::shell {

// Generated from config/deployment-<name>.json at configure time.
const char* deployment_json();

namespace {

// Goes through parse_semver during start-up, so it must be a well-formed version: "0.1" or
// "0.01.5" here would make build_generated_context throw.
constexpr const char* kVersion = "0.1.5";
constexpr const char* kAssetScheme = "asset";
constexpr const char* kIpcScheme = "ipc";

// Plain range tests instead of the <cctype> calls: the result does not depend on the locale, and a
// negative char is simply refused.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// Takes the whole version text, not the part that failed, so the message quotes what the caller
// passed in.
[[noreturn]] void bad_version(std::string_view text, const char* why) {
  throw std::invalid_argument("invalid version \"" + std::string(text) + "\": " + why);
}

// The digit test comes first, so a sign, a space or an empty part such as the middle of "1..2" is
// refused before any conversion.
int parse_version_number(std::string_view text, std::string_view part) {
  if (part.empty() || !std::all_of(part.begin(), part.end(), is_digit)) {
    bad_version(text, "expected a number");
  }
  // "0" passes and "01" does not.
  if (part.size() > 1 && part[0] == '0') bad_version(text, "leading zero");
  int value = 0;
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // Digits alone can still overflow int: 2147483647 is accepted, 2147483648 makes from_chars
  // report an error.
  if (ec != std::errc() || end != part.data() + part.size()) bad_version(text, "number too large");
  return value;
}

// Dot-separated identifiers of a pre-release or build part.
void check_identifiers(std::string_view text, std::string_view part, bool numeric_rules) {
  // For "rc.1" the first round checks "rc" and moves start to 3, the second checks "1", finds no
  // further dot and ends. An empty part or a trailing dot leaves an empty last identifier, so
  // "1.0.0-" and "1.0.0-rc." are both refused.
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = part.find('.', start);
    const std::string_view ident =
        part.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (ident.empty()) bad_version(text, "empty identifier");
    if (!std::all_of(ident.begin(), ident.end(), is_ident_char)) {
      bad_version(text, "invalid character");
    }
    // Concerns purely numeric identifiers: "01" is refused, while "0" and "0a" pass. Build parts
    // come with numeric_rules off, so "+001" is valid.
    if (numeric_rules && ident.size() > 1 && ident[0] == '0' &&
        std::all_of(ident.begin(), ident.end(), is_digit)) {
      bad_version(text, "leading zero");
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
}

// A missing key and a value of another type give the same error. An empty string is an error only
// when required_non_empty is set.
std::string string_field(const Json& doc, const char* key, bool required_non_empty) {
  if (!doc.contains(key) || !doc.at(key).is_string()) {
    throw std::invalid_argument(std::string("deployment: \"") + key + "\" must be a string");
  }
  std::string value = doc.at(key).get<std::string>();
  if (required_non_empty && value.empty()) {
    throw std::invalid_argument(std::string("deployment: \"") + key + "\" is empty");
  }
  return value;
}

// Fields are read one after another and the first bad one throws, so the caller gets a complete
// Deployment or none.
Deployment parse_deployment(const char* text) {
  const Json doc = Json::parse(text);
  Deployment d;
  d.name = string_field(doc, "name", true);
  d.catalog_origin = string_field(doc, "catalog_origin", true);
  d.catalog_domain = string_field(doc, "catalog_domain", true);
  d.media_bucket_domain = string_field(doc, "media_bucket_domain", true);
  d.media_bucket_host = string_field(doc, "media_bucket_host", true);
  if (!doc.contains("media_hosts") || !doc.at("media_hosts").is_array()) {
    throw std::invalid_argument("deployment: \"media_hosts\" must be an array");
  }
  // An empty array is accepted and leaves the list empty; order and duplicates are kept as
  // written.
  for (const Json& host : doc.at("media_hosts")) {
    if (!host.is_string() || host.get<std::string>().empty()) {
      throw std::invalid_argument("deployment: \"media_hosts\" holds a non-host");
    }
    d.media_hosts.push_back(host.get<std::string>());
  }
  d.update_endpoint = string_field(doc, "update_endpoint", true);
  // The key has to be there as a string, but an empty one is not refused at this point.
  d.update_public_key = string_field(doc, "update_public_key", false);
  d.youtube_web_host = string_field(doc, "youtube_web_host", true);
  d.youtube_nocookie_host = string_field(doc, "youtube_nocookie_host", true);
  d.youtube_thumbnail_host = string_field(doc, "youtube_thumbnail_host", true);
  d.youtube_image_host = string_field(doc, "youtube_image_host", true);
  // For the two optional fields a missing key and an empty string both end as "". A value that is
  // present but not a string still throws.
  d.extra_ca_file = doc.contains("extra_ca_file") ? string_field(doc, "extra_ca_file", false) : "";
  d.trusted_server_cert =
      doc.contains("trusted_server_cert") ? string_field(doc, "trusted_server_cert", false) : "";
  return d;
}

// The updater only talks to an https endpoint with a host.
void check_update_endpoint(const std::string& url) {
  // Owned by the smart pointer, so the handle is also released when the check below throws.
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  if (!handle) throw std::runtime_error("out of memory parsing the updater endpoint");
  // With no flags set, curl neither guesses a missing scheme nor accepts one it does not support,
  // so "host/latest.json" fails here already.
  bool ok = curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  if (ok) {
    char* scheme = nullptr;
    char* host = nullptr;
    // The order matters: the strings are looked at only after both calls have succeeded, as a
    // failed call leaves its pointer null.
    ok = curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
         curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK &&
         std::string_view(scheme) == "https" && *host != '\0';
    // Both are freed on every path; curl_free takes null, which covers a failure of either call.
    curl_free(scheme);
    curl_free(host);
  }
  if (!ok) throw std::invalid_argument("updater endpoint is not an https URL: " + url);
}

// The labels are what the permission grants refer to: dropping a window here while a grant still
// names it makes check_grant_windows throw at start-up.
std::vector<platform::WindowDefinition> window_definitions() {
  // Holds what all windows share. Fields not set here or below keep the defaults of
  // WindowDefinition.
  auto base = [](const char* label, const char* page, const char* title, double w, double h) {
    platform::WindowDefinition def;
    def.label = label;
    def.page = page;
    def.title = title;
    def.width = w;
    def.height = h;
    def.visible = false;  // the setup step decides what shows
    def.background_throttling = platform::BackgroundThrottling::Disabled;
    return def;
  };

  platform::WindowDefinition main = base(platform::kMainWindow, "index.html", "Nolu", 1152, 820);
  main.min_width = 960;
  main.min_height = 720;
  main.centred = true;
  main.hidden_title = true;
  main.title_bar_style = platform::TitleBarStyle::Overlay;

  platform::WindowDefinition wallpaper =
      base(platform::kWallpaperWindow, "wallpaper.html", "Nolu Wallpaper", 800, 600);
  wallpaper.decorations = false;
  wallpaper.skip_taskbar = true;

  platform::WindowDefinition overlay =
      base(platform::kOverlayWindow, "overlay.html", "Nolu Overlay", 800, 600);
  overlay.decorations = false;
  overlay.transparent = true;
  overlay.skip_taskbar = true;

  platform::WindowDefinition panel =
      base(platform::kTrayPanelWindow, "tray-panel.html", "Nolu Panel", 360, 617);
  panel.decorations = false;
  panel.transparent = true;
  panel.always_on_top = true;
  panel.resizable = false;
  panel.shadow = false;
  panel.accept_first_mouse = true;
  panel.skip_taskbar = true;

  platform::WindowDefinition hint =
      base(platform::kBypassHintWindow, "bypass-hint.html", "Nolu Bypass Hint", 260, 56);
  hint.decorations = false;
  hint.transparent = true;
  hint.always_on_top = true;
  hint.resizable = false;
  hint.shadow = false;
  hint.focus = false;
  hint.skip_taskbar = true;

  return {main, wallpaper, overlay, panel, hint};
}

// The separator depends on out being non-empty, not on the position: {"a", "b"} gives "a; b", but
// an empty first part would leave no separator behind.
std::string join(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += sep;
    out += part;
  }
  return out;
}

// ":8443" of "https://catalog.example:8443", "" for an origin without a port.
std::string origin_port_suffix(const std::string& origin) {
  const std::size_t host = origin.find("://");
  const std::size_t colon = origin.rfind(':');
  if (host == std::string::npos || colon <= host + 2 || colon + 1 == origin.size()) return {};
  // Anything but digits after the colon gives "", which covers a trailing slash as well as the
  // inside of an IPv6 address such as "[::1]".
  for (std::size_t i = colon + 1; i < origin.size(); ++i)
    if (origin[i] < '0' || origin[i] > '9') return {};
  return origin.substr(colon);
}

std::string content_security_policy(const Deployment& d) {
  // A host pattern without a port admits only the scheme's default port: the
  // service's other hosts share the catalog origin's port (the local one
  // serves everything on 8443).
  const std::string port = origin_port_suffix(d.catalog_origin);
  const std::string catalog_subdomains = "https://*." + d.catalog_domain + port;
  const std::string bucket_subdomains = "https://*." + d.media_bucket_domain + port;
  const std::string asset = std::string(kAssetScheme) + ": http://" + kAssetScheme + ".localhost";
  const std::string ipc = std::string(kIpcScheme) + ": http://" + kIpcScheme + ".localhost";
  // A directive replaces default-src for its kind of resource instead of adding to it, so 'self'
  // has to be repeated wherever it is wanted; frame-src and worker-src leave it out. No entry may
  // contain "; ", because policy_with_script_hashes splits the joined text there.
  const std::vector<std::string> directives = {
      "default-src 'self'",
      "script-src 'self'",
      "style-src 'self' 'unsafe-inline'",
      "img-src 'self' " + d.catalog_origin + " " + catalog_subdomains + " " + bucket_subdomains +
          " https://" + d.youtube_thumbnail_host + " https://" + d.youtube_image_host +
          " data: blob:",
      "media-src 'self' " + asset + " " + d.catalog_origin + " " + catalog_subdomains + " " +
          bucket_subdomains + " blob:",
      "connect-src 'self' " + d.catalog_origin + " " + catalog_subdomains + " " +
          bucket_subdomains + " https://" + d.youtube_web_host + " " + ipc,
      "frame-src " + d.catalog_origin + " " + catalog_subdomains + " https://" +
          d.youtube_web_host + " https://" + d.youtube_nocookie_host +
          " http://127.0.0.1:* http://localhost:*",
      "font-src 'self'",
      "worker-src blob:",
  };
  return join(directives, "; ");
}

// Every grant must name windows of this configuration.
void check_grant_windows(const PermissionTable& table,
                         const std::vector<platform::WindowDefinition>& windows) {
  // Labels are compared for equality, so a wildcard would be refused like any unknown name. This
  // turns a mistyped label into a start-up error instead of a grant that never matches.
  for (const auto& [id, grants] : table.commands) {
    for (const Grant& grant : grants) {
      for (const std::string& pattern : grant.windows) {
        const bool known =
            std::any_of(windows.begin(), windows.end(),
                        [&](const platform::WindowDefinition& w) { return w.label == pattern; });
        if (!known) throw std::invalid_argument("grant of " + id + " names no window: " + pattern);
      }
    }
  }
}

}  // namespace

// Cuts the text from the right. "1.0.0-rc.1+b7" loses "b7" first, then "rc.1" becomes pre, and
// "1.0.0" is left for the three numbers. The build part is checked but not stored, so versions
// that differ only there compare equal.
SemVer parse_semver(std::string_view text) {
  std::string_view rest = text;
  // The "+" must be handled before the "-", since a build part may contain dashes: in "1.2.3+a-b"
  // there is no pre-release.
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    check_identifiers(text, rest.substr(plus + 1), false);
    rest = rest.substr(0, plus);
  }
  SemVer v;
  // Splits at the first dash, so later ones stay in the pre-release: "1.2.3-rc-1" gives "rc-1".
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(rest.substr(dash + 1));
    check_identifiers(text, v.pre, true);
    rest = rest.substr(0, dash);
  }
  const auto dot1 = rest.find('.');
  // A missing first dot is carried over into dot2, so the single test below covers both.
  const auto dot2 = dot1 == std::string_view::npos ? dot1 : rest.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos) bad_version(text, "expected major.minor.patch");
  v.major = parse_version_number(text, rest.substr(0, dot1));
  v.minor = parse_version_number(text, rest.substr(dot1 + 1, dot2 - dot1 - 1));
  v.patch = parse_version_number(text, rest.substr(dot2 + 1));
  return v;
}

ApplicationConfiguration build_generated_context() {
  ApplicationConfiguration config;

  config.package.product_name = "Nolu";
  config.package.version_text = kVersion;
  config.package.version = parse_semver(kVersion);
  config.package.identifier = "com.nolu.app";
  config.package.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                          "icons/icon.icns", "icons/icon.ico"};
  config.package.minimum_system_version = "10.13";

  config.deployment = parse_deployment(deployment_json());
  config.windows = window_definitions();
  config.content_security_policy = content_security_policy(config.deployment);
  config.asset_scope_pattern = "$APPDATA/videos/**";

  // Checked before the endpoint is copied into the updater's own field.
  check_update_endpoint(config.deployment.update_endpoint);
  config.updater_endpoint = config.deployment.update_endpoint;
  config.updater_public_key = config.deployment.update_public_key;

  config.permissions = build_permission_table(config.deployment);
  check_grant_windows(config.permissions, config.windows);

  // A pointer to the table linked into the program; the configuration does not own it.
  config.assets = &embedded_assets();
  return config;
}

// Works on a copy and leaves the stored policy as it is. Without assets or hashes the policy comes
// back unchanged.
std::string policy_with_script_hashes(const ApplicationConfiguration& config) {
  std::string hashes;
  if (config.assets != nullptr) {
    for (std::string_view hash : config.assets->script_hashes) {
      // Each hash brings its own leading space, so the whole string can be put straight behind a
      // directive.
      hashes += " ";
      hashes += hash;
    }
  }
  const std::string& policy = config.content_security_policy;
  if (hashes.empty()) return policy;

  constexpr std::string_view kDirective = "script-src";
  std::size_t start = 0;
  // With "default-src 'self'; script-src 'self'; ..." the first directive ends at 18, the next
  // starts at 20 and ends at 37, and the hashes go in at 37, before the "; ".
  while (start <= policy.size()) {
    std::size_t end = policy.find("; ", start);
    if (end == std::string::npos) end = policy.size();
    const std::string_view directive(policy.data() + start, end - start);
    // The name must be followed by a space or the end, or "script-src-elem" would be taken for
    // script-src.
    if (directive.substr(0, kDirective.size()) == kDirective &&
        (directive.size() == kDirective.size() || directive[kDirective.size()] == ' ')) {
      return policy.substr(0, end) + hashes + policy.substr(end);
    }
    // After the last directive end is the policy's size, so this steps past it and ends the loop.
    start = end + 2;
  }
  // Reached only by a policy without script-src. The new directive then overrides default-src for
  // scripts, so just the hashed ones are admitted.
  return policy + "; " + std::string(kDirective) + hashes;
}

}  // namespace nolu::shell
