#pragma once
// Reading a command's arguments by key, with the argument-error texts the page
// relies on: "invalid args `KEY` for command `NAME`: REASON".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/framework/command.hpp"

namespace tarnel::command_args {

using framework::Json;

// A value read from the arguments, or the complete argument-error text.
template <class T>
struct Arg {
  std::optional<T> value;
  std::string error;

  explicit operator bool() const { return value.has_value(); }
  const T& operator*() const { return *value; }
};

Arg<std::string> read_string(std::string_view command, const Json& args, std::string_view key);
Arg<bool> read_bool(std::string_view command, const Json& args, std::string_view key);
Arg<std::vector<std::string>> read_string_list(std::string_view command, const Json& args, std::string_view key);
// Absent or null gives no value and no error.
Arg<std::optional<std::string>> read_optional_string(std::string_view command, const Json& args,
                                                      std::string_view key);
Arg<std::uint16_t> read_u16(std::string_view command, const Json& args, std::string_view key);
Arg<std::uint32_t> read_u32(std::string_view command, const Json& args, std::string_view key);
Arg<std::uint64_t> read_u64(std::string_view command, const Json& args, std::string_view key);

}  // namespace tarnel::command_args
