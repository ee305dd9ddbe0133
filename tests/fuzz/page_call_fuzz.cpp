// libFuzzer target for the reading of the page's messages and the writing of
// replies. The compact reader may pass a text over, but what it reads must be
// exactly what the general reader reads; and a reply's error text, written
// without the serializer where it can be, must come out as the serializer
// writes it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "src/framework/bridge.hpp"

using namespace tarnel::framework;

namespace {

bool same(const PageCall& a, const PageCall& b) {
  return a.command == b.command && a.args.dump() == b.args.dump() && a.bytes == b.bytes && a.id.dump() == b.id.dump() &&
         a.key == b.key;
}

void fuzz_message(std::string_view text) {
  const auto any = read_any_page_call(text);
  if (const auto compact = read_compact_page_call(text)) {
    if (!any || !same(*compact, *any)) __builtin_trap();
  }
  const auto call = parse_page_call(text);
  if (call.has_value() != any.has_value() || (call && !same(*call, *any))) __builtin_trap();
}

void fuzz_reply(std::string_view text) {
  const auto dump = [](const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); };
  const std::string error(text);
  const Json id = static_cast<std::int64_t>(text.size()) - 8;
  if (encode_reply(CommandResult::error(error), id) != "{\"id\":" + dump(id) + ",\"ok\":false,\"error\":" + dump(Json(error)) + "}") {
    __builtin_trap();
  }
  // An answer given as text is put into the reply as it is, in its own buffer or not.
  std::string answer(text);
  if (text.size() % 2) answer.reserve(answer.size() + kReplyRoom);
  if (encode_reply(CommandResult::ok_json_text(std::move(answer)), id) != "{\"id\":" + dump(id) + ",\"ok\":true,\"value\":" + error + "}") {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  fuzz_message(text);
  fuzz_reply(text);
  return 0;
}
