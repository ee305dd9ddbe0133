/*
 * Exercises the HTTP commands against small servers on the loopback address. A request goes
 * through `fetch`, which checks the URL and hands out an id, then `fetch_send`, which answers with
 * the head, then repeated `fetch_read_body` calls until `done`. Each test compares what the caller
 * gets with what the server saw, and refused requests must leave the server's list empty.
 */
#include <gtest/gtest.h>

#include <map>

#include "src/framework/plugins/bytes.hpp"
#include "src/framework/plugins/http_plugin.hpp"
#include "tests/loopback_http_server.hpp"
#include "tests/plugin_test_support.hpp"

using namespace tarnel::framework::plugins;
using tarnel::framework::CommandCaller;
using tarnel::framework::CommandResult;
using tarnel::framework::Json;
using tarnel::test::Reply;
using tarnel::test::SeenRequest;

namespace {

// `plugin` is declared before `cmd`, so the handlers taken from it are destroyed before the plugin
// itself.
class HttpPluginTest : public ::testing::Test {
 protected:
  HttpPlugin plugin;
  std::map<std::string, tarnel::framework::CommandHandler> cmd;
  CommandCaller main{"main"};

  void SetUp() override {
    // The application's own allow-list, whose loopback entries admit the test servers.
    for (auto& [name, handler] : plugin.commands(tarnel::test::app_scopes({}))) {
      cmd[name] = tarnel::framework::guarded(name, handler);
    }
  }

  // `at` throws for an unknown command name, where `operator[]` would quietly insert an empty
  // handler.
  CommandResult call(const std::string& name, const Json& args, const CommandCaller& caller) { return cmd.at(name)(args, caller); }
  CommandResult call(const std::string& name, const Json& args) { return call(name, args, main); }

  // An empty `error` means the whole exchange succeeded. `head` is null when the request failed
  // before any answer came.
  struct Answer {
    Json head;
    std::string body;
    std::string error;
  };
  // What the page-side fetch does: admit, send, read the body to its end.
  Answer fetch(Json config) {
    Answer a;
    auto rid = call("fetch", {{"clientConfig", config}});
    if (!rid.is_ok()) return {nullptr, "", rid.error_text()};
    auto head = call("fetch_send", {{"rid", rid.value()}});
    if (!head.is_ok()) return {nullptr, "", head.error_text()};
    a.head = head.value();
    for (;;) {
      auto chunk = call("fetch_read_body", {{"rid", rid.value()}});
      // An error in mid-body keeps the head and the bytes received so far.
      if (!chunk.is_ok()) return {a.head, a.body, chunk.error_text()};
      if (chunk.value()["done"] == true) break;
      // Every chunk is base64 of its own, so it is decoded before joining; joined texts could have
      // padding in the middle.
      a.body += *from_base64(chunk.value()["data"].get<std::string>());
    }
    return a;
  }
};

}  // namespace

TEST_F(HttpPluginTest, SendsMethodHeadersAndBodyAndAnswersLikeFetch) {
  tarnel::test::LoopbackHttpServer server([](const SeenRequest& r) {
    return Reply{201, {{"Content-Type", "application/json"}, {"X-Echo", r.headers.count("authorization") ? "auth" : "none"}},
                 "{\"got\":\"" + r.body + "\"}"};
  });
  // The method is given in lower case and must reach the server as `POST`, as checked below.
  auto a = fetch({{"method", "post"},
                  {"url", server.url("/api/beta-error-report")},
                  {"headers", Json::array({Json::array({"Content-Type", "application/json"}),
                                           Json::array({"Authorization", "Bearer secret"})})},
                  {"data", to_base64("{\"a\":1}")}});
  ASSERT_EQ(a.error, "");
  EXPECT_EQ(a.head["status"], 201);
  EXPECT_EQ(a.head["statusText"], "Created");
  EXPECT_EQ(a.head["url"], server.url("/api/beta-error-report"));
  // The reply is not valid JSON, because the inner quotes are unescaped, yet it must arrive byte
  // for byte despite its JSON content type.
  EXPECT_EQ(a.body, "{\"got\":\"{\"a\":1}\"}");
  bool echoed = false;
  for (const auto& h : a.head["headers"]) echoed |= h[0] == "X-Echo" && h[1] == "auth";
  EXPECT_TRUE(echoed);
  auto seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.headers["content-type"], "application/json");
  EXPECT_EQ(seen.headers.count("cookie"), 0u);
}

TEST_F(HttpPluginTest, RefusesAddressesOutsideTheListBeforeConnecting) {
  tarnel::test::LoopbackHttpServer server([](const SeenRequest&) { return Reply{200, {}, "no"}; });
  auto port = std::to_string(server.port());
  // The port belongs to a running server, so the loopback forms differ from an admitted URL only
  // in scheme, host or user part; each difference alone must be enough for a refusal.
  for (std::string url : {"https://127.0.0.1:" + port + "/", "http://[::1]:" + port + "/", "http://user:pw@127.0.0.1:" + port + "/",
                          "http://evil.example@127.0.0.1:" + port + "/", std::string("file:///etc/passwd"), "http://127.0.0.2:" + port + "/"}) {
    auto r = call("fetch", {{"clientConfig", {{"url", url}}}});
    EXPECT_EQ(r.error_text(), "url not allowed on the configured scope: " + url);
  }
  // The refusal comes from `fetch` itself, before anything is sent.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpPluginTest, RedirectsAreCheckedAgainAndDropCredentialsAcrossOrigins) {
  // Declared before `server`, whose handler holds a reference to it, so it is also destroyed after
  // it.
  tarnel::test::LoopbackHttpServer target([](const SeenRequest& r) {
    return Reply{200, {}, r.method + " " + (r.headers.count("authorization") ? "with-auth" : "no-auth")};
  });
  tarnel::test::LoopbackHttpServer server([&](const SeenRequest& r) {
    if (r.target == "/same") return Reply{302, {{"Location", "/final"}}, "moved"};
    if (r.target == "/other-origin") return Reply{307, {{"Location", target.url("/x")}}, ""};
    if (r.target == "/see-other") return Reply{303, {{"Location", "/final"}}, ""};
    if (r.target == "/foreign") return Reply{302, {{"Location", "http://example.com/steal"}}, ""};
    if (r.target == "/loop") return Reply{302, {{"Location", "/loop"}}, ""};
    return Reply{200, {}, r.method + " final " + (r.headers.count("authorization") ? "with-auth" : "no-auth")};
  });
  Json auth = Json::array({Json::array({"Authorization", "Bearer t"})});

  auto same = fetch({{"url", server.url("/same")}, {"headers", auth}});
  // The relative `Location` is resolved against the current URL. The origin stays the same, so the
  // credentials are kept.
  EXPECT_EQ(same.body, "GET final with-auth");
  EXPECT_EQ(same.head["url"], server.url("/final"));

  auto other = fetch({{"method", "PUT"}, {"url", server.url("/other-origin")}, {"headers", auth}, {"data", to_base64("x")}});
  // A 307 keeps the method, so PUT stays PUT. The second server differs only in its port, which
  // already makes it another origin, and `Authorization` is dropped.
  EXPECT_EQ(other.body, "PUT no-auth");

  auto see_other = fetch({{"method", "POST"}, {"url", server.url("/see-other")}, {"data", to_base64("x")}});
  // A 303 turns the POST into a GET. "no-auth" says nothing about dropping here, as this request
  // carried no credentials.
  EXPECT_EQ(see_other.body, "GET final no-auth");

  // The error names the redirect's target, not the first URL, which had passed the check.
  EXPECT_EQ(fetch({{"url", server.url("/foreign")}}).error,
            "url not allowed on the configured scope: http://example.com/steal");
  EXPECT_NE(fetch({{"url", server.url("/loop")}}).error.find("too many redirects"), std::string::npos);
}

TEST_F(HttpPluginTest, ConnectionFailuresAndForeignRequestIdsAreErrors) {
  int closed_port;
  {
    // The inner scope destroys the server, leaving a port number on which it no longer listens.
    tarnel::test::LoopbackHttpServer gone([](const SeenRequest&) { return Reply{}; });
    closed_port = gone.port();
  }
  auto url = "http://127.0.0.1:" + std::to_string(closed_port) + "/";
  auto a = fetch({{"url", url}});
  // `rfind` with position 0 matches only at the start. The rest of the message is the cause of the
  // connection failure and is left open.
  EXPECT_EQ(a.error.rfind("error sending request for url (" + url + "): ", 0), 0u) << a.error;

  tarnel::test::LoopbackHttpServer server([](const SeenRequest&) { return Reply{}; });
  auto rid = call("fetch", {{"clientConfig", {{"url", server.url("/")}}}}).value();
  // The id exists but was handed out to `main`; another caller gets the same answer as for an id
  // that does not exist.
  EXPECT_EQ(call("fetch_send", {{"rid", rid}}, CommandCaller{"workspace-1"}).error_text(),
            "request not found: " + rid.dump());
}

TEST_F(HttpPluginTest, CancellingABodyStopsTheTransfer) {
  // 32 << 20 is 33,554,432 bytes, large enough that the first read should not reach the end of the
  // body.
  std::string big(32 << 20, 'x');
  tarnel::test::LoopbackHttpServer server([&](const SeenRequest&) { return Reply{200, {}, big}; });
  auto rid = call("fetch", {{"clientConfig", {{"url", server.url("/big")}}}}).value();
  ASSERT_TRUE(call("fetch_send", {{"rid", rid}}).is_ok());
  auto first = call("fetch_read_body", {{"rid", rid}});
  ASSERT_TRUE(first.is_ok());
  EXPECT_EQ(first.value()["done"], false);
  EXPECT_TRUE(call("fetch_cancel_body", {{"rid", rid}}).is_ok());
  // Cancelling also forgets the id, so a later read fails instead of reporting `done`.
  EXPECT_EQ(call("fetch_read_body", {{"rid", rid}}).error_text(), "request not found: " + rid.dump());
}

TEST_F(HttpPluginTest, HeaderInjectionIsRefusedAtSend) {
  tarnel::test::LoopbackHttpServer server([](const SeenRequest&) { return Reply{}; });
  // The line break in the value would start a second header line if it were sent as it stands.
  auto a = fetch({{"url", server.url("/")}, {"headers", Json::array({Json::array({"X", "a\r\nInjected: 1"})})}});
  EXPECT_EQ(a.error, "invalid header: X");
  EXPECT_TRUE(server.requests().empty());
}
