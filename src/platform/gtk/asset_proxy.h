#pragma once
// Media elements of WebKitGTK load only http(s) sources, so pages name a
// cached file as "http://asset.localhost/<encoded path>" and the web context
// sends plain http through this loopback proxy. It serves that one host from
// WebHost::handle_asset_request and refuses every other (never an open proxy).
// Other local users are kept off the port: a request must carry the
// per-launch secret as proxy credentials or come from a process of this user.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/main_loop.h"
#include "platform/web_host.h"

namespace nolu::platform::gtk {

// One proxied request head, as read off the socket.
struct ProxyRequest {
  std::string method;
  std::string target;  // absolute form: "http://asset.localhost/..."
  std::vector<std::pair<std::string, std::string>> headers;  // lower-case names
};

// nullopt for a malformed head (text up to and including the blank line).
std::optional<ProxyRequest> parse_proxy_request(std::string_view head);

// The decoded path ("/%2Fa" -> "//a") when target names host asset.localhost
// over http; nullopt for any other host, scheme or a broken escape.
std::optional<std::string> asset_target_path(std::string_view target);

class AssetProxy {
 public:
  // Where handle_asset_request is answered; called on the main thread.
  using HostLookup = std::function<WebHost*()>;

  static Result<std::unique_ptr<AssetProxy>> start(MainLoop& loop, HostLookup host);
  ~AssetProxy();
  AssetProxy(const AssetProxy&) = delete;
  AssetProxy& operator=(const AssetProxy&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://nolu:<secret>@127.0.0.1:<port>", for the web context's proxy settings.
  std::string proxy_uri() const;

 private:
  struct State;
  AssetProxy(std::shared_ptr<State> state, std::uint16_t port);

  std::shared_ptr<State> state_;
  std::uint16_t port_;
};

}  // namespace nolu::platform::gtk
