#pragma once
// What crosses the bridge: a command takes one JSON object of arguments and
// answers one JSON value or one error text. Nothing else crosses.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace tarnel::framework {

using Json = nlohmann::json;

// The room a command leaves at the end of a large answer given as text: the
// bridge then puts the reply's own members around it in the same buffer
// instead of copying the answer into a new one.
inline constexpr std::size_t kReplyRoom = 64;

class CommandResult {
 public:
  static CommandResult ok(Json value = nullptr) { return CommandResult(std::move(value), {}, true); }
  static CommandResult error(std::string text) { return CommandResult(nullptr, std::move(text), false); }
  // An answer that is JSON text already, checked by the command: it goes into
  // the reply as it is, never built as a value on the way.
  static CommandResult ok_json_text(std::string text) {
    CommandResult result(nullptr, {}, true);
    result.text_ = std::move(text);
    return result;
  }

  bool is_ok() const { return ok_; }
  // An answer given as text is parsed on the first ask.
  const Json& value() const {
    if (text_ && value_.is_null()) value_ = Json::parse(*text_);
    return value_;
  }
  const std::optional<std::string>& json_text() const { return text_; }
  // The text answer itself, moved out; the result keeps none.
  std::string take_json_text() {
    std::string text = text_ ? std::move(*text_) : std::string();
    text_.reset();
    return text;
  }
  const std::string& error_text() const { return error_; }

 private:
  CommandResult(Json value, std::string error, bool ok) : value_(std::move(value)), error_(std::move(error)), ok_(ok) {}
  mutable Json value_;
  std::optional<std::string> text_;
  std::string error_;
  bool ok_;
};

// Who is calling: the label of the window whose page made the call.
struct CommandCaller {
  std::string window_label;
  // The page passed raw bytes instead of a JSON object (the args are then an
  // array of byte values); argument readers refuse such a call.
  bool bytes_payload = false;
};

using CommandHandler = std::function<CommandResult(const Json& args, const CommandCaller& caller)>;

}  // namespace tarnel::framework
