#pragma once
// Updates of the executable, verified with minisign before anything is written.
//
// Manifest (GET on the deployment's update endpoint, ".../latest.json"):
//   {"version": "0.2.0",                 semantic version of the release
//    "notes": "text",                    optional, "" when absent
//    "pub_date": "2025-01-31T12:00:00Z", optional
//    "platforms": {"linux-x86_64": {"url": "https://.../nolu-0.2.0",
//                                   "signature": "<base64 of the .minisig file>"}}}
// Package: the new executable file itself, signed with `minisign -S`
// (prehashed, or the legacy form) with the trusted comment
// "timestamp:T file:NAME version:V": NAME the last segment of the url's path
// and V the manifest's version, both compared as written; a release whose
// signature names anything else is refused. Installing writes it beside the running
// executable and renames it over it; the page then asks the process plugin
// to relaunch.
//
// Page calls ("plugin:updater|<op>"), all answered off the main thread:
//   check {}                  -> null (no newer release) or
//                                {rid, available: true, version, currentVersion, notes, date}
//   download {rid}            -> null once the package is in memory and verified
//   install {rid}             -> null once the verified package replaced the executable
//   download_and_install {rid} -> both
// Nothing is installed without a configured key, a verified signature and a
// version newer than the running one; the error says which failed.
//
// Test builds (NOLU_TEST_HOOKS) only: NOLU_UPDATE_PUBLIC_KEY replaces the
// deployment's key and NOLU_UPDATE_INSTALL_DIR the directory installed into.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"
#include "shell/configuration.h"
#include "shell/plugin.h"
#include "shell/plugins/atomic_file.h"
#include "shell/plugins/https_fetch.h"

namespace nolu::updater {

struct Settings {
  std::string endpoint;
  std::string public_key;              // base64 of a minisign public-key file; "" when none
  std::filesystem::path install_path;  // the executable file to replace
  std::string current_version;
  std::string extra_ca_file;
  std::string target;  // manifest platform key, "linux-x86_64"
};

// "linux-" followed by the machine this was built for.
std::string platform_target();

Settings settings_for(const shell::ApplicationConfiguration& config,
                      const std::filesystem::path& running_executable);

struct Release {
  std::string version;
  std::string notes;
  std::string date;
  std::string url;
  std::string signature;  // text of the .minisig file
};

Result<Release> parse_manifest(std::string_view text, std::string_view target);

// <0, 0, >0 as a has lower, equal or higher precedence than b.
int compare_versions(const shell::SemVer& a, const shell::SemVer& b);

// Replaces the file at path with bytes, executable, atomically.
Status install_executable(const std::filesystem::path& path, std::string_view bytes,
                          const shell::files::AtomicWriteHooks& hooks = {});

// GET of url. same_host: redirects may not leave url's host.
using Fetcher = std::function<Result<shell::https::Response>(
    shell::https::Url url, std::size_t max_body, bool same_host, const std::string& extra_ca_file)>;

struct Options {
  // Where the settings come from; default: the configuration and the
  // executable that was running when the plugin was made.
  std::function<Settings(const shell::ApplicationConfiguration&)> settings;
  Fetcher fetch;  // default: shell::https::fetch
};

std::unique_ptr<shell::Plugin> make_updater_plugin(Options options = {});

}  // namespace nolu::updater
