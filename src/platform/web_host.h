#pragma once
// What a window's web view asks of the shell. Every call arrives on the main
// thread. The platform backend owns the web view; the shell owns the answers.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nolu::platform {

struct SchemeRequest {
  std::string uri;     // full URI as the web view asked for it
  std::string path;    // decoded path part, starting with "/"
  std::string method;  // "GET", ...
  std::vector<std::pair<std::string, std::string>> headers;  // lower-case names

  const std::string* header(std::string_view name) const {
    for (const auto& [k, v] : headers)
      if (k == name) return &v;
    return nullptr;
  }
};

// A part of a file on disk, streamed by the backend instead of held in memory.
struct FileSlice {
  std::string path;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct SchemeResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;               // used when file is empty
  std::optional<FileSlice> file;  // streamed from disk when set
};

// Where a bridge message came from, as the web view reports it.
struct IpcOrigin {
  std::string window_label;
  std::string page_uri;    // URI of the frame that posted the message
  bool top_frame = false;  // false for iframes
};

class WebHost {
 public:
  virtual ~WebHost() = default;

  // nolu://localhost/... : the embedded front end.
  virtual SchemeResponse handle_app_request(const SchemeRequest& request) = 0;
  // asset://localhost/... : cached media inside the asset scope.
  virtual SchemeResponse handle_asset_request(const SchemeRequest& request) = 0;

  // One bridge message (JSON text) from a page; reply is called exactly once
  // with the JSON text to hand back to the page, possibly later and from any
  // thread (the backend moves it to the main thread).
  virtual void handle_ipc(const IpcOrigin& origin, const std::string& message,
                          std::function<void(std::string reply)> reply) = 0;

  // Scripts injected at document start into the top frame of our own pages:
  // the page's API, in the page's world, and the relay that alone reaches the
  // message handler, in a script world of its own. They talk through DOM
  // events on the document.
  virtual std::string bridge_script(const std::string& window_label) = 0;
  virtual std::string bridge_relay_script() = 0;

  // Main-frame navigation guard: true when the window may show uri (our own
  // pages only; anything else in the main frame is replaced by the window's page).
  virtual bool allow_navigation(const std::string& window_label, const std::string& uri) = 0;
};

}  // namespace nolu::platform
