/*
 * Checks how messages from a page become calls and how replies become text. parse_page_call is the
 * way in; behind it a compact reader takes one narrow form of JSON and a general reader takes the
 * other forms. Each case names the message, whether the compact reader may take it and the call
 * expected, so the two cannot drift apart on a message both can read. The reply test builds its
 * expected text with the JSON library and compares whole strings.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "src/framework/bridge.hpp"

namespace tarnel::framework {
namespace {

// A call as one line, every field in a form that tells types apart (1 and 1.0 dump differently).
std::string outline(const std::optional<PageCall>& call) {
  // Cannot be mistaken for a call, since the outline of a call always contains " args=".
  if (!call) return "none";
  return call->command + " args=" + call->args.dump() + " bytes=" + (call->bytes ? "true" : "false") +
         " id=" + call->id.dump() + " key=" + call->key;
}

// A refusal by the compact reader is no error, only a hand-over. A message is no call when the
// result is "none", and then the compact reader must have refused it as well.
TEST(PageCalls, TheCompactReaderTakesOnlyTheScriptsFormAndReadsItAsTheGeneralReaderDoes) {
  struct Case {
    const char* what;
    std::string message;
    bool compact;      // the compact reader reads it
    std::string call;  // what both readers together make of it
  };
  // Dumped objects list their members by name, so "u" comes before "v" though the message has them
  // the other way round. Ids are read compactly up to 15 digits; 16 go to the general reader. A
  // missing id is null, and of a repeated member the last counts. Wrong types for bytes or key
  // fall back to false and the empty text, but a cmd that is not a string makes the message no
  // call. Null arguments stay null and do not become {}.
  const Case cases[] = {
      {"the bridge script's call", R"({"id":1,"cmd":"capture_workspace_preview","args":{},"bytes":false,"key":"ab12"})",
       true, "capture_workspace_preview args={} bytes=false id=1 key=ab12"},
      {"arguments whose texts hold brackets, quotes and escapes",
       R"({"id":20,"cmd":"plugin:store|set","args":{"k":"a}\"]\\","v":[1,{"x":null}],"u":"\u00e9é"},"bytes":false,"key":"k"})",
       true, R"(plugin:store|set args={"k":"a}\"]\\","u":"éé","v":[1,{"x":null}]} bytes=false id=20 key=k)"},
      {"a bytes payload", R"({"id":3,"cmd":"c","args":[1,2,255],"bytes":true,"key":"k"})", true,
       "c args=[1,2,255] bytes=true id=3 key=k"},
      {"members in another order, args and bytes left out", R"({"key":"k","cmd":"c","id":0})", true,
       "c args={} bytes=false id=0 key=k"},
      {"the largest id read compactly", R"({"cmd":"c","id":999999999999999})", true,
       "c args={} bytes=false id=999999999999999 key="},
      // Other forms are valid calls all the same: the general reader reads them.
      {"spaces", R"({ "cmd": "c", "id": 1 })", false, "c args={} bytes=false id=1 key="},
      {"a space at the end", "{\"cmd\":\"c\"} ", false, "c args={} bytes=false id=null key="},
      {"an escaped command name", R"({"cmd":"\u0063"})", false, "c args={} bytes=false id=null key="},
      {"a command name beyond ASCII", R"({"cmd":"é"})", false, "é args={} bytes=false id=null key="},
      {"an unknown member", R"({"cmd":"c","extra":"[}]"})", false, "c args={} bytes=false id=null key="},
      {"a repeated member", R"({"cmd":"a","cmd":"b"})", false, "b args={} bytes=false id=null key="},
      {"a fractional id", R"({"cmd":"c","id":1.5})", false, "c args={} bytes=false id=1.5 key="},
      {"a negative id", R"({"cmd":"c","id":-2})", false, "c args={} bytes=false id=-2 key="},
      {"an id of 16 digits", R"({"cmd":"c","id":1000000000000000})", false,
       "c args={} bytes=false id=1000000000000000 key="},
      {"a string id", R"({"cmd":"c","id":"7"})", false, R"(c args={} bytes=false id="7" key=)"},
      {"null arguments", R"({"cmd":"c","args":null})", false, "c args=null bytes=false id=null key="},
      {"bytes that are not a boolean", R"({"cmd":"c","bytes":1})", false, "c args={} bytes=false id=null key="},
      {"a key that is not a string", R"({"cmd":"c","key":7})", false, "c args={} bytes=false id=null key="},
      {"a byte order mark before the message", "\xEF\xBB\xBF{\"cmd\":\"c\"}", false,
       "c args={} bytes=false id=null key="},
      // Not calls at all.
      {"no command", R"({"args":{}})", false, "none"},
      {"a command that is not a string", R"({"cmd":7})", false, "none"},
      {"an empty object", "{}", false, "none"},
      {"an array", R"([{"cmd":"c"}])", false, "none"},
      {"cut short", R"({"cmd":"c","args":{"a":1})", false, "none"},
      {"cut inside a string", R"({"cmd":"c","args":{"a":"\"}})", false, "none"},
      {"brackets that do not pair", R"({"cmd":"c","args":{]})", false, "none"},
      {"more text after the call", R"({"cmd":"c"}{})", false, "none"},
      {"a byte order mark before the arguments", "{\"cmd\":\"c\",\"args\":\xEF\xBB\xBF{}}", false, "none"},
      {"arguments that are no UTF-8", "{\"cmd\":\"c\",\"args\":{\"a\":\"\xFF\"}}", false, "none"},
      {"a leading zero", R"({"cmd":"c","id":01})", false, "none"},
      {"a trailing comma", R"({"cmd":"c",})", false, "none"},
      {"not JSON", "not json", false, "none"},
      {"nothing", "", false, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(outline(parse_page_call(c.message)), c.call);
    const std::optional<PageCall> compact = read_compact_page_call(c.message);
    // Needed beside the check above, which cannot tell which reader did the work when both give
    // the same call.
    EXPECT_EQ(compact.has_value(), c.compact);
    if (compact) {
      // The general reader gets the same message and serves as the reference.
      EXPECT_EQ(outline(compact), outline(read_any_page_call(c.message)));
    }
  }
}

TEST(PageCalls, ALongMessageIsReadWhole) {
  // 204,800 letters, so a reader that stops early or works with a small fixed buffer would give a
  // shorter outline.
  const std::string text(200 * 1024, 'x');
  const std::string message = R"({"id":9,"cmd":"plugin:store|set","args":{"value":")" + text + R"("},"key":"k"})";
  EXPECT_EQ(outline(parse_page_call(message)),
            R"(plugin:store|set args={"value":")" + text + R"("} bytes=false id=9 key=k)");
}

TEST(PageCalls, RepliesKeepTheSerializersForm) {
  // The reply as the JSON serializer writes it, member by member.
  const auto expected = [](const Json& id, std::string_view member, const Json& value) {
    // An indent of -1 keeps the text on one line, false leaves characters beyond ASCII unescaped,
    // and replace puts a replacement character for bytes that are not UTF-8, where the default
    // would throw.
    const auto dump = [](const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); };
    // A null id leaves the member out altogether. With id 7 and the error "" the text is
    // {"id":7,"ok":false,"error":""}.
    return "{" + (id.is_null() ? std::string() : "\"id\":" + dump(id) + ",") + std::string(member) + dump(value) + "}";
  };
  const Json ids[] = {nullptr, 0, 7, 9007199254740991, -3, 1.5, "x"};
  // Quotes, backslashes and control characters need escapes, two bytes are not UTF-8, and the
  // empty text has nothing to escape; each must come out just as the serializer would write it.
  const std::string errors[] = {"window preview capture is macOS-only",
                                "",
                                "a \"quoted\" name",
                                "a back\\slash",
                                "line\nbreak\ttab\x01",
                                "caf\xC3\xA9",
                                "broken \xFF\xFE byte",
                                "delete \x7F"};
  for (const Json& id : ids) {
    SCOPED_TRACE(id.dump());
    for (const std::string& text : errors) {
      SCOPED_TRACE(text);
      EXPECT_EQ(encode_reply(CommandResult::error(text), id), expected(id, "\"ok\":false,\"error\":", Json(text)));
    }
    // The text ends in a byte that is not UTF-8, so successful replies have to replace such bytes
    // too.
    const Json value{{"label", "main"}, {"x", 1.25}, {"text", "caf\xC3\xA9 \xFF"}};
    EXPECT_EQ(encode_reply(CommandResult::ok(value), id), expected(id, "\"ok\":true,\"value\":", value));
    // A result without a value still has the member, written as null.
    EXPECT_EQ(encode_reply(CommandResult::ok(), id), expected(id, "\"ok\":true,\"value\":", nullptr));
  }
}

}  // namespace
}  // namespace tarnel::framework
