#include "youtube_proxy/commands.h"

#include <mutex>

#include "youtube_proxy/embed_server.h"

namespace nolu::youtube_proxy {
namespace {

// The origin under which our own pages load (the app scheme's).
constexpr const char* kAppPageOrigin = "nolu://localhost";

}  // namespace

Result<std::string> youtube_proxy_origin(const shell::Deployment& deployment) {
  static std::mutex mutex;
  // Runs for the life of the process: never stopped, never freed.
  static EmbedPageServer* server = nullptr;
  std::lock_guard lock(mutex);
  if (server) return server->origin();
  EmbedServerOptions options;
  options.origins.youtube = "https://" + deployment.youtube_web_host;
  options.origins.parent = kAppPageOrigin;
  auto started = EmbedPageServer::start(std::move(options));
  if (!started) return make_error(started.error());
  server = started.value().release();
  return server->origin();
}

void provide_youtube_proxy_commands(commands::CommandRegistry& registry) {
  registry.provide("get_youtube_proxy_origin",
                   [](shell::Shell& shell, const commands::Args&) -> Result<Json> {
                     auto origin = youtube_proxy_origin(shell.config().deployment);
                     if (!origin) return make_error(origin.error());
                     return Json(origin.value());
                   });
}

}  // namespace nolu::youtube_proxy
