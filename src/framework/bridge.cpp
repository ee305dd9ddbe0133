#include "src/framework/bridge.hpp"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>

namespace tarnel::framework {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Above this many bytes a message goes straight to the general reader.
constexpr std::size_t kCompactCallLimit = 64 * 1024;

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
  // A long message's time goes to its arguments, which both readers build
  // alike; the compact reader would only scan them once more.
  if (message.size() <= kCompactCallLimit) {
    if (auto call = read_compact_page_call(message)) return call;
  }
  return read_any_page_call(message);
}

std::optional<PageCall> read_compact_page_call(std::string_view m) {
  // Every piece taken here is JSON that the general reader takes the same way,
  // and JSON reads one way only: so a text read here is a call that the
  // general reader reads alike. Anything else is left to it.
  enum Member : unsigned { id = 1, cmd = 2, args = 4, bytes = 8, key = 16 };
  const std::size_t n = m.size();
  std::size_t i = 0;
  const auto at = [&](char c) { return i < n && m[i] == c; };
  const auto word = [&](std::string_view w) {
    if (m.substr(i, w.size()) != w) return false;
    i += w.size();
    return true;
  };
  // A string of printable ASCII without escapes.
  const auto plain_string = [&](std::string& out) {
    if (!at('"')) return false;
    const std::size_t start = ++i;
    while (i < n && m[i] != '"') {
      const auto c = static_cast<unsigned char>(m[i]);
      if (c < 0x20 || c > 0x7e || c == '\\') return false;
      ++i;
    }
    if (i == n) return false;
    out.assign(m.substr(start, i - start));
    ++i;
    return true;
  };
  // An object or an array, read by the general reader once its end is found.
  const auto structure = [&](Json& out) {
    if (word("{}")) {
      out = Json::object();
      return true;
    }
    if (!at('{') && !at('[')) return false;
    const std::size_t start = i;
    std::size_t depth = 0;
    do {
      const char c = m[i];
      if (c == '"') {
        for (++i; i < n && m[i] != '"'; ++i) {
          if (m[i] == '\\') ++i;
        }
        if (i >= n) return false;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        --depth;
      }
      ++i;
    } while (depth > 0 && i < n);
    if (depth > 0) return false;
    out = Json::parse(m.substr(start, i - start), nullptr, false);
    return !out.is_discarded();
  };

  PageCall call;
  unsigned seen = 0;
  if (!word("{\"")) return std::nullopt;
  for (;;) {
    const std::size_t start = i;
    while (i < n && m[i] >= 'a' && m[i] <= 'z') ++i;
    const std::string_view name = m.substr(start, i - start);
    if (!word("\":")) return std::nullopt;
    const Member member = name == "id"      ? id
                          : name == "cmd"   ? cmd
                          : name == "args"  ? args
                          : name == "bytes" ? bytes
                          : name == "key"   ? key
                                            : Member{};
    if (member == Member{} || (seen & member)) return std::nullopt;
    seen |= member;
    bool read = false;
    switch (member) {
      case id: {
        // Up to 15 digits, no leading zero: always a whole unsigned number.
        const std::size_t first = i;
        std::uint64_t number = 0;
        while (i < n && m[i] >= '0' && m[i] <= '9' && i - first < 15) number = number * 10 + (m[i++] - '0');
        read = i > first && (m[first] != '0' || i == first + 1);
        call.id = number;
        break;
      }
      case cmd: read = plain_string(call.command); break;
      case key: read = plain_string(call.key); break;
      case bytes:
        call.bytes = word("true");
        read = call.bytes || word("false");
        break;
      case args: read = structure(call.args); break;
    }
    if (!read) return std::nullopt;
    if (word(",\"")) continue;
    if (!word("}") || i != n) return std::nullopt;
    break;
  }
  if (!(seen & cmd)) return std::nullopt;
  if (!(seen & args)) call.args = Json::object();
  return call;
}

std::optional<PageCall> read_any_page_call(std::string_view message) {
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

std::string encode_reply(CommandResult result, const Json& id) {
  // Written member by member: a large value is dumped once, and one the
  // command answered as text is taken as it is. A whole-number id and
  // an error text of plain printable ASCII are their own JSON form, so they
  // skip the serializer (they are most answers' only parts).
  const auto dump = [](const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); };
  std::string id_text;
  if (id.is_number_integer()) {
    char digits[24];
    auto end = id.is_number_unsigned() ? std::to_chars(digits, digits + sizeof digits, id.get<std::uint64_t>()).ptr
                                       : std::to_chars(digits, digits + sizeof digits, id.get<std::int64_t>()).ptr;
    id_text.assign(digits, end);
  } else if (!id.is_null()) {
    id_text = dump(id);
  }
  if (result.is_ok() && result.json_text()) {
    // The members before the answer go in front of it, in its buffer when it has the room.
    std::string reply = result.take_json_text();
    std::string head = "{";
    if (!id.is_null()) head.append("\"id\":").append(id_text).append(",");
    reply.insert(0, head.append("\"ok\":true,\"value\":"));
    reply += '}';
    return reply;
  }
  std::string value;
  std::string_view member = "\"ok\":true,\"value\":";
  if (result.is_ok()) {
    value = dump(result.value());
  } else {
    member = "\"ok\":false,\"error\":";
    const std::string& text = result.error_text();
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
      const auto u = static_cast<unsigned char>(c);
      return u >= 0x20 && u <= 0x7e && c != '"' && c != '\\';
    });
    value = plain ? '"' + text + '"' : dump(Json(text));
  }
  std::string out;
  out.reserve(id_text.size() + member.size() + value.size() + 8);
  out += '{';
  if (!id.is_null()) out.append("\"id\":").append(id_text).append(",");
  return out.append(member).append(value).append("}");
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
