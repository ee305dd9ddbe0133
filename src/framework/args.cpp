#include "src/framework/args.hpp"

#include <limits>

namespace tarnel::framework {

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: break;
  }
  return "unknown value";
}

ArgReader::ArgReader(const Json& payload, const CommandCaller& caller, std::string command)
    : payload_(payload), bytes_(caller.bytes_payload), command_(std::move(command)) {}

void ArgReader::fail(std::string_view key, const std::string& reason) const {
  throw ArgumentError("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + reason);
}

const Json* ArgReader::optional(std::string_view key) const {
  if (bytes_) {
    fail(key, "command " + command_ + " expected a value for key " + std::string(key) +
                  " but the IPC call used a bytes payload");
  }
  if (!payload_.is_object()) return nullptr;
  auto found = payload_.find(key);
  return found == payload_.end() ? nullptr : &*found;
}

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
    if (!item.is_string()) fail(key, "invalid type: " + describe_json_value(item) + ", expected a string");
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::uint64_t ArgReader::unsigned_value(std::string_view key, const Json& value, std::uint64_t max,
                                        std::string_view expected) const {
  // A parsed number is stored signed only when negative, but one built in code
  // (Json(0)) is signed whatever its sign.
  if (value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
    std::uint64_t n = value.get<std::uint64_t>();
    if (n > max) fail(key, "invalid value: " + describe_json_value(value) + ", expected " + std::string(expected));
    return n;
  }
  if (value.is_number_integer()) {
    fail(key, "invalid value: " + describe_json_value(value) + ", expected " + std::string(expected));
  }
  fail(key, "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected));
}

std::uint16_t ArgReader::u16(std::string_view key) const {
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
  return unsigned_value(key, required(key), std::numeric_limits<std::uint64_t>::max(), "u64");
}

bool ArgReader::boolean(std::string_view key) const {
  const Json& value = required(key);
  if (!value.is_boolean()) fail(key, "invalid type: " + describe_json_value(value) + ", expected a boolean");
  return value.get<bool>();
}

std::string ArgReader::one_of(std::string_view key, std::initializer_list<std::string_view> variants) const {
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
    if (text == v) return text;
  }
  fail(key, "invalid value: " + describe_json_value(value) + ", expected " + expected);
}

}  // namespace tarnel::framework
