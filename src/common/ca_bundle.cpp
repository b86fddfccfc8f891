/*
 * Joins the text of libcurl's default CA file and an extra one and keeps the result for the life
 * of the process. The lookup, the reads and the insertion share one lock, so two threads asking
 * for the same path cannot both read it. The path text is the whole key: a file changed on disk
 * later is not read again.
 */
#include "common/ca_bundle.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace nolu {
namespace {

Result<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return make_error("cannot read " + path + ": " + std::strerror(errno));
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return make_error("cannot read " + path);
  return out.str();
}

// Where this libcurl build keeps the system's CAs; empty when it does not say.
std::string system_ca_file() {
  std::string path;
  if (CURL* probe = curl_easy_init()) {
    char* file = nullptr;
    // The string stays libcurl's, so it is copied before the handle is cleaned up.
    if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &file) == CURLE_OK && file) path = file;
    curl_easy_cleanup(probe);
  }
  return path;
}

}  // namespace

Result<std::shared_ptr<const std::string>> ca_bundle_with(const std::string& extra_ca_file) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const std::string>> cache;
  std::lock_guard lock(mutex);
  if (auto it = cache.find(extra_ca_file); it != cache.end()) return it->second;
  auto extra = read_file(extra_ca_file);
  if (!extra) return make_error("extra CA file: " + extra.error());
  std::string bundle;
  if (const std::string system = system_ca_file(); !system.empty())
    if (auto read = read_file(system)) bundle = std::move(read.value());
  // Without this newline the last line of one PEM text would run into the first line of the next.
  if (!bundle.empty() && bundle.back() != '\n') bundle += '\n';
  bundle += extra.value();
  auto shared = std::make_shared<const std::string>(std::move(bundle));
  cache.emplace(extra_ca_file, shared);
  return shared;
}

}  // namespace nolu
