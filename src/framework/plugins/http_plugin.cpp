/*
 * Carries out HTTP requests with a libcurl loaded on first use, both for pages and for native
 * callers. run_transfer does the blocking work, following redirects itself and reporting through
 * callbacks. For pages, fetch checks and stores a request, fetch_send starts a thread for it and
 * waits for the response head, and fetch_read_body is called repeatedly to take queued body pieces
 * until it answers done. The thread and the commands meet in a shared PageRequest, whose mutex and
 * condition variable pass data one way and hold the transfer back the other way. http_get runs the
 * same transfer on the calling thread.
 */
#include "src/framework/plugins/http_plugin.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

#include "src/framework/plugins/bytes.hpp"
#include "src/sysutil/ascii.hpp"
#include "src/sysutil/shared_library.hpp"
#include "src/sysutil/utf8.hpp"

namespace tarnel::framework::plugins {

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;
using UrlCheck = std::function<std::optional<std::string>(const std::string&)>;

// An absent body and an empty one are kept apart. A max_redirects of 0 turns following off, so a
// 3xx answer is handed over as the response. `allow` must be set, as run_transfer calls it
// unconditionally; it answers a refusal text or nothing.
struct TransferSpec {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::optional<std::string> body;
  long connect_timeout_ms = 0;
  int max_redirects = 20;
  UrlCheck allow;
};

struct ResponseHead {
  long status = 0;
  std::string status_text;
  std::string url;
  Headers headers;
  // Absent when the length is not known in advance.
  std::optional<std::uint64_t> content_length;
};

// on_head and on_chunk must both be set, as they are called without a test. `cancelled` may be
// left empty, which http_get relies on.
struct TransferCallbacks {
  std::function<void(const ResponseHead&)> on_head;
  std::function<bool(std::string_view)> on_chunk;  // false aborts the transfer
  std::function<bool()> cancelled;
};

std::string trim(std::string_view text) {
  auto b = text.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  auto e = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(b, e - b + 1));
}

// libcurl and the libraries it brings (TLS, LDAP, SSH, ...) are loaded with
// the first request rather than at start-up, which they would slow down.
struct Curl {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
  decltype(&curl_url) url;
  decltype(&curl_url_set) url_set;
  decltype(&curl_url_get) url_get;
  decltype(&curl_url_cleanup) url_cleanup;
  decltype(&curl_free) free;
};

// The loaded library, or why it could not be loaded.
std::variant<const Curl*, std::string> load_curl() {
  auto loaded = sysutil::load_functions<Curl>("libcurl.so.4", [](sysutil::SharedLibrary& library, Curl& curl) {
    library.bind(curl.global_init, "curl_global_init");
    library.bind(curl.easy_init, "curl_easy_init");
    library.bind(curl.easy_setopt, "curl_easy_setopt");
    library.bind(curl.easy_getinfo, "curl_easy_getinfo");
    library.bind(curl.easy_perform, "curl_easy_perform");
    library.bind(curl.easy_cleanup, "curl_easy_cleanup");
    library.bind(curl.easy_strerror, "curl_easy_strerror");
    library.bind(curl.slist_append, "curl_slist_append");
    library.bind(curl.slist_free_all, "curl_slist_free_all");
    library.bind(curl.url, "curl_url");
    library.bind(curl.url_set, "curl_url_set");
    library.bind(curl.url_get, "curl_url_get");
    library.bind(curl.url_cleanup, "curl_url_cleanup");
    library.bind(curl.free, "curl_free");
  });
  if (auto* error = std::get_if<std::string>(&loaded)) return "HTTP requests need libcurl: " + *error;
  const Curl* curl = std::get<const Curl*>(loaded);
  // A function-local static is initialised once even when several threads arrive together, so
  // global_init runs a single time and its result is remembered for later calls.
  static const CURLcode started = curl->global_init(CURL_GLOBAL_DEFAULT);
  if (started != CURLE_OK) return std::string("HTTP requests need libcurl, which failed to start");
  return curl;
}

// Headers that the transfer itself decides, as a browser's fetch does.
bool is_managed_header(const std::string& name) {
  static const char* managed[] = {"host", "content-length", "transfer-encoding", "connection", "expect", "cookie"};
  auto n = sysutil::ascii_lower(name);
  return std::any_of(std::begin(managed), std::end(managed), [&](const char* m) { return n == m; });
}

std::optional<std::string> resolve_location(const Curl& curl, const std::string& base, const std::string& location) {
  CURLU* u = curl.url();
  std::optional<std::string> out;
  if (curl.url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl.url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK) {
    char* text = nullptr;
    if (curl.url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK && text) {
      out = text;
      curl.free(text);
    }
  }
  curl.url_cleanup(u);
  return out;
}

std::string origin_of(const Curl& curl, const std::string& url) {
  CURLU* u = curl.url();
  std::string out;
  if (curl.url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    for (auto part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
      char* text = nullptr;
      if (curl.url_get(u, part, &text, part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0) == CURLUE_OK && text) {
        out += sysutil::ascii_lower(text) + "|";
        curl.free(text);
      }
    }
  }
  curl.url_cleanup(u);
  return out;
}

// State of a single request in a redirect chain, reached by the libcurl callbacks through their
// user pointer. run_transfer fills it by position, so the order of the fields matters.
struct Hop {
  const Curl* curl;
  TransferCallbacks* cb;
  CURL* handle;
  Headers headers;
  std::string status_text;
  std::optional<std::string> redirect_to;
  long redirect_status = 0;
  bool head_sent = false;
  bool follow = true;
  std::string url;
};

// libcurl calls this once per header line, the status line and the closing blank line included.
// The full size must be returned, since any other count makes libcurl fail the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line starts a new answer, so headers gathered from an interim one are thrown
    // away.
    hop->headers.clear();
    // The reason text follows the second space: "HTTP/1.1 404 Not Found" gives "Not Found". An
    // answer without one leaves it empty.
    auto first = line.find(' ');
    auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    hop->status_text = second == std::string_view::npos ? "" : trim(line.substr(second + 1));
    return size * count;
  }
  if (trim(line).empty()) {
    long status = 0;
    hop->curl->easy_getinfo(hop->handle, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return size * count;  // an interim answer such as 100 Continue
    bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    if (redirect && hop->follow) {
      for (const auto& [name, value] : hop->headers) {
        // With several Location headers the last one wins. A redirect status without any falls
        // through and is delivered as an ordinary response.
        if (sysutil::ascii_lower(name) == "location") hop->redirect_to = value;
      }
      if (hop->redirect_to) {
        hop->redirect_status = status;
        return size * count;
      }
    }
    ResponseHead head;
    head.status = status;
    head.status_text = hop->status_text;
    head.url = hop->url;
    head.headers = hop->headers;
    curl_off_t length = -1;
    // libcurl gives -1 for an unknown length, which leaves content_length unset.
    if (hop->curl->easy_getinfo(hop->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
      head.content_length = static_cast<std::uint64_t>(length);
    hop->head_sent = true;
    hop->cb->on_head(head);
    return size * count;
  }
  auto colon = line.find(':');
  if (colon != std::string_view::npos) hop->headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  if (hop->redirect_to || !hop->head_sent) return size * count;  // a redirect's own body is dropped
  // Returning 0 for a non-empty piece makes libcurl stop with a write error, which is how a false
  // from on_chunk ends the transfer.
  return hop->cb->on_chunk(std::string_view(data, size * count)) ? size * count : 0;
}

// A non-zero answer aborts the transfer. This lets a cancel take effect while no data is arriving
// and on_body is not being called.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* hop = static_cast<Hop*>(user);
  return hop->cb->cancelled && hop->cb->cancelled() ? 1 : 0;
}

// Runs one request to its end on the calling thread. Answers the error text,
// or nothing once the whole body has been handed over.
std::optional<std::string> run_transfer(TransferSpec spec, TransferCallbacks cb) {
  auto loaded = load_curl();
  if (auto* error = std::get_if<std::string>(&loaded)) return "error sending request for url (" + spec.url + "): " + *error;
  const Curl& curl = *std::get<const Curl*>(loaded);
  for (int redirects = 0;; ++redirects) {
    // Runs for each address in the chain before any connection is made to it.
    if (auto refused = spec.allow(spec.url)) return refused;
    for (const auto& [name, value] : spec.headers) {
      // A line break would end the header early and start another, and a colon in the name would
      // move the point where the value begins.
      if ((name + value).find_first_of("\r\n") != std::string::npos || name.find(':') != std::string::npos)
        return "invalid header: " + name;
    }
    CURL* h = curl.easy_init();
    if (!h) return std::string("failed to start a request");
    Hop hop{&curl, &cb, h, {}, {}, std::nullopt, 0, false, spec.max_redirects > 0, spec.url};
    char error[CURL_ERROR_SIZE] = {0};
    curl.easy_setopt(h, CURLOPT_URL, spec.url.c_str());
    curl.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Transfers run on threads of their own, where libcurl must not use signals for its timeouts.
    curl.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Following is left to this loop, so that each new address passes `allow` and the headers can
    // be adjusted between hops.
    curl.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl.easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl.easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    if (spec.connect_timeout_ms > 0) curl.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, spec.connect_timeout_ms);
    if (spec.method == "GET") {
      curl.easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (spec.method == "HEAD") {
      curl.easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
      curl.easy_setopt(h, CURLOPT_CUSTOMREQUEST, spec.method.c_str());
    }
    // Methods other than GET and HEAD always state a body, with length zero if none was given.
    if (spec.body || (spec.method != "GET" && spec.method != "HEAD")) {
      static const std::string none;
      const std::string& body = spec.body ? *spec.body : none;
      // The size has to be set before COPYPOSTFIELDS, which copies that many bytes at once. An
      // explicit size also lets the body contain NUL bytes.
      curl.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl.easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body.data());
    }
    // A header with nothing after the colon tells libcurl to leave it out, so no request waits for
    // a 100 Continue.
    curl_slist* list = curl.slist_append(nullptr, "Expect:");
    for (const auto& [name, value] : spec.headers) {
      if (is_managed_header(name)) continue;
      // For the same reason an empty value is written as "Name;", which is libcurl's form for
      // sending a header without a value.
      list = curl.slist_append(list, (name + (value.empty() ? ";" : ": " + value)).c_str());
    }
    curl.easy_setopt(h, CURLOPT_HTTPHEADER, list);
    curl.easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl.easy_setopt(h, CURLOPT_HEADERDATA, &hop);
    curl.easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl.easy_setopt(h, CURLOPT_WRITEDATA, &hop);
    // Progress reporting is off by default, and without this on_progress would not be called.
    curl.easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl.easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl.easy_setopt(h, CURLOPT_XFERINFODATA, &hop);
    CURLcode res = curl.easy_perform(h);
    // The list must live until the transfer is over, as libcurl keeps only a pointer to it.
    curl.slist_free_all(list);
    curl.easy_cleanup(h);

    // Tested before the result code, because a cancelled transfer also ends in a libcurl error
    // whose text would hide the real reason.
    if (cb.cancelled && cb.cancelled()) return std::string("request cancelled");
    if (res != CURLE_OK) {
      // The buffer holds the more detailed message but may be left empty, in which case the
      // general text for the code is used.
      std::string reason = error[0] ? error : curl.easy_strerror(res);
      return "error sending request for url (" + spec.url + "): " + reason;
    }
    if (!hop.redirect_to) return std::nullopt;

    auto next = resolve_location(curl, spec.url, *hop.redirect_to);
    if (!next) return "error following redirect for url (" + spec.url + "): invalid location";
    // With the default of 20, the twentieth redirect is followed (19 + 1 is not above 20) and the
    // twenty-first ends in this error.
    if (redirects + 1 > spec.max_redirects) return "error following redirect for url (" + spec.url + "): too many redirects";
    // As a browser's fetch: 303 (but for HEAD), and 301/302 after a POST,
    // continue as GET without the body.
    long st = hop.redirect_status;
    if ((st == 303 && spec.method != "HEAD") || ((st == 301 || st == 302) && spec.method == "POST")) {
      spec.method = "GET";
      spec.body.reset();
      // These headers describe the body that has just been dropped.
      std::erase_if(spec.headers, [](const auto& hdr) {
        auto n = sysutil::ascii_lower(hdr.first);
        return n == "content-type" || n == "content-encoding" || n == "content-language" || n == "content-location";
      });
    }
    // Credentials never travel to another origin.
    if (origin_of(curl, *next) != origin_of(curl, spec.url)) {
      std::erase_if(spec.headers, [](const auto& hdr) {
        auto n = sysutil::ascii_lower(hdr.first);
        return n == "authorization" || n == "proxy-authorization";
      });
    }
    spec.url = *next;
  }
}

// One request of a page, from `fetch` to the end of its body. Shared by the
// request table and the thread that runs the transfer; `mutex` guards
// everything below it.
struct PageRequest {
  TransferSpec spec;
  std::string window;
  std::atomic<bool> cancelled{false};
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  std::optional<ResponseHead> head;
  std::deque<std::string> chunks;
  // Sum of the sizes in `chunks`; both must change together under the mutex, or the limit in
  // on_chunk loses its meaning.
  std::size_t queued = 0;
  bool finished = false;
  std::optional<std::string> error;
};

// A reader that falls behind holds the transfer back at this many bytes.
constexpr std::size_t kMaxQueuedBytes = 4 << 20;
// One read answers at most this much of what has arrived.
constexpr std::size_t kMaxChunkBytes = 1 << 20;

// Headers go out as a list of pairs, so repeated names and their order survive. The rid lets the
// page go on to read the body.
Json head_json(const ResponseHead& head, std::uint64_t rid) {
  Json headers = Json::array();
  for (const auto& [name, value] : head.headers)
    headers.push_back(Json::array({sysutil::lossy_utf8(name), sysutil::lossy_utf8(value)}));
  return {{"status", head.status}, {"statusText", sysutil::lossy_utf8(head.status_text)}, {"url", head.url},
          {"headers", std::move(headers)}, {"rid", rid}};
}

}  // namespace

// Table of requests by id. It shares ownership with the running threads, so erasing an entry does
// not destroy a request still in use.
class HttpRequests {
 public:
  std::uint64_t add(std::shared_ptr<PageRequest> request) {
    std::lock_guard lock(mutex_);
    auto rid = next_++;
    requests_[rid] = std::move(request);
    return rid;
  }
  // A request of another window is answered like an unknown id, so a page can reach only those its
  // own window made.
  std::shared_ptr<PageRequest> find(std::uint64_t rid, const CommandCaller& caller) {
    std::lock_guard lock(mutex_);
    auto it = requests_.find(rid);
    if (it == requests_.end() || it->second->window != caller.window_label) return nullptr;
    return it->second;
  }
  void drop(std::uint64_t rid) {
    std::shared_ptr<PageRequest> request;
    {
      std::lock_guard lock(mutex_);
      auto it = requests_.find(rid);
      if (it == requests_.end()) return;
      request = it->second;
      requests_.erase(it);
    }
    // The table lock is already released here, so the two mutexes are not held together. Taking
    // the request's mutex before notifying makes sure that a waiter which has just tested
    // `cancelled` is really asleep and gets the wake-up.
    request->cancelled = true;
    std::lock_guard lock(request->mutex);
    request->changed.notify_all();
  }

 private:
  std::mutex mutex_;
  std::uint64_t next_ = 1;                                        // guarded by mutex_
  std::map<std::uint64_t, std::shared_ptr<PageRequest>> requests_;  // guarded by mutex_
};

HttpPlugin::HttpPlugin() : requests_(std::make_shared<HttpRequests>()) {}
HttpPlugin::~HttpPlugin() = default;

namespace {

// The thread is detached and its closures share ownership of the request, which therefore lives
// until the transfer ends even after drop has removed it.
void start_transfer(const std::shared_ptr<PageRequest>& request) {
  std::thread([request] {
    TransferCallbacks cb;
    cb.cancelled = [request] { return request->cancelled.load(); };
    cb.on_head = [request](const ResponseHead& head) {
      std::lock_guard lock(request->mutex);
      request->head = head;
      request->changed.notify_all();
    };
    cb.on_chunk = [request](std::string_view chunk) {
      std::unique_lock lock(request->mutex);
      // Blocking here stops libcurl from reading on, which slows the sender. The limit is tested
      // before the piece is added, so the queue can pass it by one piece. A cancel also wakes the
      // wait, so the thread does not hang on a reader that has gone.
      request->changed.wait(lock, [&] { return request->queued < kMaxQueuedBytes || request->cancelled; });
      if (request->cancelled) return false;
      request->chunks.emplace_back(chunk);
      request->queued += chunk.size();
      request->changed.notify_all();
      return true;
    };
    auto error = run_transfer(request->spec, cb);
    std::lock_guard lock(request->mutex);
    // Set after the last piece is queued, so a reader that finds `finished` with no chunks left
    // has seen the whole body.
    request->finished = true;
    request->error = std::move(error);
    request->changed.notify_all();
  }).detach();
}

}  // namespace

PluginCommands HttpPlugin::commands(ScopeLookup scopes) {
  // The handlers hold the table themselves, so they do not depend on the HttpPlugin object staying
  // alive.
  auto table = requests_;
  PluginCommands out;
  out.emplace_back("fetch", [table, scopes](const Json& args, const CommandCaller& caller) {
    const Json& config = member(args, "clientConfig");
    auto request = std::make_shared<PageRequest>();
    request->window = caller.window_label;
    request->spec.url = required_string(config, "url");
    request->spec.method = optional_string(config, "method").value_or("GET");
    std::transform(request->spec.method.begin(), request->spec.method.end(), request->spec.method.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    // The text is already upper case here, so "post" passes as POST, while an empty method or one
    // with a space or digit is refused.
    if (request->spec.method.empty() ||
        request->spec.method.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ-") != std::string::npos)
      return CommandResult::error("invalid method: " + request->spec.method);
    const Json& headers = member(config, "headers");
    if (headers.is_array()) {
      for (const auto& pair : headers) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
          return CommandResult::error("argument `headers` must be a list of name and value pairs");
        request->spec.headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
      }
    }
    if (auto data = optional_string(config, "data")) {
      auto bytes = from_base64(*data);
      if (!bytes) return CommandResult::error("argument `data` must be base64 text");
      request->spec.body = std::move(*bytes);
    }
    const Json& timeout = member(config, "connectTimeout");
    // A negative, fractional or missing number is ignored. Zero is stored but leaves libcurl's own
    // connect timeout in force.
    if (timeout.is_number_unsigned()) request->spec.connect_timeout_ms = timeout.get<long>();
    const Json& max_redirections = member(config, "maxRedirections");
    if (max_redirections.is_number_unsigned()) request->spec.max_redirects = max_redirections.get<int>();
    // The first address and every redirect pass the allow-list of this call.
    auto checks = scopes("plugin:http|fetch", caller);
    request->spec.allow = checks.fetch_url;
    // Checking here as well lets fetch itself report the refusal, before an id is given out or a
    // thread started.
    if (auto refused = checks.fetch_url(request->spec.url)) return CommandResult::error(*refused);
    return CommandResult::ok(table->add(request));
  });
  out.emplace_back("fetch_send", [table](const Json& args, const CommandCaller& caller) {
    auto rid = required_id(args, "rid");
    auto request = table->find(rid, caller);
    if (!request) return CommandResult::error("request not found: " + std::to_string(rid));
    std::unique_lock lock(request->mutex);
    // Test and mark happen under one lock, so two sends for the same id cannot start two
    // transfers.
    if (request->started) return CommandResult::error("request already sent: " + std::to_string(rid));
    request->started = true;
    lock.unlock();
    start_transfer(request);
    lock.lock();
    // The mutex is free during the wait, so on_head can store its result. A head that has arrived
    // is answered even if the transfer has already ended, since any error is left for
    // fetch_read_body.
    request->changed.wait(lock, [&] { return request->head || request->finished || request->cancelled; });
    if (request->head) return CommandResult::ok(head_json(*request->head, rid));
    // No error text is stored yet if a cancel ended the wait before the thread finished.
    std::string error = request->error.value_or("request cancelled");
    lock.unlock();
    table->drop(rid);
    return CommandResult::error(error);
  });
  out.emplace_back("fetch_read_body", [table](const Json& args, const CommandCaller& caller) {
    auto rid = required_id(args, "rid");
    auto request = table->find(rid, caller);
    if (!request) return CommandResult::error("request not found: " + std::to_string(rid));
    std::unique_lock lock(request->mutex);
    if (!request->head) return CommandResult::error("request not sent: " + std::to_string(rid));
    // Queued pieces are handed out before an end or an error is looked at, so data that arrived
    // before a failure still reaches the page.
    request->changed.wait(lock, [&] { return !request->chunks.empty() || request->finished || request->cancelled; });
    if (!request->chunks.empty()) {
      std::string data;
      // Whole pieces are taken until the answer holds at least 1048576 bytes or the queue is
      // empty, so 64 pieces of 16384 bytes fill one answer exactly.
      while (!request->chunks.empty() && data.size() < kMaxChunkBytes) {
        data += request->chunks.front();
        request->queued -= request->chunks.front().size();
        request->chunks.pop_front();
      }
      // Wakes a transfer waiting in on_chunk for room in the queue.
      request->changed.notify_all();
      return CommandResult::ok({{"data", to_base64(data)}, {"done", false}});
    }
    auto error = request->cancelled ? std::optional<std::string>("request cancelled") : request->error;
    lock.unlock();
    // The lock is given up first because drop takes the same mutex. Once the end is reported the
    // id is gone, and a further read answers "request not found".
    table->drop(rid);
    if (error) return CommandResult::error(*error);
    return CommandResult::ok({{"data", ""}, {"done", true}});
  });
  // Succeeds for an unknown or finished id as well, so a cancel that crosses the end of the body
  // is no error.
  auto cancel = [table](const Json& args, const CommandCaller& caller) {
    auto rid = required_id(args, "rid");
    if (table->find(rid, caller)) table->drop(rid);
    return CommandResult::ok();
  };
  out.emplace_back("fetch_cancel", cancel);
  out.emplace_back("fetch_cancel_body", cancel);
  return out;
}

std::variant<SimpleResponse, std::string> http_get(const std::string& url, const UrlCheck& allow, const ChunkSink& sink) {
  TransferSpec spec;
  spec.url = url;
  spec.allow = allow;
  SimpleResponse response;
  // Set by on_head, which comes before the first piece, so the sink can measure progress against
  // it when the length is known.
  std::optional<std::uint64_t> total;
  TransferCallbacks cb;
  cb.on_head = [&](const ResponseHead& head) {
    response.status = head.status;
    total = head.content_length;
  };
  cb.on_chunk = [&](std::string_view chunk) {
    if (sink) return sink(chunk, total);
    response.body.append(chunk);
    return true;
  };
  if (auto error = run_transfer(spec, cb)) return *error;
  return response;
}

}  // namespace tarnel::framework::plugins
