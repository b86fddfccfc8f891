#pragma once
// HTTPS fetches for pages, limited to the fetch scope of the permissions.
//
// Page calls ("plugin:http|<op>"):
//   fetch {url, method?: "GET" | "HEAD", headers?: {name: value} | [[name, value]...]}
//       -> rid (number). The request starts at once; the shell has checked
//       url against the scope, and every redirect is checked the same way.
//   fetch_send {rid}  -> {status, statusText, url, headers: [[name, value]...], rid}
//       once the whole response is in (bodies are capped at 20 MiB).
//   fetch_read_body {rid} -> the body as base64 text; the response is then released.
//   fetch_cancel {rid}      -> null; a pending fetch_send fails with "request cancelled".
//   fetch_cancel_body {rid} -> null; the response is released unread.
// An id works only from the window that made it.
#include <memory>

#include "shell/plugin.h"

namespace nolu::shell {

std::unique_ptr<Plugin> make_http_plugin();

}  // namespace nolu::shell
