#pragma once
// The HTTP client plug-in: the page's fetch, sent from the native side through
// libcurl, only to addresses of the allow-list. A request is made in steps, as
// the page-side fetch drives it: `fetch` admits it and answers its id,
// `fetch_send` sends it and answers the response head, `fetch_read_body`
// answers the body chunk by chunk, `fetch_cancel` and `fetch_cancel_body`
// abandon it. Every redirect is checked against the allow-list again; no
// cookie is kept between requests; headers are never logged.
#include <memory>
#include <variant>

#include "src/framework/plugins/plugin_args.hpp"

namespace tarnel::framework::plugins {

class HttpRequests;

class HttpPlugin {
 public:
  HttpPlugin();
  ~HttpPlugin();

  // fetch, fetch_cancel, fetch_cancel_body, fetch_read_body, fetch_send
  PluginCommands commands(ScopeLookup scopes);

 private:
  std::shared_ptr<HttpRequests> requests_;
};

// One plain request for native callers (the updater): follows redirects that
// `allow` admits and hands the body over chunk by chunk. Answers the status,
// or the error text.
struct SimpleResponse {
  long status = 0;
  std::string body;  // left empty when a chunk sink was given
};
using ChunkSink = std::function<bool(std::string_view chunk, std::optional<std::uint64_t> total)>;
std::variant<SimpleResponse, std::string> http_get(const std::string& url,
                                                   const std::function<std::optional<std::string>(const std::string&)>& allow,
                                                   const ChunkSink& sink = {});

}  // namespace tarnel::framework::plugins
