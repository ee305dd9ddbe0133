#pragma once
// Reading a command's JSON arguments: a missing or mistyped argument is a
// clear error text for the page, never an exception.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/framework/command.hpp"
#include "src/framework/command_authority.hpp"

namespace tarnel::framework::plugins {

// The commands of one plug-in, by their own names (without "plugin:<name>|").
using PluginCommands = std::vector<std::pair<std::string, CommandHandler>>;

// What the scopes of one permitted call admit. Each check answers nothing when
// the target is admitted, else the refusal text for the page.
struct CallChecks {
  std::function<std::optional<std::string>(const std::string& path)> path;
  std::function<std::optional<std::string>(const std::string& url)> fetch_url;
  std::function<bool(const std::string& url)> link;
};

// The checks of a call: its command key ("plugin:fs|read_file") and the caller
// select the scopes in the command authority.
using ScopeLookup = std::function<CallChecks(const std::string& command_key, const CommandCaller& caller)>;

// The checks of the command authority's scopes for each call. The folders
// stand for the path variables of the scopes ("$APPDATA", "$DOWNLOAD", ...).
ScopeLookup authority_scopes(std::function<const CommandAuthority&()> authority, ScopeFolders folders);

class ArgError {
 public:
  explicit ArgError(std::string text) : text_(std::move(text)) {}
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

inline std::string required_string(const Json& args, const char* name) {
  auto it = args.is_object() ? args.find(name) : args.end();
  if (!args.is_object() || it == args.end() || !it->is_string())
    throw ArgError(std::string("missing text argument `") + name + "`");
  return it->get<std::string>();
}

inline std::optional<std::string> optional_string(const Json& args, const char* name) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw ArgError(std::string("argument `") + name + "` must be a text");
  return it->get<std::string>();
}

inline bool flag(const Json& object, const char* name, bool fallback = false) {
  if (!object.is_object()) return fallback;
  auto it = object.find(name);
  if (it == object.end() || !it->is_boolean()) return fallback;
  return it->get<bool>();
}

inline const Json& member(const Json& object, const char* name) {
  static const Json null_value;
  if (!object.is_object()) return null_value;
  auto it = object.find(name);
  return it == object.end() ? null_value : *it;
}

inline std::uint64_t required_id(const Json& args, const char* name) {
  const Json& v = member(args, name);
  if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<std::int64_t>() >= 0))
    throw ArgError(std::string("missing resource id argument `") + name + "`");
  return v.get<std::uint64_t>();
}

// Wraps a handler so that argument errors become error results.
template <typename F>
CommandHandler guarded(F f) {
  return [f = std::move(f)](const Json& args, const CommandCaller& caller) -> CommandResult {
    try {
      return f(args, caller);
    } catch (const ArgError& e) {
      return CommandResult::error(e.text());
    }
  };
}

}  // namespace tarnel::framework::plugins
