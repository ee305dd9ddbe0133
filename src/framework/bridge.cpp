#include "src/framework/bridge.hpp"

#include <sodium.h>

#include <cstdlib>

namespace tarnel::framework {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

constexpr std::string_view kScriptHead = R"JS((() => {
  if (window.__TARNEL__ || location.protocol !== "tarnel:") return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tarnel;
  if (!handler) return;
  const key = ")JS";

constexpr std::string_view kScriptMiddle = R"JS(";
  const listeners = new Map();
  let lastId = 0;
  // The host answers in the reply to the call's message: a JSON text.
  const call = (command, args) =>
    new Promise((resolve, reject) => {
      const bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
      const payload = bytes
        ? Array.from(new Uint8Array(args instanceof ArrayBuffer ? args : args.buffer, args.byteOffset || 0, args.byteLength))
        : args === undefined ? {} : args;
      let sent;
      try {
        sent = handler.postMessage(JSON.stringify({ id: ++lastId, cmd: String(command), args: payload, bytes, key }));
      } catch (error) {
        reject(String(error));
        return;
      }
      sent.then((text) => {
        const answer = JSON.parse(text);
        if (answer.ok) resolve(answer.value);
        else reject(answer.error);
      }, (error) => reject(String(error)));
    });
  Object.defineProperty(window, "__TARNEL_DELIVER__", {
    value: (text) => {
      const { event, payload } = JSON.parse(text);
      const set = listeners.get(event);
      if (!set) return;
      for (const listener of [...set]) {
        try {
          listener(payload);
        } catch (error) {
          console.error(error);
        }
      }
    },
  });
  Object.defineProperty(window, "__TARNEL__", {
    enumerable: true,
    value: Object.freeze({
      label: ")JS";

constexpr std::string_view kScriptTail = R"JS(",
      invoke: (command, args) => call(command, args),
      listen(event, listener) {
        let set = listeners.get(event);
        if (!set) listeners.set(event, (set = new Set()));
        // The host learns which events this page hears: a close request waits for its listener.
        if (set.size === 0) call("plugin:event|listen", { event }).catch(() => {});
        set.add(listener);
        return () => {
          if (set.delete(listener) && set.size === 0) call("plugin:event|unlisten", { event }).catch(() => {});
        };
      },
      emitTo: (label, event, payload) =>
        call("plugin:event|emit_to", { target: label, event, payload: payload === undefined ? null : payload }).then(() => undefined),
      emit: (event, payload) =>
        call("plugin:event|emit", { event, payload: payload === undefined ? null : payload }).then(() => undefined),
    }),
  });
})();
)JS";

}  // namespace

bool is_app_page(std::string_view uri) {
  if (!starts_with(uri, kAppOrigin)) return false;
  std::string_view rest = uri.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool is_safe_window_label(std::string_view label) {
  if (label.empty()) return false;
  for (char c : label) {
    if (!is_ascii_alnum(c) && c != '-' && c != '_') return false;
  }
  return true;
}

std::string make_bridge_key() {
  if (sodium_init() < 0) std::abort();  // no source of randomness: nothing can be kept safe
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

std::string bridge_script(const std::string& window_label, const std::string& key) {
  // The label is checked by is_safe_window_label before any window exists and
  // the key is hex, so neither can end its string literal.
  std::string script(kScriptHead);
  script += key;
  script += kScriptMiddle;
  script += window_label;
  script += kScriptTail;
  return script;
}

std::optional<PageCall> parse_page_call(std::string_view message) {
  Json parsed = Json::parse(message, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  auto cmd = parsed.find("cmd");
  if (cmd == parsed.end() || !cmd->is_string()) return std::nullopt;
  PageCall call;
  call.command = cmd->get<std::string>();
  auto args = parsed.find("args");
  call.args = args == parsed.end() ? Json::object() : std::move(*args);
  auto id = parsed.find("id");
  if (id != parsed.end()) call.id = *id;
  auto bytes = parsed.find("bytes");
  call.bytes = bytes != parsed.end() && bytes->is_boolean() && bytes->get<bool>();
  auto key = parsed.find("key");
  if (key != parsed.end() && key->is_string()) call.key = key->get<std::string>();
  return call;
}

bool has_bridge_key(const PageCall& call, const std::string& key) {
  return !key.empty() && call.key.size() == key.size() && sodium_memcmp(call.key.data(), key.data(), key.size()) == 0;
}

std::string encode_reply(const CommandResult& result, const Json& id) {
  // Written member by member: a large value is dumped once, and one the
  // command answered as text is copied once, as it is.
  const auto dump = [](const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); };
  const std::string head = id.is_null() ? "{" : "{\"id\":" + dump(id) + ",";
  const auto reply = [&head](std::string_view member, std::string_view value) {
    std::string out;
    out.reserve(head.size() + member.size() + value.size() + 1);
    return out.append(head).append(member).append(value).append("}");
  };
  if (result.is_ok() && result.json_text()) return reply("\"ok\":true,\"value\":", *result.json_text());
  if (result.is_ok()) return reply("\"ok\":true,\"value\":", dump(result.value()));
  return reply("\"ok\":false,\"error\":", dump(Json(result.error_text())));
}

std::string encode_event(const std::string& event, const Json& payload) {
  return Json{{"event", event}, {"payload", payload}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!is_ascii_alnum(c) && c != '-' && c != '/' && c != ':' && c != '_') return false;
  }
  return true;
}

platform::Navigation navigation_decision(std::string_view uri, bool new_window, bool user_action) {
  if (starts_with(uri, "http://") || starts_with(uri, "https://")) {
    return user_action ? platform::Navigation::open_externally : platform::Navigation::refuse;
  }
  if (new_window) return platform::Navigation::refuse;
  if (is_app_page(uri)) return platform::Navigation::allow;
  // Frames that the application's own pages make for themselves.
  if (uri == "about:blank" || uri == "about:srcdoc") return platform::Navigation::allow;
  return platform::Navigation::refuse;
}

}  // namespace tarnel::framework
