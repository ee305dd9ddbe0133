/*
 * Turns the JSON arguments of a command into typed C++ values, and bad input into an error text.
 * The `ArgReader` methods fetch a key through `optional` or `required`, check its type and report
 * a mismatch through `fail`, which throws an `ArgumentError` naming key and command. The free
 * functions at the end read plain JSON objects without knowing the command; some throw, while
 * `flag` and `member` fall back to a default. A handler wrapped by `guarded` may let these
 * exceptions escape, as the wrapper makes them error results.
 */
#include "src/framework/args.hpp"

#include <exception>
#include <limits>

namespace tarnel::framework {

// Gives the middle part of messages such as "invalid type: integer `-3`, expected a string".
// Scalars show their value, while arrays and objects show only their kind, which keeps the text
// short.
std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    // By default `dump` throws on invalid UTF-8. Replacing the bad bytes lets the error message be
    // built anyway; the quotes around the text come from `dump` too.
    case Json::value_t::string: return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: break;
  }
  return "unknown value";
}

// The returned handler owns its copies of the name and the handler, so it can outlive this call.
CommandHandler guarded(std::string name, CommandHandler handler) {
  return [name = std::move(name), handler = std::move(handler)](const Json& args,
                                                                const CommandCaller& caller) -> CommandResult {
    try {
      return handler(args, caller);
    } catch (const ArgumentError& e) {
      // Handlers are tried in order, so this one stands ahead of the broader `std::exception`. Its
      // text goes out unchanged, while other errors get the command's name in front.
      return CommandResult::error(e.what());
    } catch (const std::exception& e) {
      return CommandResult::error("command " + name + " failed: " + e.what());
    } catch (...) {
      return CommandResult::error("command " + name + " failed");
    }
  };
}

ArgReader::ArgReader(const Json& payload, const CommandCaller& caller, std::string command)
    : payload_(payload), bytes_(caller.bytes_payload), command_(std::move(command)) {}

void ArgReader::fail(std::string_view key, const std::string& reason) const {
  throw ArgumentError("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + reason);
}

// Null means that the key is absent or the payload is no object. An explicit JSON null is returned
// as a value, so callers that treat it as absent test for it themselves. A bytes payload throws
// even for an optional key.
const Json* ArgReader::optional(std::string_view key) const {
  if (bytes_) {
    fail(key, "command " + command_ + " expected a value for key " + std::string(key) +
                  " but the IPC call used a bytes payload");
  }
  if (!payload_.is_object()) return nullptr;
  auto found = payload_.find(key);
  return found == payload_.end() ? nullptr : &*found;
}

// A JSON null counts as present here and is refused by the caller's type check: `text` then
// reports "invalid type: null, expected a string".
const Json& ArgReader::required(std::string_view key) const {
  const Json* value = optional(key);
  if (!value) fail(key, "command " + command_ + " missing required key " + std::string(key));
  return *value;
}

std::string ArgReader::text(std::string_view key) const {
  const Json& value = required(key);
  if (!value.is_string()) fail(key, "invalid type: " + describe_json_value(value) + ", expected a string");
  return value.get<std::string>();
}

std::optional<std::string> ArgReader::optional_text(std::string_view key) const {
  const Json* value = optional(key);
  // Absent and null both mean no value, but a value of another type is still an error.
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_string()) fail(key, "invalid type: " + describe_json_value(*value) + ", expected a string");
  return value->get<std::string>();
}

std::vector<std::string> ArgReader::texts(std::string_view key) const {
  const Json& value = required(key);
  if (!value.is_array()) fail(key, "invalid type: " + describe_json_value(value) + ", expected a sequence");
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const Json& item : value) {
    // One wrong element refuses the whole list. The message names the list's key and the element's
    // value, not its position.
    if (!item.is_string()) fail(key, "invalid type: " + describe_json_value(item) + ", expected a string");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Shared range check of the integer readers. With a `max` of 65535, 80 is returned, 70000 and -1
// are an "invalid value", and 1.0 or "80" is an "invalid type", since floats are not converted
// even when whole.
std::uint64_t ArgReader::unsigned_value(std::string_view key, const Json& value, std::uint64_t max,
                                        std::string_view expected) const {
  // A parsed number is stored signed only when negative, but one built in code
  // (Json(0)) is signed whatever its sign.
  if (value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
    std::uint64_t n = value.get<std::uint64_t>();
    if (n > max) fail(key, "invalid value: " + describe_json_value(value) + ", expected " + std::string(expected));
    return n;
  }
  // Only negative integers get here: the right type, but out of range.
  if (value.is_number_integer()) {
    fail(key, "invalid value: " + describe_json_value(value) + ", expected " + std::string(expected));
  }
  fail(key, "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected));
}

std::uint16_t ArgReader::u16(std::string_view key) const {
  // The cast loses nothing, because larger values have already thrown.
  return static_cast<std::uint16_t>(unsigned_value(key, required(key), std::numeric_limits<std::uint16_t>::max(), "u16"));
}

std::uint32_t ArgReader::u32(std::string_view key) const {
  return static_cast<std::uint32_t>(unsigned_value(key, required(key), std::numeric_limits<std::uint32_t>::max(), "u32"));
}

std::optional<std::uint32_t> ArgReader::optional_u32(std::string_view key) const {
  const Json* value = optional(key);
  if (!value || value->is_null()) return std::nullopt;
  return static_cast<std::uint32_t>(unsigned_value(key, *value, std::numeric_limits<std::uint32_t>::max(), "u32"));
}

std::uint64_t ArgReader::u64(std::string_view key) const {
  // With the type's own maximum as the limit, only negative numbers and other types are refused.
  return unsigned_value(key, required(key), std::numeric_limits<std::uint64_t>::max(), "u64");
}

bool ArgReader::boolean(std::string_view key) const {
  const Json& value = required(key);
  if (!value.is_boolean()) fail(key, "invalid type: " + describe_json_value(value) + ", expected a boolean");
  return value.get<bool>();
}

std::string ArgReader::one_of(std::string_view key, std::initializer_list<std::string_view> variants) const {
  // Built before the value is looked at because both failures below quote it; variants a and b
  // give "one of `a`, `b`".
  std::string expected = "one of ";
  bool first = true;
  for (auto v : variants) {
    expected += (first ? "`" : ", `") + std::string(v) + "`";
    first = false;
  }
  const Json& value = required(key);
  if (!value.is_string()) fail(key, "invalid type: " + describe_json_value(value) + ", expected " + expected);
  std::string text = value.get<std::string>();
  for (auto v : variants) {
    // The match is exact, so a different letter case is refused.
    if (text == v) return text;
  }
  fail(key, "invalid value: " + describe_json_value(value) + ", expected " + expected);
}

std::string required_string(const Json& args, const char* name) {
  auto it = args.is_object() ? args.find(name) : args.end();
  // An absent key, a null and a wrong type all end in the same message. The tests run left to
  // right, so `it` is dereferenced only when it points at a member.
  if (!args.is_object() || it == args.end() || !it->is_string()) {
    throw ArgumentError(std::string("missing text argument `") + name + "`");
  }
  return it->get<std::string>();
}

std::optional<std::string> optional_string(const Json& args, const char* name) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw ArgumentError(std::string("argument `") + name + "` must be a text");
  return it->get<std::string>();
}

// Never throws for a wrong type: {"x": 1} read with a fallback of true gives true, as if "x" were
// absent.
bool flag(const Json& object, const char* name, bool fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(name);
  if (it == object.end() || !it->is_boolean()) return fallback;
  return it->get<bool>();
}

const Json& member(const Json& object, const char* name) {
  // Static, so the reference returned for a missing member stays valid after the call. Otherwise
  // the result refers into `object`, which must outlive its use.
  static const Json null_value;
  if (!object.is_object()) return null_value;
  auto it = object.find(name);
  return it == object.end() ? null_value : *it;
}

std::uint64_t required_id(const Json& args, const char* name) {
  const Json& v = member(args, name);
  // An absent key arrives as null and fails this test like a text would. Zero passes, also when
  // stored as signed; -1 and 1.0 do not.
  if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<std::int64_t>() >= 0)) {
    throw ArgumentError(std::string("missing resource id argument `") + name + "`");
  }
  return v.get<std::uint64_t>();
}

}  // namespace tarnel::framework
