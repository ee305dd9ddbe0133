#pragma once
// The page side of the command bridge and the rules at its door: the script
// that defines `window.__TARNEL__` in the application's own pages, the form of
// a call and of its answer, the form of an event, which pages may call at all
// and where a page may navigate.
//
// Data crosses only as JSON text handed over as a value (a message, a reply, a
// function argument); no JSON is ever pasted into script text.
#include <optional>
#include <string>
#include <string_view>

#include "src/framework/command.hpp"
#include "src/platform/platform.hpp"

namespace tarnel::framework {

inline constexpr std::string_view kAppOrigin = "tarnel://localhost";
// The page posts its calls to the message handler "tarnel" and each answer comes
// back as one JSON text in the reply to its message; events come as one JSON
// text handed to window.__TARNEL_DELIVER__.
// Whether a page address belongs to the application's own origin.
bool is_app_page(std::string_view uri);

// Labels are placed in the page script as a string literal, so only these
// characters are accepted for a window label: ASCII letters, digits, "-", "_".
bool is_safe_window_label(std::string_view label);

// A fresh key for one run of the application: 32 random bytes as hex. Only
// the bridge script of a top frame holds it, and it travels with every call;
// a message without it came from somewhere else (a sub-frame, even one that
// shows the application's own address) and reaches no command.
std::string make_bridge_key();

// The bridge script of a window; it runs before the page's scripts.
std::string bridge_script(const std::string& window_label, const std::string& key);

struct PageCall {
  std::string command;
  Json args;           // the payload; an object for every well-formed call
  bool bytes = false;  // the page passed raw bytes instead of a JSON object
  Json id;             // the page's number for the call, echoed in its answer
  std::string key;     // the bridge key the caller sent; empty when none
};
// Reads one message of the page; nothing when it is not a well-formed call.
std::optional<PageCall> parse_page_call(std::string_view message);
// The two readers behind it. The compact one reads only the form that the
// bridge script itself sends (no spaces, plain ASCII names and texts, a
// non-negative integer id) without building the whole message as a JSON
// value, and answers nothing for any other text; the general one reads any
// JSON form and decides on everything the compact one passes over. Both must
// give the same call for every text the compact one reads.
std::optional<PageCall> read_compact_page_call(std::string_view message);
std::optional<PageCall> read_any_page_call(std::string_view message);

// Whether a call carries the run's bridge key, compared in constant time.
bool has_bridge_key(const PageCall& call, const std::string& key);

// The answer to a call; a call's number other than null is carried as "id".
// An answer given as text becomes the reply in its own buffer, which holds it
// without a copy when it left kReplyRoom.
std::string encode_reply(CommandResult result, const Json& id = nullptr);
std::string encode_event(const std::string& event, const Json& payload);

// Letters, digits, "-", "/", ":" and "_"; not empty.
bool is_valid_event_name(std::string_view name);
inline constexpr std::string_view kInvalidEventName =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// Pages stay on the application's own origin; a web address that the user
// clicked or asked for opens in the system browser, and one that a page loads
// by itself (a frame, a redirect, a script) opens nothing.
platform::Navigation navigation_decision(std::string_view uri, bool new_window, bool user_action);

}  // namespace tarnel::framework
