// Page fetches: what is refused before any connection, and failures that
// reach the page without the URL's query.
#include "plugins_support.h"
#include "shell/plugins/http.h"

namespace nolu {
namespace {

using plugin_test::Harness;

// Both windows hold the grant, so when the tray panel is turned away below, the cause is whose
// fetch it is and not a missing permission. The loopback pattern names no port, yet it admits the
// port 1 used by the fetches.
shell::ApplicationConfiguration config_with_scope() {
  shell::ApplicationConfiguration config = plugin_test::harness_config();
  shell::Grant grant;
  grant.windows = {"main", "tray-panel"};
  grant.scope = shell::UrlScope{{"https://127.0.0.1/*", "https://media.example/*"}};
  config.permissions.commands["http|fetch"] = {grant};
  return config;
}

// The test framework builds a new fixture for each test, so no fetch id carries over. Members are
// destroyed in reverse order, which means the plugin goes before the harness it was called
// through.
class HttpPluginTest : public ::testing::Test {
 protected:
  Result<Json> call(std::string_view op, Json args, const std::string& label = "main") {
    return h_.call(*plugin_, label, op, std::move(args));
  }
  Harness h_{config_with_scope()};
  std::unique_ptr<shell::Plugin> plugin_ = shell::make_http_plugin();
};

TEST_F(HttpPluginTest, ScopeUrlIsTheUrlToFetch) {
  EXPECT_EQ(plugin_->scope_url("fetch", {{"url", "https://media.example/a.jpg"}}),
            "https://media.example/a.jpg");
  // With a url that is not a string, or an operation that carries only a rid, there is no URL to
  // hold against the scope.
  EXPECT_EQ(plugin_->scope_url("fetch", {{"url", 5}}), "");
  EXPECT_EQ(plugin_->scope_url("fetch_send", {{"rid", 1}}), "");
}

TEST_F(HttpPluginTest, RefusesBeforeConnecting) {
  // The first row shows the order of checks: plain http lies outside the scope as well, but the
  // scheme is what the error names. Headers may come as an object or as a list of pairs. A line
  // break in a value is refused, since it would begin a second header.
  const std::pair<Json, const char*> cases[] = {
      {{{"url", "http://media.example/a.jpg"}}, "cannot fetch: only https URLs can be fetched"},
      {{{"url", "ftp://media.example/a.jpg"}}, "cannot fetch: "},
      {{{"url", "media.example/a.jpg"}}, "cannot fetch: not a valid URL"},
      {{{"url", "https://other.example/a.jpg"}}, "http|fetch not allowed for this URL"},
      {{{"url", "https://media.example/a"}, {"method", "POST"}},
       "only GET and HEAD requests are allowed"},
      {{{"url", "https://media.example/a"}, {"headers", {{"Host", "evil.example"}}}},
       "the header 'Host' cannot be set"},
      {{{"url", "https://media.example/a"}, {"headers", {{"X-A", "1\r\nHost: evil"}}}},
       "invalid value for header 'X-A'"},
      {{{"url", "https://media.example/a"},
        {"headers", Json::array({Json::array({"bad name", "v"})})}},
       "invalid header name 'bad name'"},
      {{{"url", "https://media.example/a"}, {"headers", "x"}},
       "invalid args `headers` for command `plugin:http|fetch`"},
      {Json::object(), "command plugin:http|fetch missing required key url"},
  };
  for (const auto& [args, error] : cases) {
    auto answer = call("fetch", args);
    ASSERT_FALSE(answer.ok()) << args;
    // rfind from position 0 gives 0 only when the answer starts with the expected text, so a row
    // may list just the beginning.
    EXPECT_EQ(answer.error().rfind(error, 0), 0u) << answer.error();
  }
}

// A closed port on the loopback address fails at once, without a network.
TEST_F(HttpPluginTest, AFailedFetchIsAnsweredOnceToItsOwnWindowWithoutTheQuery) {
  // Starting the fetch succeeds even though nothing listens on the port; the failure comes out
  // only through fetch_send.
  auto rid = call("fetch", {{"url", "https://127.0.0.1:1/thumb.jpg?sig=s3cr3t"},
                            {"headers", Json::array({Json::array({"Accept", "image/*"})})}});
  ASSERT_TRUE(rid.ok()) << rid.error();

  // Asking from another window gets the same error as an unknown id, and it must not use up the
  // fetch: the owner's call that follows still receives the real result.
  auto stranger = call("fetch_send", {{"rid", *rid}}, "tray-panel");
  ASSERT_FALSE(stranger.ok());
  EXPECT_EQ(stranger.error(), "no fetch with id " + rid->dump());

  auto sent = call("fetch_send", {{"rid", *rid}});
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error().rfind("network error reaching 127.0.0.1: ", 0), 0u) << sent.error();
  EXPECT_EQ(sent.error().find("s3cr3t"), std::string::npos);

  // One answer uses up the id.
  auto again = call("fetch_send", {{"rid", *rid}});
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "no fetch with id " + rid->dump());
}

TEST_F(HttpPluginTest, ACancelledFetchAnswersCancelled) {
  // The connection may fail before the cancel arrives, so the test accepts either outcome.
  auto rid = call("fetch", {{"url", "https://127.0.0.1:1/thumb.jpg"}});
  ASSERT_TRUE(rid.ok());
  ASSERT_TRUE(call("fetch_cancel", {{"rid", *rid}}).ok());
  // Either the cancel came first or the failure did; the id is gone once answered.
  auto sent = call("fetch_send", {{"rid", *rid}});
  ASSERT_FALSE(sent.ok());
  const std::string& e = sent.error();
  EXPECT_TRUE(e == "request cancelled" || e == "no fetch with id " + rid->dump()) << e;
  // Whichever came first, no body is left to read.
  auto body = call("fetch_read_body", {{"rid", *rid}});
  ASSERT_FALSE(body.ok());
}

}  // namespace
}  // namespace nolu
