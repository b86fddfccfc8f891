#pragma once
// The built-in, read-only configuration the shell starts from.
#include <string>
#include <vector>

#include "platform/window_definition.h"
#include "shell/embedded.h"
#include "shell/permissions.h"

namespace nolu::shell {

struct SemVer {
  int major = 0;
  int minor = 0;
  int patch = 0;
  std::string pre;  // pre-release text without the "-"
  auto operator<=>(const SemVer&) const = default;
};
// Throws std::invalid_argument on a malformed version.
SemVer parse_semver(std::string_view text);

struct PackageInfo {
  std::string product_name;  // "Nolu"
  SemVer version;            // 0.1.5
  std::string version_text;  // "0.1.5"
  std::string identifier;    // "com.nolu.app"
  std::vector<std::string> icons;
  std::string minimum_system_version;
};

// Values that differ per deployment (compiled in from config/deployment-*.json).
struct Deployment {
  std::string name;                      // "local", "production"
  std::string catalog_origin;            // "https://catalog.nolu.test:8443"
  std::string catalog_domain;            // "nolu.test": https subdomains allowed
  std::string media_bucket_domain;       // https subdomains allowed for media
  std::string media_bucket_host;         // the HTTP-fetch scope host
  std::vector<std::string> media_hosts;  // fetch-URL allow-list for downloads
  std::string update_endpoint;           // https://.../latest.json
  std::string update_public_key;         // base64 minisign public key file (the build refuses none)
  std::string youtube_web_host;          // "www.youtube.com"
  std::string youtube_nocookie_host;     // "www.youtube-nocookie.com"
  std::string youtube_thumbnail_host;    // "i.ytimg.com"
  std::string youtube_image_host;        // "img.youtube.com"
  std::string extra_ca_file;             // extra trusted CA (local deployment only); "" when none
  std::string trusted_server_cert;  // the server certificate the web views accept for our hosts; ""
                                    // when none
};

struct ApplicationConfiguration {
  PackageInfo package;
  Deployment deployment;
  std::vector<platform::WindowDefinition> windows;  // in creation order
  std::string content_security_policy;              // without the script hashes
  std::string asset_scope_pattern;                  // "$APPDATA/videos/**"
  std::string updater_endpoint;
  std::string updater_public_key;
  PermissionTable permissions;
  const EmbeddedAssets* assets = nullptr;
};

// Makes the whole configuration. Throws when one of its own constants does
// not parse; start-up turns that into a panic.
ApplicationConfiguration build_generated_context();

// The policy with the script hashes added to script-src.
std::string policy_with_script_hashes(const ApplicationConfiguration& config);

}  // namespace nolu::shell
