// Drives the download module and the embed-page server for
// bench/download_and_embed.sh.
//   nolu_bench_download fetch <url> <ca file> <runs>
//     downloads url <runs> times into a fresh cache; one line per run:
//     "<bytes> <seconds>"
//   nolu_bench_download embed-server
//     starts the embed-page server, prints its origin, runs until stdin closes
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "download/cache.h"
#include "youtube_proxy/embed_server.h"

namespace {

// Returns 0 when every run succeeded, and 1 when the client could not be built or a download
// failed. A failure ends the loop, so the lines already printed still stand for completed runs.
int fetch(const std::string& url, const std::string& ca, int runs) {
  std::string pattern = (std::filesystem::temp_directory_path() / "nolu-bench-XXXXXX").string();
  // mkdtemp replaces the X characters inside pattern itself, so it needs the string's writable
  // buffer.
  const std::filesystem::path root = mkdtemp(pattern.data());
  auto http = nolu::HttpClient::build(nolu::HttpClientOptions{});
  if (!http) {
    std::fprintf(stderr, "%s\n", http.error().c_str());
    return 1;
  }
  nolu::download::DownloadContext ctx;
  ctx.http = http.value();
  ctx.active = std::make_shared<nolu::download::ActiveDownloads>();
  nolu::Deployment deployment;
  deployment.media_hosts = {"media.nolu.test"};
  ctx.allow = nolu::download::fetch_allow_list(deployment);
  ctx.extra_ca_file = ca;
  ctx.app_data = root;
  int status = 0;
  for (int i = 0; i < runs; ++i) {
    // A key of its own for each run (bench-0, bench-1 and so on) keeps a run from being answered
    // by an earlier one's cache entry.
    const std::string key = "bench-" + std::to_string(i);
    const auto start = std::chrono::steady_clock::now();
    auto done = nolu::download::download_video(ctx, key, url);
    // Taken before the result is examined, so the figure leaves out the size query, the printing
    // and the removal.
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!done) {
      std::fprintf(stderr, "download failed: %s\n", done.error_text().c_str());
      status = 1;
      break;
    }
    std::printf("%ju %.6f\n", static_cast<std::uintmax_t>(std::filesystem::file_size(done.value())),
                took.count());
    // Output to a pipe is block-buffered; the flush lets a reader see each run as it ends.
    std::fflush(stdout);
    std::filesystem::remove(done.value());
  }
  // Reached after a failed run as well, since the loop breaks instead of returning.
  std::filesystem::remove_all(root);
  return status;
}

int embed_server() {
  nolu::youtube_proxy::EmbedServerOptions options;
  options.origins = {"https://www.youtube.com", "nolu://localhost"};
  options.log = [](const std::string&) {};  // drops are expected under load
  auto server = nolu::youtube_proxy::EmbedPageServer::start(std::move(options));
  if (!server) {
    std::fprintf(stderr, "%s\n", server.error().c_str());
    return 1;
  }
  std::printf("%s\n", server.value()->origin().c_str());
  // The origin has to leave the buffer before the process blocks in read below, or a script
  // waiting for it would hang.
  std::fflush(stdout);
  char buffer[256];
  // Input is discarded; end of file (0) or an error (-1) ends the loop. The server is held by this
  // function, so it lives until then.
  while (::read(0, buffer, sizeof buffer) > 0) {
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "fetch" && argc == 5) return fetch(argv[2], argv[3], std::atoi(argv[4]));
  if (mode == "embed-server" && argc == 2) return embed_server();
  std::fprintf(stderr, "usage: %s fetch <url> <ca file> <runs> | embed-server\n", argv[0]);
  return 2;
}
