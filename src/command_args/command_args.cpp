/*
 * Turns one entry of a command's JSON arguments into a typed value, or into a finished error text
 * for the page. Each reader looks the key up with find, tests the JSON kind before converting, and
 * returns through failure with a reason built by missing_key, wrong_type or out_of_range. The
 * three unsigned readers share read_unsigned and differ in type name and limit. Nothing is kept
 * between calls.
 */
#include "src/command_args/command_args.hpp"

#include <charconv>
#include <cstdio>

namespace tarnel::command_args {

namespace {

std::string argument_error(std::string_view command, std::string_view key, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

std::string missing_key(std::string_view command, std::string_view key) {
  std::string reason = "command ";
  reason.append(command).append(" missing required key ").append(key);
  return argument_error(command, key, reason);
}

// A float as the page's JSON reader writes it: shortest round-trip digits,
// never an exponent, always with a decimal point.
std::string float_text(double value) {
  // The largest double has 309 digits before the point and the smallest ones need about 324 after
  // it, so 400 characters hold either in fixed form.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text = ec == std::errc() ? std::string(buffer, end) : std::to_string(value);
  // Shortest digits drop the fraction of whole values: 3.0 comes back as "3" and leaves as "3.0".
  // Infinity and NaN stay as they are.
  if (text.find('.') == std::string::npos && text.find("inf") == std::string::npos &&
      text.find("nan") == std::string::npos) {
    text += ".0";
  }
  return text;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char escape[12];
          std::snprintf(escape, sizeof escape, "\\u{%x}", c);
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// How the reason names the value that was sent.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    // Kept apart from the signed case so that numbers above the int64 maximum print with their
    // real value.
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + float_text(value.get<double>()) + "`";
    case Json::value_t::string: return "string " + quoted(value.get<std::string>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "bytes";
  }
}

std::string wrong_type(std::string_view command, std::string_view key, const Json& value,
                       std::string_view expected) {
  std::string reason = "invalid type: " + describe(value) + ", expected ";
  reason.append(expected);
  return argument_error(command, key, reason);
}

std::string out_of_range(std::string_view command, std::string_view key, const Json& value,
                         std::string_view expected) {
  std::string reason = "invalid value: " + describe(value) + ", expected ";
  reason.append(expected);
  return argument_error(command, key, reason);
}

// Arguments that are not an object count as lacking the key, so the readers report both cases
// alike. The pointer refers into args and is valid while args is unchanged.
const Json* find(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(std::string(key));
  return it == args.end() ? nullptr : &*it;
}

// T cannot be deduced from the text, so callers name it.
template <class T>
Arg<T> failure(std::string error) {
  return Arg<T>{std::nullopt, std::move(error)};
}

// With the u16 limit of 65535, 70000 and -1 both give "invalid value", while 3.0 is stored as a
// float and gives "invalid type".
template <class T>
Arg<T> read_unsigned(std::string_view command, const Json& args, std::string_view key, std::string_view type_name,
                     std::uint64_t max) {
  const Json* value = find(args, key);
  if (value == nullptr) return failure<T>(missing_key(command, key));
  // A whole number of either sign is the right kind; outside the range it is the wrong value.
  if (!value->is_number_integer()) return failure<T>(wrong_type(command, key, *value, type_name));
  // The unsigned test comes first because a stored value above the int64 maximum would read as
  // negative through get<std::int64_t>, and be refused wrongly.
  if (value->is_number_unsigned() || value->get<std::int64_t>() >= 0) {
    auto number = value->get<std::uint64_t>();
    if (number <= max) return Arg<T>{static_cast<T>(number), {}};
  }
  return failure<T>(out_of_range(command, key, *value, type_name));
}

}  // namespace

Arg<std::string> read_string(std::string_view command, const Json& args, std::string_view key) {
  const Json* value = find(args, key);
  if (value == nullptr) return failure<std::string>(missing_key(command, key));
  if (!value->is_string()) return failure<std::string>(wrong_type(command, key, *value, "a string"));
  return Arg<std::string>{value->get<std::string>(), {}};
}

Arg<bool> read_bool(std::string_view command, const Json& args, std::string_view key) {
  const Json* value = find(args, key);
  if (value == nullptr) return failure<bool>(missing_key(command, key));
  if (!value->is_boolean()) return failure<bool>(wrong_type(command, key, *value, "a boolean"));
  return Arg<bool>{value->get<bool>(), {}};
}

// The first element that is not a string fails the whole list, and the error describes that
// element under the list's key. An empty array is a valid, empty list.
Arg<std::vector<std::string>> read_string_list(std::string_view command, const Json& args, std::string_view key) {
  using List = std::vector<std::string>;
  const Json* value = find(args, key);
  if (value == nullptr) return failure<List>(missing_key(command, key));
  if (!value->is_array()) return failure<List>(wrong_type(command, key, *value, "a sequence"));
  List list;
  list.reserve(value->size());
  for (const Json& element : *value) {
    if (!element.is_string()) return failure<List>(wrong_type(command, key, element, "a string"));
    list.push_back(element.get<std::string>());
  }
  return Arg<List>{std::move(list), {}};
}

Arg<std::optional<std::string>> read_optional_string(std::string_view command, const Json& args,
                                                      std::string_view key) {
  using Optional = std::optional<std::string>;
  const Json* value = find(args, key);
  // The outer optional is filled and the inner one empty, so the Arg still tests as true and
  // callers do not take absence for an error.
  if (value == nullptr || value->is_null()) return Arg<Optional>{Optional{}, {}};
  if (!value->is_string()) return failure<Optional>(wrong_type(command, key, *value, "a string"));
  return Arg<Optional>{Optional{value->get<std::string>()}, {}};
}

Arg<std::uint16_t> read_u16(std::string_view command, const Json& args, std::string_view key) {
  return read_unsigned<std::uint16_t>(command, args, key, "u16", UINT16_MAX);
}

Arg<std::uint32_t> read_u32(std::string_view command, const Json& args, std::string_view key) {
  return read_unsigned<std::uint32_t>(command, args, key, "u32", UINT32_MAX);
}

Arg<std::uint64_t> read_u64(std::string_view command, const Json& args, std::string_view key) {
  // The limit is the type's full range, so among whole numbers just the negative ones are out of
  // range here.
  return read_unsigned<std::uint64_t>(command, args, key, "u64", UINT64_MAX);
}

}  // namespace tarnel::command_args
