#pragma once
// What the local embed-page server says: the parsing of a request's first
// line, the routing, the exact replies and the embed page itself. Pure
// functions; the server only moves bytes.
#include <optional>
#include <string>
#include <string_view>

namespace nolu::youtube_proxy {

// The two origins the page relays messages between.
struct EmbedOrigins {
  std::string youtube;  // the player's origin, "https://www.youtube.com"
  std::string parent;   // the origin of our own pages, "nolu://localhost"
};

struct EmbedRequest {
  std::string method;  // "" when the first line has no words
  std::string target;  // "" when missing
  std::string path;    // target before its first "?"
  std::string query;   // after it, "" when none
};

struct EmbedResponse {
  int code = 0;             // 200, 400, 404 or 405
  std::string status_text;  // "200 OK", ...
  std::string content_type;
  std::string body;
};

// Decodes bytes as UTF-8 (invalid sequences become U+FFFD), takes the first
// line and splits it at runs of white space. nullopt when bytes is empty.
std::optional<EmbedRequest> parse_embed_request(std::string_view bytes);

// GET /youtube-embed/<11 characters of [A-Za-z0-9_-]>[?query] -> the page;
// otherwise 405, 404 or 400.
EmbedResponse route_embed_request(const EmbedRequest& request, std::string_view server_origin,
                                  const EmbedOrigins& origins);

// The whole reply: status line, the five headers, blank line, body.
std::string write_http_response_head(std::string_view status_text, std::string_view content_type,
                                     std::string_view body);

// The page framing the player for video_id; the player's query is the
// request's known player parameters, plus origin=<server_origin>.
std::string render_embed_page(std::string_view server_origin, std::string_view video_id,
                              std::string_view query, const EmbedOrigins& origins);

// Helpers, exposed for their tests.
std::string percent_encode(std::string_view text);  // unreserved bytes stay
std::string escape_html_attribute(std::string_view text);
std::string escape_script_string(std::string_view text);  // inside "..."

}  // namespace nolu::youtube_proxy
