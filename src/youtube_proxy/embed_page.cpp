/*
 * Turns the raw bytes of a request into the reply for the local embed page. parse_embed_request
 * splits the first line into method, path and query; route_embed_request checks them in turn and
 * answers a plain error or the page from render_embed_page; write_http_response_head puts status,
 * headers and body into one string. The page frames the player and relays messages between it and
 * the parent page. Text placed in the page is escaped for the spot it lands in: URL, HTML
 * attribute or script string. No state is kept between calls.
 */
#include "youtube_proxy/embed_page.h"

#include <cstdint>
#include <vector>

#include "common/text.h"

namespace nolu::youtube_proxy {
namespace {

constexpr std::string_view kEmbedPrefix = "/youtube-embed/";
// Counted in bytes; video_id_char admits only ASCII, so for an accepted id bytes and characters
// are the same.
constexpr std::size_t kVideoIdLength = 11;

// Writes the shortest form: U+00E9 becomes C3 A9, from 0xC0 | 3 and 0x80 | 0x29. cp is not checked
// for surrogates or for values above U+10FFFF, so it must come from valid text.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Code points of valid UTF-8 text (as decode_utf8_lossy writes it).
std::vector<std::uint32_t> code_points(std::string_view text) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte alone gives the length, and the following bytes are read without a bounds
    // check. Both rely on valid input: a stray continuation byte or a cut-off sequence would break
    // them.
    const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    std::uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    // Each further byte adds six bits: E2 82 AC starts at 2, becomes 0x82, then 0x20AC.
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

// The Unicode White_Space set, so a no-break space (U+00A0) splits words too, while a zero-width
// space (U+200B) does not.
bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

// The first two words of line, split at runs of white space.
std::pair<std::string, std::string> first_two_words(std::string_view line) {
  std::string words[2];
  // Index of the current word, -1 before the first. It moves only when a word starts, so leading
  // and repeated white space makes no empty words.
  int index = -1;
  bool in_word = false;
  for (std::uint32_t cp : code_points(line)) {
    if (is_white_space(cp)) {
      in_word = false;
      continue;
    }
    if (!in_word) {
      in_word = true;
      // The start of a third word ends the loop before words[2] could be touched: "GET /a
      // HTTP/1.1" gives "GET" and "/a". With fewer words the rest stay empty.
      if (++index == 2) break;
    }
    append_utf8(words[index], cp);
  }
  return {std::move(words[0]), std::move(words[1])};
}

bool video_id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

EmbedResponse plain(int code, std::string status_text, std::string body) {
  return {code, std::move(status_text), "text/plain", std::move(body)};
}

// The parameters the front end's embed URLs carry.
constexpr std::string_view kPlayerParameters[] = {
    "autoplay",    "controls",        "loop",           "playlist", "mute",      "modestbranding",
    "rel",         "showinfo",        "iv_load_policy", "fs",       "disablekb", "playsinline",
    "enablejsapi", "widget_referrer", "start",          "end",
};

// The name must match exactly, in case and without percent-decoding, and needs a "=": "mute="
// passes, "mute" and "Mute=1" do not. The value is not looked at.
bool is_allowed_player_parameter(std::string_view piece) {
  const std::size_t eq = piece.find('=');
  if (eq == std::string_view::npos) return false;
  const std::string_view name = piece.substr(0, eq);
  for (std::string_view allowed : kPlayerParameters)
    if (name == allowed) return true;
  return false;
}

}  // namespace

std::optional<EmbedRequest> parse_embed_request(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  const std::string decoded = text::decode_utf8_lossy(bytes);
  std::string_view line = decoded;
  // Without a line feed the whole text counts as the first line.
  if (const std::size_t lf = line.find('\n'); lf != std::string_view::npos) {
    line = line.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  auto [method, target] = first_two_words(line);
  EmbedRequest request;
  request.method = std::move(method);
  request.target = std::move(target);
  // Only the first "?" divides: "/a?x?y" gives path "/a" and query "x?y". With none, q is npos and
  // substr(0, q) is the whole target.
  const std::size_t q = request.target.find('?');
  request.path = request.target.substr(0, q);
  request.query = q == std::string::npos ? std::string() : request.target.substr(q + 1);
  return request;
}

// The order of the checks decides the code: a POST to an unknown path is 405, not 404, and a bad
// id is 400 only under the right prefix.
EmbedResponse route_embed_request(const EmbedRequest& request, std::string_view server_origin,
                                  const EmbedOrigins& origins) {
  if (request.method != "GET") return plain(405, "405 Method Not Allowed", "method not allowed");
  const std::string_view path = request.path;
  if (path.substr(0, kEmbedPrefix.size()) != kEmbedPrefix)
    return plain(404, "404 Not Found", "not found");
  // The prefix has 15 bytes, so only a path of 26 goes on; a trailing slash after the id makes it
  // 27 and gets 400.
  if (path.size() != kEmbedPrefix.size() + kVideoIdLength)
    return plain(400, "400 Bad Request", "invalid video id");
  const std::string_view id = path.substr(kEmbedPrefix.size());
  for (char c : id)
    if (!video_id_char(c)) return plain(400, "400 Bad Request", "invalid video id");
  // The id now holds only letters, digits, "_" and "-", which is why render_embed_page can put it
  // into the URL without encoding.
  return {200, "200 OK", "text/html; charset=utf-8",
          render_embed_page(server_origin, id, request.query, origins)};
}

// Despite the name, the returned string includes the body. status_text and content_type are copied
// in as they are, so they must contain no line breaks.
std::string write_http_response_head(std::string_view status_text, std::string_view content_type,
                                     std::string_view body) {
  std::string out;
  out.reserve(body.size() + 192);
  out += "HTTP/1.1 ";
  out += status_text;
  out += "\r\nContent-Type: ";
  out += content_type;
  out += "\r\nContent-Length: ";
  // The length in bytes, as HTTP counts it, not in characters.
  out += std::to_string(body.size());
  out += "\r\nCache-Control: no-store\r\nReferrer-Policy: origin\r\nConnection: close\r\n\r\n";
  out += body;
  return out;
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    // Where char is signed, a byte from 0x80 up would be negative, and c >> 4 would then index
    // kHex out of range. As unsigned, ":" (0x3A) gives "%3A".
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// Meant for attributes in double quotes: a single quote passes unchanged. Each input character is
// handled once, so the "&" of an entity written here is not escaped again.
std::string escape_html_attribute(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string escape_script_string(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      // Angle brackets become \x escapes because the HTML parser looks for "</script>" before the
      // script is read; inside the string they still mean the same characters.
      case '<': out += "\\x3c"; break;
      case '>': out += "\\x3e"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string render_embed_page(std::string_view server_origin, std::string_view video_id,
                              std::string_view query, const EmbedOrigins& origins) {
  // Only known player parameters pass: the player decodes and folds names,
  // so a deny-list of "origin=" would let "Origin=" or "%6Frigin=" choose
  // the origin the relay trusts.
  std::string player_query;
  std::size_t start = 0;
  // An empty query runs once with an empty piece, which is dropped. At the last piece end is
  // query.size(), so start becomes one more and the loop stops.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(start, end - start);
    if (is_allowed_player_parameter(piece)) {
      // Kept pieces are copied byte for byte, each with its own "&", so origin can follow
      // directly: "mute=1&foo=2&end=9" becomes "mute=1&end=9&origin=...".
      player_query += piece;
      player_query += '&';
    }
    start = end + 1;
  }
  player_query += "origin=" + percent_encode(server_origin);

  const std::string player_url =
      origins.youtube + "/embed/" + std::string(video_id) + "?" + player_query;

  std::string page;
  page += "<!doctype html>\n<html>\n<head>\n";
  page += "<meta charset=\"utf-8\">\n";
  page += "<meta name=\"referrer\" content=\"origin\">\n";
  page +=
      "<style>html, body, iframe { width: 100%; height: 100%; margin: 0; padding: 0; border: 0; "
      "overflow: hidden; background: #000; }</style>\n";
  page += "</head>\n<body>\n";
  // The "&" between parameters becomes "&amp;" in the attribute; the browser turns it back before
  // it loads the URL.
  page += "<iframe id=\"player\" src=\"" + escape_html_attribute(player_url) +
          "\" allow=\"autoplay; encrypted-media; gyroscope; accelerometer; picture-in-picture\" "
          "referrerpolicy=\"origin\"></iframe>\n";
  page += "<script>\n";
  page += "const player = document.getElementById(\"player\");\n";
  page += "const YOUTUBE_ORIGIN = \"" + escape_script_string(origins.youtube) + "\";\n";
  page += "const PARENT_ORIGIN = \"" + escape_script_string(origins.parent) + "\";\n";
  // Messages are relayed only when both the sending window and its origin match. Each postMessage
  // also names its target origin, so nothing is delivered if that window has moved to another one.
  // The "listening" message waits for the load event, when the frame has a document to receive it.
  page +=
      "function sendToPlayer(data) {\n"
      "  if (player.contentWindow) player.contentWindow.postMessage(data, YOUTUBE_ORIGIN);\n"
      "}\n"
      "window.addEventListener(\"message\", (event) => {\n"
      "  if (event.source === window.parent) {\n"
      "    if (event.origin === PARENT_ORIGIN) sendToPlayer(event.data);\n"
      "    return;\n"
      "  }\n"
      "  if (event.origin === YOUTUBE_ORIGIN && event.source === player.contentWindow) {\n"
      "    window.parent.postMessage(event.data, PARENT_ORIGIN);\n"
      "  }\n"
      "});\n"
      "player.addEventListener(\"load\", () => {\n"
      "  sendToPlayer(JSON.stringify({ event: \"listening\" }));\n"
      "});\n";
  page += "</script>\n</body>\n</html>\n";
  return page;
}

}  // namespace nolu::youtube_proxy
