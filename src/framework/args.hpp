#pragma once
// Reads the arguments of a command from its JSON payload. Every reader throws
// ArgumentError, and the one guard that wraps each command where it is
// registered turns that into the error text the page sees. Extra keys are
// ignored; an optional argument accepts a missing key or null.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "src/framework/command.hpp"

namespace tarnel::framework {

class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The guard of a command, applied where it is registered: an argument error
// answers its text, any other exception "command NAME failed: ...".
CommandHandler guarded(std::string name, CommandHandler handler);

// "null", "boolean `true`", "integer `7`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_json_value(const Json& value);

// The own commands' reader, with the texts "invalid args `KEY` for command
// `NAME`: REASON".
class ArgReader {
 public:
  ArgReader(const Json& payload, const CommandCaller& caller, std::string command);

  // Each throws ArgumentError with the whole text.
  std::string text(std::string_view key) const;
  std::optional<std::string> optional_text(std::string_view key) const;
  std::vector<std::string> texts(std::string_view key) const;
  std::uint16_t u16(std::string_view key) const;
  std::uint32_t u32(std::string_view key) const;
  std::optional<std::uint32_t> optional_u32(std::string_view key) const;
  std::uint64_t u64(std::string_view key) const;
  bool boolean(std::string_view key) const;
  // One of the given texts, e.g. "restore", "cursor", "offset".
  std::string one_of(std::string_view key, std::initializer_list<std::string_view> variants) const;

 private:
  const Json& required(std::string_view key) const;
  const Json* optional(std::string_view key) const;
  std::uint64_t unsigned_value(std::string_view key, const Json& value, std::uint64_t max,
                               std::string_view expected) const;
  [[noreturn]] void fail(std::string_view key, const std::string& reason) const;

  const Json& payload_;
  bool bytes_;
  std::string command_;
};

// The plug-ins' readers, with their own shorter texts.
std::string required_string(const Json& args, const char* name);
std::optional<std::string> optional_string(const Json& args, const char* name);
// A boolean member, else `fallback` (never fails).
bool flag(const Json& object, const char* name, bool fallback = false);
// A member, else null (never fails).
const Json& member(const Json& object, const char* name);
std::uint64_t required_id(const Json& args, const char* name);

}  // namespace tarnel::framework
