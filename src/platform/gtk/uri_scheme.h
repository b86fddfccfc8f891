#pragma once
// Our two URL schemes on the web context: requests become SchemeRequest
// records for the WebHost, its SchemeResponse goes back as a stream.
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/web_host.h"

namespace nolu::platform::gtk {

// "%2F" -> "/"; nullopt for a broken escape or a NUL byte.
std::optional<std::string> percent_decode(std::string_view text);

// nullopt when the request is not for host "localhost" or its path does not decode.
std::optional<SchemeRequest> read_scheme_request(WebKitURISchemeRequest* request);

void finish_scheme_request(WebKitURISchemeRequest* request, const SchemeResponse& response);
// A 400 answer for a request that read_scheme_request turned down.
void refuse_scheme_request(WebKitURISchemeRequest* request);

}  // namespace nolu::platform::gtk
