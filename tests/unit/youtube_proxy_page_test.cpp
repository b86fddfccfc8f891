/*
 * Checks how the bytes of a request become a reply, without opening a socket. The route helper
 * joins parsing and routing with a fixed server address, and the routing test compares its page
 * reply with a direct call of the page renderer. The page tests then look inside that HTML, first
 * at the address of the player frame and then at the script that relays messages between the
 * parent page and the player. The last tests cover the escaping functions and the shortening of
 * thread names. Expected values sit in tables beside their inputs, and the tests share only
 * constants.
 */
#include <gtest/gtest.h>

#include "youtube_proxy/embed_page.h"
#include "youtube_proxy/embed_server.h"

namespace nolu::youtube_proxy {
namespace {

// The first origin is the site of the player and the second is the page that embeds the proxy
// page. Both end up as constants in the relay script.
const EmbedOrigins kOrigins{"https://www.youtube.com", "nolu://localhost"};
constexpr const char* kServer = "http://127.0.0.1:4567";

// A request that does not parse is recorded as a failure, and an empty request is routed in its
// place, so the helper still returns a reply and the test goes on.
EmbedResponse route(std::string_view bytes) {
  auto request = parse_embed_request(bytes);
  EXPECT_TRUE(request.has_value());
  return route_embed_request(request.value_or(EmbedRequest{}), kServer, kOrigins);
}

TEST(EmbedReply, ExactForm) {
  // The reply is compared whole, body included, so the order of the headers is fixed as well. "not
  // found" has nine bytes, which gives Content-Length: 9.
  EXPECT_EQ(
      write_http_response_head("404 Not Found", "text/plain", "not found"),
      "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n"
      "Cache-Control: no-store\r\nReferrer-Policy: origin\r\nConnection: close\r\n\r\nnot found");
  // The length counts bytes, not characters.
  EXPECT_NE(write_http_response_head("200 OK", "text/html; charset=utf-8", "\xC3\xA9")
                .find("Content-Length: 2\r\n"),
            std::string::npos);
}

TEST(EmbedRouting, MethodPathAndVideoId) {
  // The checks have an order: first the method (405), then the path (404), then the video id
  // (400). A POST with a valid path is therefore 405, and a GET with a wrong path never gets as
  // far as the id. An id has exactly eleven characters out of letters, digits, "-" and "_", so
  // abcdefghijk passes and abcdefghijkl, with twelve, is refused. The query after "?" is not part
  // of the id.
  const struct {
    std::string request;
    int code;
  } cases[] = {
      {"GET /youtube-embed/abcdefghijk HTTP/1.1\r\nHost: x\r\n\r\n", 200},
      {"GET /youtube-embed/aB3_-xYz09Q?autoplay=1 HTTP/1.1\r\n", 200},
      {"GET /youtube-embed/abcdefghijk", 200},                 // no line feed at all
      {"GET\t\t/youtube-embed/abcdefghijk\tHTTP/1.1\n", 200},  // runs of white space
      {"  GET /youtube-embed/abcdefghijk", 200},
      {"GET\xC2\xA0/youtube-embed/abcdefghijk", 200},  // Unicode white space splits too
      {"POST /youtube-embed/abcdefghijk HTTP/1.1\r\n", 405},
      {"get /youtube-embed/abcdefghijk HTTP/1.1\r\n", 405},
      {"\r\nGET /youtube-embed/abcdefghijk", 405},  // only the first line counts
      {"   \t \r\n", 405},
      {"\xFF"
       "GET /youtube-embed/abcdefghijk",
       405},
      {"GET", 404},
      {"GET\r\n", 404},
      {"GET /youtube-embed HTTP/1.1", 404},
      {"GET /favicon.ico HTTP/1.1", 404},
      {"GET /YOUTUBE-EMBED/abcdefghijk", 404},
      {"GET youtube-embed/abcdefghijk", 404},
      {"GET /youtube-embed/abc HTTP/1.1", 400},
      {"GET /youtube-embed/abcdefghijk/ HTTP/1.1", 400},
      {"GET /youtube-embed/abcdefghij! HTTP/1.1", 400},
      {"GET /youtube-embed/abcdefgh%41 HTTP/1.1", 400},  // not percent-decoded
      {"GET /youtube-embed/abcdefgh\xC3\xA9k HTTP/1.1", 400},
      {"GET /youtube-embed/abcdefghijkl HTTP/1.1", 400},
      {"GET /youtube-embed/?abcdefghijk HTTP/1.1", 400},
  };
  for (const auto& c : cases) EXPECT_EQ(route(c.request).code, c.code) << c.request;

  // Empty input gives no request at all, unlike a line of white space, which parses and is
  // answered with 405.
  EXPECT_FALSE(parse_embed_request("").has_value());
  const struct {
    int code;
    const char* status;
    const char* type;
    const char* body;
  } replies[] = {
      {400, "400 Bad Request", "text/plain", "invalid video id"},
      {404, "404 Not Found", "text/plain", "not found"},
      {405, "405 Method Not Allowed", "text/plain", "method not allowed"},
  };
  // Each request matches the reply at the same index: a short id gives 400, an unknown path 404
  // and a wrong method 405.
  const char* requests[] = {"GET /youtube-embed/abc", "GET /x", "PUT /youtube-embed/abcdefghijk"};
  for (std::size_t i = 0; i < 3; ++i) {
    const EmbedResponse r = route(requests[i]);
    EXPECT_EQ(r.code, replies[i].code);
    EXPECT_EQ(r.status_text, replies[i].status);
    EXPECT_EQ(r.content_type, replies[i].type);
    EXPECT_EQ(r.body, replies[i].body);
  }
  const EmbedResponse page = route("GET /youtube-embed/abcdefghijk?mute=1");
  EXPECT_EQ(page.status_text, "200 OK");
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
  // The query arrives without its question mark and otherwise unchanged; filtering it is left to
  // the renderer.
  EXPECT_EQ(page.body, render_embed_page(kServer, "abcdefghijk", "mute=1", kOrigins));
  // Bytes that are not UTF-8 reach the page as U+FFFD.
  EXPECT_NE(route("GET /youtube-embed/abcdefghijk?start=\xFF\xFE")
                .body.find("?start=\xEF\xBF\xBD\xEF\xBF\xBD&amp;origin="),
            std::string::npos);
}

// Takes the text between the opening quote of src and the next quote. A quote from the query that
// was not escaped would end the value early and show up as a mismatch. Without the frame the
// result is empty.
std::string src_of(const std::string& page) {
  const std::string open = "<iframe id=\"player\" src=\"";
  const auto start = page.find(open);
  if (start == std::string::npos) return "";
  const auto end = page.find('"', start + open.size());
  return page.substr(start + open.size(), end - start - open.size());
}

TEST(EmbedPage, PlayerQueryAlwaysCarriesTheServerOrigin) {
  // This is kServer percent-encoded: ":" becomes %3A and "/" becomes %2F.
  const std::string encoded = "origin=http%3A%2F%2F127.0.0.1%3A4567";
  // The server's own origin comes last, after the parameters that are kept. For
  // "autoplay=1&origin=x&&mute=1" the given origin and the empty piece are dropped, the other two
  // are joined with "&amp;" because the value stands in an HTML attribute, and the origin is
  // appended.
  const struct {
    std::string query;
    std::string src;
  } cases[] = {
      {"", "https://www.youtube.com/embed/abcdefghijk?" + encoded},
      {"autoplay=1&origin=x&&mute=1",
       "https://www.youtube.com/embed/abcdefghijk?autoplay=1&amp;mute=1&amp;" + encoded},
      {"origin=https://evil.test", "https://www.youtube.com/embed/abcdefghijk?" + encoded},
      {"originx=1&&&", "https://www.youtube.com/embed/abcdefghijk?" + encoded},
      {"start=\"><script>alert(1)</script>",
       "https://www.youtube.com/embed/abcdefghijk?start=&quot;&gt;&lt;script&gt;alert(1)&lt;/"
       "script&gt;&amp;" +
           encoded},
      // The player folds case and decodes names: none of these may set the origin.
      {"Origin=https://evil.test&ORIGIN=x&%6Frigin=x&origin%3Dx&+origin=x&%20origin=x&mute=1",
       "https://www.youtube.com/embed/abcdefghijk?mute=1&amp;" + encoded},
      // Unknown parameters and bare names are dropped.
      {"autoplay&mute=1&foo=bar&widget_referrer=https%3A%2F%2Fcom.nolu.app",
       "https://www.youtube.com/embed/"
       "abcdefghijk?mute=1&amp;widget_referrer=https%3A%2F%2Fcom.nolu.app&amp;" +
           encoded},
  };
  for (const auto& c : cases)
    EXPECT_EQ(src_of(render_embed_page(kServer, "abcdefghijk", c.query, kOrigins)), c.src)
        << c.query;
}

TEST(EmbedPage, DocumentAndRelayScript) {
  const std::string page = render_embed_page(kServer, "abcdefghijk", "", kOrigins);
  // Searching backwards from position 0 can only match at the very start, so this is a test for a
  // prefix.
  EXPECT_EQ(page.rfind("<!doctype html>", 0), 0u);
  // Only fragments are compared, which leaves the rest of the layout free to change. They fix both
  // directions of the relay: messages from the parent origin go to the player, and messages from
  // the player's origin and frame go to the parent, each posted to a named target origin.
  for (const char* part : {
           "<meta charset=\"utf-8\">",
           "<meta name=\"referrer\" content=\"origin\">",
           "width: 100%; height: 100%; margin: 0; padding: 0; border: 0; overflow: hidden; "
           "background: #000;",
           "allow=\"autoplay; encrypted-media; gyroscope; accelerometer; picture-in-picture\"",
           "referrerpolicy=\"origin\"></iframe>",
           "const player = document.getElementById(\"player\");",
           "const YOUTUBE_ORIGIN = \"https://www.youtube.com\";",
           "const PARENT_ORIGIN = \"nolu://localhost\";",
           "player.contentWindow.postMessage(data, YOUTUBE_ORIGIN)",
           "if (event.origin === PARENT_ORIGIN) sendToPlayer(event.data);",
           "event.origin === YOUTUBE_ORIGIN && event.source === player.contentWindow",
           "window.parent.postMessage(event.data, PARENT_ORIGIN);",
           "player.addEventListener(\"load\"",
           "sendToPlayer(JSON.stringify({ event: \"listening\" }));",
       })
    EXPECT_NE(page.find(part), std::string::npos) << part;
  // An origin that could end the script is escaped.
  const std::string hostile =
      render_embed_page(kServer, "abcdefghijk", "", {"https://y", "a\"</script>\n"});
  // An HTML parser ends a script at the closing tag even inside a string literal, so the angle
  // brackets must be written as \x3c and \x3e. The quote and the line feed would break the literal
  // itself.
  EXPECT_NE(hostile.find("const PARENT_ORIGIN = \"a\\\"\\x3c/script\\x3e\\n\";"),
            std::string::npos);
}

TEST(EmbedPage, Escapes) {
  // The backslash before the quote is not doubled, so backslashes of the input have to be handled
  // before, or together with, those that escaping adds.
  EXPECT_EQ(escape_script_string("a\\b\"c<d>e\nf\rg"), "a\\\\b\\\"c\\x3cd\\x3ee\\nf\\rg");
  EXPECT_EQ(escape_html_attribute("&quot;\"<>"), "&amp;quot;&quot;&lt;&gt;");  // & first
  // Letters, digits and "-", "_", ".", "~" stay as they are, and a space becomes %20, not a plus
  // sign.
  EXPECT_EQ(percent_encode("http://127.0.0.1:80/a-b_c.d~e f"),
            "http%3A%2F%2F127.0.0.1%3A80%2Fa-b_c.d~e%20f");
  // Encoding works byte by byte, so one two-byte character gives two escapes.
  EXPECT_EQ(percent_encode("\xC3\xA9"), "%C3%A9");
}

TEST(EmbedServerThreads, KernelNamesFitFifteenBytes) {
  // Linux keeps at most 15 bytes of a thread name. "nolu-ytproxy-w" takes 14 and leaves room for
  // one digit, so worker 12 is cut to the same name as worker 1.
  const struct {
    std::string full;
    std::string os;
  } cases[] = {
      {"nolu-youtube-proxy", "nolu-ytproxy"},
      {"nolu-youtube-proxy-worker-0", "nolu-ytproxy-w0"},
      {"nolu-youtube-proxy-worker-7", "nolu-ytproxy-w7"},
      {"nolu-youtube-proxy-worker-12", "nolu-ytproxy-w1"},  // cut, never longer than 15
      {"short", "short"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(os_thread_name(c.full), c.os);
    EXPECT_LE(os_thread_name(c.full).size(), 15u);
  }
}

}  // namespace
}  // namespace nolu::youtube_proxy
