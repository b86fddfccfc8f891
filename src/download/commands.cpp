/*
 * Connects five named commands to the download functions. Each handler builds a new context from
 * the shell, passes it with the call's text arguments to one download function, and turns the
 * outcome into JSON or an error text. The contexts share one HTTP client and one set of active
 * keys through the shell's state, so a second download of a running key is refused even though its
 * context is new.
 */
#include "download/commands.h"

namespace nolu::download {
namespace {

// to_json runs only on success; a failure keeps just its text, so callers can't tell error kinds
// apart by type.
template <class T, class ToJson>
Result<Json> answer(const DownloadResult<T>& result, ToJson to_json) {
  if (!result) return make_error(result.error_text());
  return to_json(result.value());
}

Json path_json(const std::string& path) { return path; }

// Runs fn with the shell's download context, or answers why there is none.
template <class Fn>
commands::Handler with_context(Fn fn) {
  // fn is captured by value because the handler outlives this call.
  return [fn](shell::Shell& shell, const commands::Args& args) -> Result<Json> {
    auto ctx = download_context(shell);
    if (!ctx) return make_error(ctx.error());
    return fn(ctx.value(), args);
  };
}

}  // namespace

Result<DownloadContext> download_context(shell::Shell& shell) {
  auto http = shell.state<HttpClient>();
  auto active = shell.state<ActiveDownloads>();
  // Checked here because the download functions dereference both pointers untested.
  if (!http || !active) return make_error("the download service is not set up");
  const shell::Deployment& deployment = shell.config().deployment;
  DownloadContext ctx;
  ctx.http = std::move(http);
  ctx.active = std::move(active);
  ctx.allow = fetch_allow_list(deployment);
  ctx.extra_ca_file = deployment.extra_ca_file;
  ctx.app_data = shell.platform().paths().app_data;
  // Holds the shell by reference, so the context must not outlive it.
  ctx.emit_progress = [&shell](const DownloadProgress& progress) {
    shell.emit_ordered(kDownloadProgressEvent, progress_payload(progress));
  };
  return ctx;
}

// Needs only the path, so it works before the download services are set up.
void remove_download_leftovers(shell::Shell& shell) {
  remove_leftover_partials(shell.platform().paths().app_data);
}

void provide_download_commands(commands::CommandRegistry& registry) {
  using commands::Args;
  registry.provide("download_video", with_context([](const DownloadContext& ctx, const Args& args) {
                     return answer(download_video(ctx, args.str("videoId"), args.str("url")),
                                   path_json);
                   }));
  registry.provide(
      "cache_audio_file", with_context([](const DownloadContext& ctx, const Args& args) {
        return answer(cache_audio_file(ctx, args.str("videoId"), args.str("url")), path_json);
      }));
  registry.provide(
      "get_video_cache_path", with_context([](const DownloadContext& ctx, const Args& args) {
        // A key with no cached video is a success with JSON null, not an error.
        return answer(
            get_video_cache_path(ctx, args.str("videoId")),
            [](const std::optional<std::string>& path) { return path ? Json(*path) : Json(); });
      }));
  registry.provide("delete_video_cache",
                   with_context([](const DownloadContext& ctx, const Args& args) {
                     return answer(delete_video_cache(ctx, args.str("videoId")),
                                   [](std::monostate) { return Json(); });
                   }));
  registry.provide("get_video_file_size",
                   with_context([](const DownloadContext& ctx, const Args& args) {
                     // A size of 0 means that no length was announced.
                     return answer(get_video_file_size(ctx, args.str("url")),
                                   [](std::uint64_t size) { return Json(size); });
                   }));
}

}  // namespace nolu::download
