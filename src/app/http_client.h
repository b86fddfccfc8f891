#pragma once
// The program's HTTP client: HTTPS only, whole-request time-out 300 s.
// Thread-safe: each request uses its own easy handle.
#include <chrono>
#include <functional>
#include <string>

#include "common/result.h"

namespace nolu {

struct HttpClientOptions {
  std::chrono::seconds timeout{300};
  std::string extra_ca_file;  // also trusted when set (local deployment)
};

class HttpClient {
 public:
  // Fails when libcurl cannot be initialised or lacks HTTPS.
  static Result<std::shared_ptr<HttpClient>> build(HttpClientOptions options);

  const HttpClientOptions& options() const { return options_; }

  explicit HttpClient(HttpClientOptions options) : options_(std::move(options)) {}

 private:
  HttpClientOptions options_;
};

}  // namespace nolu
