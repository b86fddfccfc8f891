// The one HTTP client, through the in-memory fetch the plugins use, against
// the loopback fixture server: redirects checked hop by hop, body limits,
// cancelling, and the final answer's head.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "fixture_server.h"
#include "shell/plugins/https_fetch.h"

namespace nolu {
namespace {

using testing::FixtureServer;

// Appended to the server's redirect paths as well, where it names the file the last hop should
// reach.
constexpr const char* kFile = "/videos/ember-glow-preview.mp4";

// Tests built on this are skipped, not failed, when the fixture server cannot run. The URL parsing
// test at the end uses plain TEST, as it needs no server.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = FixtureServer::get();
    if (!server_->ok()) GTEST_SKIP() << server_->why();
  }
  std::string media(const std::string& path) const { return server_->url("media.nolu.test", path); }
  // Every fetch here starts from this request, because the fixture's certificates come from a
  // locally made CA that the client has to be told about.
  shell::https::Request request() const {
    shell::https::Request r;
    r.extra_ca_file = FixtureServer::ca_file().string();
    return r;
  }
  FixtureServer* server_ = nullptr;
};

TEST_F(HttpClientTest, TheFinalAnswerComesWithItsHeadAndUrl) {
  // Two redirects lead to the file, so the URL in the answer has to be the file's own, without the
  // /redirect/2 prefix.
  auto url = shell::https::parse_url(media(std::string("/redirect/2") + kFile));
  ASSERT_TRUE(url) << url.error();
  auto answer = shell::https::fetch(url.value(), request());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->status_text, "OK");
  EXPECT_EQ(answer->url, media(kFile));
  bool has_length = false;
  // The header name is compared in lower case, and the flag turns true only if the stated length
  // matches the body that was actually received.
  for (const auto& [name, value] : answer->headers)
    if (name == "content-length") has_length = value == std::to_string(answer->body.size());
  EXPECT_TRUE(has_length);
  EXPECT_FALSE(answer->body.empty());
}

TEST_F(HttpClientTest, EveryHopIsCheckedBeforeItIsAsked) {
  const std::string port = std::to_string(server_->port());
  const std::string same_host_only = "same host only";
  // Each URL sends the client to a hop it has to refuse, and the error names either the host that
  // sent the redirect or the one refused. For "too many", /redirect/3 needs three hops where two
  // are allowed.
  struct Case {
    std::string name, url;
    int max_redirects;
    bool same_host;
    std::string error;
  } cases[] = {
      {"plain http", media("/redirect-to?url=http://media.nolu.test") + kFile, 5, false,
       "a redirect from media.nolu.test was refused: only https URLs can be fetched"},
      {"plain http before the caller's rule", media("/redirect-to?url=http://catalog.nolu.test/x"),
       5, true, "a redirect from media.nolu.test was refused: only https URLs can be fetched"},
      {"caller's rule", media("/redirect-to?url=https://catalog.nolu.test:" + port + "/x"), 5, true,
       "a redirect to catalog.nolu.test was refused"},
      {"too many", media(std::string("/redirect/3") + kFile), 2, false,
       "too many redirects (more than 2)"},
      {"not a URL", media("/redirect-to?url=https://[::1"), 5, false,
       "a redirect from media.nolu.test names no valid URL"},
  };
  for (const auto& c : cases) {
    shell::https::Request r = request();
    r.max_redirects = c.max_redirects;
    // Counts how often the caller's rule is consulted, which shows whether the built-in check came
    // first.
    int asked = 0;
    if (c.same_host)
      r.allow_redirect = [&](const Url& next) -> Status {
        ++asked;
        // Only the host is compared, so the port in the redirect plays no part in this rule.
        if (next.host() != "media.nolu.test")
          return make_error("a redirect to " + next.host() + " was refused");
        return {};
      };
    auto answer = shell::https::fetch(shell::https::parse_url(c.url).value(), r);
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error(), c.error) << c.name;
    // Both checks would refuse this hop, since it is plain http and also goes to another host. The
    // https error together with a count of 0 proves that the rule was never asked.
    if (c.name == "plain http before the caller's rule") {
      EXPECT_EQ(asked, 0);
    }
  }
}

TEST_F(HttpClientTest, LimitsAndCancellingEndTheRequest) {
  shell::https::Request small = request();
  // The preview file is larger than 10 bytes, so the fetch ends with an error that names the
  // limit, not with a shortened body.
  small.max_body = 10;
  auto too_large = shell::https::fetch(shell::https::parse_url(media(kFile)).value(), small);
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error(), "the response from media.nolu.test is larger than 10 bytes");

  shell::https::Request cancelled = request();
  // The flag is already set when the fetch starts, so the outcome does not depend on timing.
  cancelled.cancelled = std::make_shared<const std::atomic<bool>>(true);
  auto stopped = shell::https::fetch(shell::https::parse_url(media(kFile)).value(), cancelled);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "request cancelled");
}

TEST(HttpsUrl, OnlyAbsoluteHttpsUrlsWithAHost) {
  // Text without a scheme is no valid URL at all, while a well-formed URL with another scheme gets
  // the https error. The scheme itself may be in capitals.
  const struct {
    const char* text;
    const char* error;  // "" when accepted
  } cases[] = {
      {"https://Media.Example/a?q=1", ""},
      {"HTTPS://media.example/a", ""},
      {"http://media.example/a", "only https URLs can be fetched"},
      {"ftp://media.example/a", "only https URLs can be fetched"},
      {"media.example/a", "not a valid URL"},
      {"", "not a valid URL"},
  };
  for (const auto& c : cases) {
    auto url = shell::https::parse_url(c.text);
    // An accepted URL is turned into "", so one comparison covers both outcomes.
    EXPECT_EQ(url ? "" : url.error(), c.error) << c.text;
  }
  // Hosts come out in lower case, so comparing them as plain strings, as the redirect rule above
  // does, is enough.
  EXPECT_EQ(shell::https::parse_url("https://Media.Example/a").value().host(), "media.example");
}

}  // namespace
}  // namespace nolu
