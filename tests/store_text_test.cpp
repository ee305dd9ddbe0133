// A store file's large values kept as text: the check of the file agrees with
// the host's JSON parser, and the store answers, changes and writes such a
// value as if it had been built.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "src/framework/bridge.hpp"
#include "src/framework/plugins/json_text.hpp"
#include "src/framework/plugins/store.hpp"
#include "tests/plugin_test_support.hpp"

using namespace tarnel::framework::plugins;
using tarnel::framework::CommandResult;
using tarnel::framework::Json;
namespace fs = std::filesystem;

namespace {

// What the host's parser makes of a text: an object, or nothing.
std::optional<Json> parsed_object(const std::string& text) {
  Json parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

// A value large enough to stay text when a store file is read.
Json large_value() {
  Json value = Json::object();
  for (int i = 0; i < 3000; ++i)
    value["d" + std::to_string(i)] = {{"data", {{"name", "Person " + std::to_string(i)}, {"tags", {"a", "b"}}}},
                                      {"subCollections", Json::object()}};
  return value;
}

}  // namespace

TEST(JsonText, AcceptsExactlyWhatTheParserAcceptsAndKeepsEachValue) {
  const std::string deep = std::string(10000, '[') + std::string(10000, ']');
  const std::string digits309 = "1" + std::string(308, '0');
  const std::string digits310 = "1" + std::string(309, '0');
  const std::vector<std::string> texts = {
      // Accepted.
      "{}", " \n{ }\t", "\xEF\xBB\xBF{\"a\":[]}", R"({"a":{"b":[1,2,{"c":null}],"d":"","e":{}},"f":[[],{}]})",
      R"({"\u00e9\"k":"x\\y\/\b\f\n\r\t\ud83d\ude00", "é": "日本"})",
      R"({"n":[0,-0,1.5e10,-2E-3,1e-400,0.25,123456789012345678901234567890]})", R"({"a":1,"b":true,"a":false})",
      R"({"o": {"x\"y": 1, "x\"y": 2, "\u00e9": [{"n": 1}], "z": {"q": "{\"a\":1},\"b\""}, "w": "]"}})",
      "{\"deep\":" + deep + "}", "{\"n\":" + digits309 + "}", std::string("{\"a\":1}\0 x", 10),
      // Refused.
      "", "[]", "\"x\"", "{", "{\"a\":1,}", "{\"a\" 1}", "{'a':1}", "{\"a\":01}", "{\"a\":1.}", "{\"a\":.5}",
      "{\"a\":-}", "{\"a\":1e}", "{\"a\":1e400}", std::string("{\"a\":\0}", 7), "{\"n\":" + digits310 + "}", "{\"a\":tru}", "{\"a\":NaN}",
      "{\"a\":\"\x01\"}", R"({"a":"\u12"})", R"({"a":"\ud800"})", R"({"a":"\udc00"})", R"({"a":"\ud800\u0041"})",
      R"({"a":"\q"})", "{\"a\":\"\xff\"}", "{\"a\":\"\xc0\x80\"}", "{\"a\":\"\xed\xa0\x80\"}", "{\"a\":1} x", "{\"a\":1}{}",
      "{\"a\":[1}", "{\"a\":{]}", "{/*c*/}", "{\"a\":1", "{\"a\":\"x", "\xEF\xBB{}"};
  for (const auto& text : texts) {
    const auto expected = parsed_object(text);
    const auto members = json_object_members(text);
    ASSERT_EQ(members.has_value(), expected.has_value()) << text.substr(0, 80);
    if (!members) continue;
    Json rebuilt = Json::object();
    for (const auto& member : *members) {
      // A member that is an object names its own members from its text alone.
      if (const Json value = Json::parse(member.value); value.is_object() && member.name != "deep") {
        std::vector<std::string> names;
        for (const auto& [name, item] : value.items()) names.push_back(name);
        auto from_text = json_object_names(member.value);
        std::sort(from_text.begin(), from_text.end());
        from_text.erase(std::unique(from_text.begin(), from_text.end()), from_text.end());
        EXPECT_EQ(from_text, names) << member.value;
      }
      rebuilt[member.name] = Json::parse(member.value);
      if (member.name == "deep") continue;  // too deep for the writer's recursion
      // Laid out again, the value is what it was, in the writer's own layout.
      std::string laid_out;
      append_indented_json(member.value, 1, laid_out);
      const Json value = Json::parse(member.value);
      EXPECT_EQ(Json::parse(laid_out), value);
      // Where the text is as the writer writes it (no escapes or number forms of its own),
      // the layout is the writer's to the byte.
      if (value.dump() == member.value) {
        EXPECT_EQ("{\n  \"x\": " + laid_out + "\n}", Json({{"x", value}}).dump(2));
      }
    }
    EXPECT_EQ(rebuilt, *expected) << text.substr(0, 80);
  }
}

TEST(StorePlugin, ALargeValueIsAnsweredChangedAndWrittenFromItsText) {
  tarnel::test::TempHome home;
  auto folders = home.folders();
  fs::create_directories(folders.data);
  Json file = {{"cache", {{"db", large_value()}}}, {"small", {{"b", 1}, {"a", 2}}}};
  const std::string text = file.dump(2);
  tarnel::test::write_text(folders.data / "store.json", text);

  StoreRegistry registry(folders.data);
  tarnel::test::Commands store(registry.commands());
  auto rid = store("load", {{"path", "store.json"}, {"options", {{"autoSave", false}}}}).value();
  auto call = [&](const char* name, Json args = Json::object()) {
    args["rid"] = rid;
    return store(name, args);
  };

  // Written back unchanged, the file is the same to the byte.
  ASSERT_TRUE(call("save").is_ok());
  EXPECT_EQ(tarnel::test::read_text(folders.data / "store.json"), text);
  // Read as a whole, or by member names, or counted, it is the stored value.
  const auto answer = call("get", {{"key", "cache"}});
  ASSERT_TRUE(answer.json_text().has_value());
  EXPECT_EQ(answer.value(), Json::array({file["cache"], true}));
  EXPECT_EQ(call("keys", {{"key", "cache"}}).value(), Json::array({"db"}));
  EXPECT_EQ(call("keys").value(), Json::array({"cache", "small"}));
  EXPECT_EQ(call("length").value(), 2);
  EXPECT_EQ(call("has", {{"key", "cache"}}).value(), true);

  // A change builds it; the next save writes what the host's writer writes.
  ASSERT_TRUE(call("set", {{"key", "cache"}, {"changes", Json::parse(R"([[["db","d7","data","name"],"Ada"], [["db","d8"]]])")}}).is_ok());
  file["cache"]["db"]["d7"]["data"]["name"] = "Ada";
  file["cache"]["db"].erase("d8");
  ASSERT_TRUE(call("save").is_ok());
  EXPECT_EQ(tarnel::test::read_text(folders.data / "store.json"), file.dump(2));

  // Removed while still text, it is gone from the file.
  StoreRegistry fresh(folders.data);
  tarnel::test::Commands again(fresh.commands());
  auto rid2 = again("load", {{"path", "store.json"}}).value();
  EXPECT_EQ(again("delete", {{"rid", rid2}, {"key", "cache"}}).value(), true);
  EXPECT_EQ(Json::parse(tarnel::test::read_text(folders.data / "store.json")), Json({{"small", file["small"]}}));
}

TEST(StorePlugin, TheLastOfARepeatedNameHoldsAndADamagedLargeFileIsKept) {
  tarnel::test::TempHome home;
  auto folders = home.folders();
  fs::create_directories(folders.data);
  const std::string large = large_value().dump();
  StoreRegistry registry(folders.data);
  tarnel::test::Commands store(registry.commands());

  tarnel::test::write_text(folders.data / "a.json", "{\"k\": " + large + ", \"k\": 1, \"j\": 2, \"j\": " + large + "}");
  auto rid = store("load", {{"path", "a.json"}}).value();
  EXPECT_EQ(store("get", {{"rid", rid}, {"key", "k"}}).value(), Json::array({1, true}));
  EXPECT_EQ(store("get", {{"rid", rid}, {"key", "j"}}).value()[0], Json::parse(large));
  EXPECT_EQ(store("length", {{"rid", rid}}).value(), 2);

  const std::string damaged = "{\"k\": " + large.substr(0, large.size() - 1) + "}";
  tarnel::test::write_text(folders.data / "b.json", damaged);
  EXPECT_EQ(store("load", {{"path", "b.json"}}).error_text(), "store b.json does not hold a JSON object");
  EXPECT_EQ(tarnel::test::read_text(folders.data / "b.json"), damaged);
}

TEST(StorePlugin, AFileReadAheadIsWhatItsFirstLoadFinds) {
  tarnel::test::TempHome home;
  auto folders = home.folders();
  fs::create_directories(folders.data);
  const Json large = large_value();
  tarnel::test::write_text(folders.data / "store.json", Json({{"cache", large}}).dump(2));
  tarnel::test::write_text(folders.data / "bad.json", "{ not json");
  StoreRegistry registry(folders.data);
  tarnel::test::Commands store(registry.commands());
  for (const char* name : {"store.json", "bad.json", "missing.json", "../store.json"}) registry.read_ahead(name);

  auto rid = store("load", {{"path", "store.json"}}).value();
  EXPECT_EQ(store("get", {{"rid", rid}, {"key", "cache"}}).value(), Json::array({large, true}));
  auto missing = store("load", {{"path", "missing.json"}, {"options", {{"defaults", {{"n", 1}}}}}}).value();
  EXPECT_EQ(store("get", {{"rid", missing}, {"key", "n"}}).value(), Json::array({1, true}));
  // A damaged file read ahead is refused and kept; once mended, the next load reads it again.
  EXPECT_EQ(store("load", {{"path", "bad.json"}}).error_text(), "store bad.json does not hold a JSON object");
  EXPECT_EQ(tarnel::test::read_text(folders.data / "bad.json"), "{ not json");
  tarnel::test::write_text(folders.data / "bad.json", R"({"n": 2})");
  auto mended = store("load", {{"path", "bad.json"}}).value();
  EXPECT_EQ(store("get", {{"rid", mended}, {"key", "n"}}).value(), Json::array({2, true}));
}

TEST(BridgeRules, AnAnswerGivenAsTextGoesIntoTheReplyAsItIs) {
  EXPECT_EQ(tarnel::framework::encode_reply(CommandResult::ok_json_text("[{\"a\":1},true]"), 7),
            "{\"id\":7,\"ok\":true,\"value\":[{\"a\":1},true]}");
  EXPECT_EQ(tarnel::framework::encode_reply(CommandResult::ok_json_text("[1,true]"), 999999999999999),
            "{\"id\":999999999999999,\"ok\":true,\"value\":[1,true]}");
  EXPECT_EQ(tarnel::framework::encode_reply(CommandResult::ok_json_text("[1,true]")), "{\"ok\":true,\"value\":[1,true]}");
}

TEST(BridgeRules, ALargeStoredValueBecomesTheReplyInTheBufferTheStoreMadeForIt) {
  // The store answers a value of megabytes with room at its end, and the bridge
  // writes the reply around it there: the value is not copied a second time.
  tarnel::test::TempHome home;
  auto folders = home.folders();
  fs::create_directories(folders.data);
  const std::string large = "[\"" + std::string(1 << 20, 'x') + "\"]";
  tarnel::test::write_text(folders.data / "store.json", "{\"cache\": " + large + "}");
  Store store(folders.data / "store.json", Json::object(), false);
  ASSERT_EQ(store.reload(), std::nullopt);
  std::optional<std::string> text = store.get_text("cache", "[", ",true]");
  ASSERT_TRUE(text);
  EXPECT_GE(text->capacity(), text->size() + tarnel::framework::kReplyRoom);
  const char* buffer = text->data();
  const std::string reply = tarnel::framework::encode_reply(CommandResult::ok_json_text(std::move(*text)), 999999999999999);
  EXPECT_EQ(reply.data(), buffer);
  EXPECT_EQ(reply, "{\"id\":999999999999999,\"ok\":true,\"value\":[" + large + ",true]}");
}
