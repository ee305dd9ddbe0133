/*
 * Runs the file-system and store commands against a temporary home and checks both their answers
 * and what is really on disk. The file-system tests share a fixture that applies the application's
 * scopes and records each permission key asked for. The store tests each build their own registry
 * over the data folder, load a store to get its `rid`, and pass that id to later calls. Error
 * texts are compared literally, so rewording a message in the plugins breaks these tests.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "src/framework/plugins/bytes.hpp"
#include "src/framework/plugins/fs_plugin.hpp"
#include "src/framework/plugins/store.hpp"
#include "tests/plugin_test_support.hpp"

using namespace tarnel::framework::plugins;
using tarnel::framework::CommandCaller;
using tarnel::framework::CommandResult;
using tarnel::framework::Json;
namespace fs = std::filesystem;

namespace {

using tarnel::test::Commands;

// Member order matters: `folders` is computed from `home`, and the callback inside `fs_cmd` uses
// `folders` and `asked` through `this`. Members are destroyed in reverse, so the commands go first
// and the temporary home last.
class FsPluginTest : public ::testing::Test {
 protected:
  tarnel::test::TempHome home;
  AppFolders folders = home.folders();
  std::vector<std::string> asked;
  // The application's own scopes: the data folder at any depth, the Downloads
  // folder and its direct entries.
  Commands fs_cmd{fs_commands([this](const std::string& key, const CommandCaller& caller) {
    // The key is recorded before the scopes are looked up, so `asked` also holds keys of calls
    // that end up refused.
    asked.push_back(key);
    return tarnel::test::app_scopes(folders)(key, caller);
  })};
  // The parts are joined without normalising, so `..` in `rest` reaches the plugin as written.
  std::string data(const std::string& rest) const { return (folders.data / rest).string(); }
};

}  // namespace

TEST_F(FsPluginTest, JournalStyleAppendsDeepInsideTheDataFolder) {
  auto dir = data("mutations/emu/demo-p");
  // `recursive` lets one call create the missing parents along with the last folder.
  ASSERT_TRUE(fs_cmd("mkdir", {{"path", dir}, {"options", {{"recursive", true}}}}).is_ok());
  auto file = dir + "/2026-01-02.jsonl";
  EXPECT_EQ(fs_cmd("exists", {{"path", file}}).value(), false);
  for (const char* line : {"{\"a\":1}\n", "{\"b\":2}\n"}) {
    // The first pass finds no file, as the `exists` call above confirmed, so append must create
    // it; the second pass must add to it.
    auto r = fs_cmd("write_text_file", {{"path", file}, {"data", line}, {"options", {{"append", true}}}});
    ASSERT_TRUE(r.is_ok()) << r.error_text();
  }
  EXPECT_EQ(fs_cmd("read_text_file", {{"path", file}}).value(), "{\"a\":1}\n{\"b\":2}\n");
  EXPECT_EQ(fs_cmd("exists", {{"path", file}}).value(), true);

  auto listing = fs_cmd("read_dir", {{"path", dir}}).value();
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(listing[0]["name"], "2026-01-02.jsonl");
  EXPECT_EQ(listing[0]["isFile"], true);

  // Without append the file is replaced.
  ASSERT_TRUE(fs_cmd("write_text_file", {{"path", file}, {"data", "x"}}).is_ok());
  EXPECT_EQ(tarnel::test::read_text(file), "x");
  ASSERT_TRUE(fs_cmd("remove", {{"path", file}}).is_ok());
  EXPECT_FALSE(fs::exists(file));
  // The permission key is the plugin prefix followed by the command name, here for the first call
  // of this test.
  EXPECT_EQ(asked.front(), "plugin:fs|mkdir");
}

TEST_F(FsPluginTest, BytesRoundTripThroughBase64) {
  // The length is given because the bytes contain a NUL: without it the string would end after 8
  // of the 10 bytes.
  std::string png("\x89PNG\r\n\x1a\n\0\xff", 10);
  auto target = folders.download / "shot.png";
  fs::create_directories(folders.download);
  ASSERT_TRUE(fs_cmd("write_file", {{"path", target.string()}, {"data", to_base64(png)}}).is_ok());
  // Reading the disk directly shows that the file holds the decoded bytes and not the base64 text;
  // a round trip through the plugin alone could not tell.
  EXPECT_EQ(tarnel::test::read_text(target), png);
  auto read = fs_cmd("read_file", {{"path", target.string()}});
  ASSERT_TRUE(read.is_ok());
  EXPECT_EQ(from_base64(read.value().get<std::string>()), png);
  EXPECT_EQ(fs_cmd("write_file", {{"path", target.string()}, {"data", "not base64!"}}).error_text(),
            "argument `data` must be base64 text");
}

TEST_F(FsPluginTest, RefusesEverythingOutsideTheScopes) {
  fs::create_directories(folders.data);
  fs::create_directories(folders.download / "sub");
  tarnel::test::write_text(home.root() / "secret.txt", "secret");
  // One link in each allowed folder leads to a file outside both, so a check of the path's text
  // alone would let them through.
  fs::create_symlink(home.root() / "secret.txt", folders.data / "link");
  fs::create_symlink(home.root() / "secret.txt", folders.download / "dl-link");

  // Every call here must be refused, for differing reasons: a plain outside path, `..` steps,
  // links leading out, a relative path, and entries such as `sub/report.pdf`, which lies two
  // levels below Downloads where the scope reaches one.
  const std::vector<std::pair<std::string, Json>> calls = {
      {"read_text_file", {{"path", (home.root() / "secret.txt").string()}}},
      {"read_text_file", {{"path", data("../../../../secret.txt")}}},
      {"read_text_file", {{"path", data("link")}}},
      {"read_file", {{"path", "/etc/passwd"}}},
      {"write_text_file", {{"path", (folders.download / "sub/report.pdf").string()}, {"data", "x"}}},
      {"write_text_file", {{"path", data("link")}, {"data", "overwritten"}}},
      {"write_file", {{"path", (folders.download / "dl-link").string()}, {"data", ""}}},
      {"mkdir", {{"path", (folders.download / "sub/deeper").string()}}},
      {"remove", {{"path", (home.root() / "secret.txt").string()}}},
      {"exists", {{"path", "relative.txt"}}},
      {"read_dir", {{"path", "/"}}},
  };
  for (const auto& [command, args] : calls) {
    auto r = fs_cmd(command, args);
    EXPECT_FALSE(r.is_ok()) << command << " " << args.dump();
    // The message repeats the path exactly as the caller gave it, so for a link it does not reveal
    // where the link leads.
    EXPECT_EQ(r.error_text(), "forbidden path: " + args["path"].get<std::string>()) << command;
  }
  // The calls above tried to overwrite this file through both links and to remove it; the
  // unchanged text shows that nothing was truncated before the refusal.
  EXPECT_EQ(tarnel::test::read_text(home.root() / "secret.txt"), "secret");
  EXPECT_FALSE(fs::exists(folders.download / "sub/report.pdf"));

  // Not even a link that points inside the scope is written through or removed.
  fs::create_symlink(folders.data / "store.json", folders.data / "inner-link");
  // The link was made before its target existed, which symbolic links permit; from here on it
  // points to a real file inside the data folder.
  tarnel::test::write_text(folders.data / "store.json", "{}");
  EXPECT_EQ(fs_cmd("write_text_file", {{"path", data("inner-link")}, {"data", "x"}}).error_text(),
            "forbidden path: " + data("inner-link"));
  EXPECT_EQ(fs_cmd("remove", {{"path", data("inner-link")}}).error_text(), "forbidden path: " + data("inner-link"));
  EXPECT_EQ(tarnel::test::read_text(folders.data / "store.json"), "{}");
  // Reading follows the link, since its target is inside the scope. Only writing and removing are
  // refused for the link itself.
  EXPECT_EQ(fs_cmd("read_text_file", {{"path", data("inner-link")}}).value(), "{}");
  EXPECT_EQ(fs_cmd("read_text_file", Json::object()).error_text(), "missing text argument `path`");
}

// A FIFO in an allowed folder answers at once, with or without a process at its
// other end, and nothing is read from or written into it.
TEST_F(FsPluginTest, RefusesAFifoWithoutWaitingOnIt) {
  fs::create_directories(folders.data);
  auto fifo = data("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string refused = "failed to open file " + fifo + ": not a regular file";
  // No writer has the FIFO open, so an ordinary blocking open for reading would hang here until
  // one appeared.
  EXPECT_EQ(fs_cmd("read_text_file", {{"path", fifo}}).error_text(), "failed to read file " + fifo + ": not a regular file");
  // No reader exists yet, so a blocking open for writing would hang as well. Writes report the
  // failure as "open" and reads as "read", hence the two texts.
  EXPECT_EQ(fs_cmd("write_text_file", {{"path", fifo}, {"data", "x"}}).error_text(), refused);
  // With a reader waiting the open succeeds, and the type check still refuses it.
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  // A non-blocking open for reading succeeds at once even without a writer, which gives the next
  // write a reader at the other end.
  ASSERT_GE(reader, 0);
  EXPECT_EQ(fs_cmd("write_text_file", {{"path", fifo}, {"data", "x"}, {"options", {{"append", true}}}}).error_text(),
            refused);
  char byte;
  // Zero means end of file: nothing was buffered and no writer still holds the FIFO. A written
  // byte would give 1, and a descriptor left open by the plugin would give -1.
  EXPECT_EQ(::read(reader, &byte, 1), 0);
  ::close(reader);
}

TEST_F(FsPluginTest, InvalidUtf8ReadsWithReplacementCharacters) {
  tarnel::test::write_text(data("odd.txt"), std::string("ok \xff\xfe end", 9));
  auto r = fs_cmd("read_text_file", {{"path", data("odd.txt")}});
  ASSERT_TRUE(r.is_ok());
  // Each invalid byte becomes its own U+FFFD, which is three bytes in UTF-8, so the two bad bytes
  // turn into six.
  EXPECT_EQ(r.value(), "ok \xEF\xBF\xBD\xEF\xBF\xBD end");
  // JSON text must be valid Unicode, so the answer could not be passed on if the raw bytes were
  // still in it.
  EXPECT_NO_THROW(r.value().dump());
}

TEST(StorePlugin, RoundTripsThroughAPrettyPrintedFile) {
  tarnel::test::TempHome home;
  auto folders = home.folders();
  StoreRegistry registry(folders.data);
  Commands store(registry.commands());

  auto rid = store("load", {{"path", "store.json"}, {"options", {{"defaults", Json::object()}, {"autoSave", false}}}});
  ASSERT_TRUE(rid.is_ok()) << rid.error_text();
  // Takes the arguments by value and adds the store id, so `with({})` yields an object holding
  // nothing but `rid`.
  auto with = [&](Json args) {
    args["rid"] = rid.value();
    return args;
  };
  // `get` answers a pair of value and presence; the flag distinguishes a missing key from a stored
  // null.
  EXPECT_EQ(store("get", with({{"key", "authUsersByProject"}})).value(), Json::array({nullptr, false}));
  ASSERT_TRUE(store("set", with({{"key", "authUsersByProject"}, {"value", {{"demo", Json::array()}}}})).is_ok());
  ASSERT_TRUE(store("set", with({{"key", "n"}, {"value", 1}})).is_ok());
  EXPECT_FALSE(fs::exists(folders.data / "store.json")) << "auto-save was turned off";
  ASSERT_TRUE(store("save", with({})).is_ok());
  // The exact text fixes the file format: two-space indentation, an empty array on one line and no
  // newline at the end.
  EXPECT_EQ(tarnel::test::read_text(folders.data / "store.json"),
            "{\n  \"authUsersByProject\": {\n    \"demo\": []\n  },\n  \"n\": 1\n}");

  EXPECT_EQ(store("keys", with({})).value(), Json::array({"authUsersByProject", "n"}));
  EXPECT_EQ(store("length", with({})).value(), 2);
  EXPECT_EQ(store("has", with({{"key", "n"}})).value(), true);
  EXPECT_EQ(store("delete", with({{"key", "n"}})).value(), true);
  // The answer tells whether the key was there, so deleting it again is not an error but gives
  // false.
  EXPECT_EQ(store("delete", with({{"key", "n"}})).value(), false);
  EXPECT_EQ(store("entries", with({})).value(), Json::parse(R"([["authUsersByProject",{"demo":[]}]])"));

  // A second window opening the same file shares the store; another process
  // (a fresh registry) reads what was saved.
  EXPECT_EQ(store("load", {{"path", "store.json"}}).value(), rid.value());
  EXPECT_EQ(store("get_store", {{"path", "store.json"}}).value(), rid.value());
  StoreRegistry later(folders.data);
  Commands again(later.commands());
  auto rid2 = again("load", {{"path", "store.json"}}).value();
  // `n` is still 1 here: it was deleted after the last save and auto-save is off, so the deletion
  // never reached the file that the new registry reads.
  EXPECT_EQ(again("get", {{"rid", rid2}, {"key", "n"}}).value(), Json::array({1, true}));
}

TEST(StorePlugin, SetWithChangesChangesPartsOfAKeyAndRefusesABadListWhole) {
  tarnel::test::TempHome home;
  StoreRegistry registry(home.folders().data);
  Commands store(registry.commands());
  auto rid = store("load", {{"path", "store.json"}, {"options", {{"autoSave", false}}}}).value();
  // `changes` is parsed here, so it must be valid JSON even in the refused cases; those are wrong
  // in shape, not in syntax.
  auto patch = [&](const char* key, const char* changes) {
    return store("set", {{"rid", rid}, {"key", key}, {"changes", Json::parse(changes)}});
  };
  // Drops the presence flag, so a missing key and a stored null look the same through this helper.
  auto value = [&](const char* key) { return store("get", {{"rid", rid}, {"key", key}}).value()[0]; };

  ASSERT_TRUE(store("set", {{"rid", rid}, {"key", "cache"}, {"value", Json::parse(R"({"db":{"c":{"a":{"data":{"n":1}},"b":{"data":{}}}}})")}}).is_ok());
  // Set, make the objects on the way, replace, remove (a missing member removes nothing).
  ASSERT_TRUE(patch("cache", R"([[["db","c","a","data"],{"n":2}], [["db","d","x"],{"data":{}}], [["db","c","b"]], [["db","zz"]]])").is_ok());
  // Traced through the four changes: `a.data` goes from n 1 to n 2, `d` is created on the way to
  // `x`, the change with a path but no value removes `b`, and removing the absent `zz` does
  // nothing.
  EXPECT_EQ(value("cache"), Json::parse(R"({"db":{"c":{"a":{"data":{"n":2}}},"d":{"x":{"data":{}}}}})"));
  // A key not there yet becomes an object.
  ASSERT_TRUE(patch("fresh", R"([[["a","b"],1]])").is_ok());
  EXPECT_EQ(value("fresh"), Json::parse(R"({"a":{"b":1}})"));

  const Json before = value("cache");
  // The lists are, in turn, an object, a change without a path, an empty path, a change with three
  // parts, a number inside a path, and a path that is no array. The last one opens with a
  // well-formed change, so the comparison with `before` shows that a refused list is not applied
  // in part.
  for (const char* bad : {R"({"a":1})", R"([[]])", R"([[[]]])", R"([[["db"],1,2]])", R"([[["db",3],1]])", R"([["db",1]])",
                          R"([[["db","c","a"],{}], [["db","c","a","data","n","deeper"],1]])"}) {
    EXPECT_FALSE(patch("cache", bad).is_ok()) << bad;
    EXPECT_EQ(value("cache"), before) << bad;
  }
  ASSERT_TRUE(store("set", {{"rid", rid}, {"key", "n"}, {"value", 1}}).is_ok());
  // A key that holds a number is not turned into an object, unlike the absent key `fresh` above.
  EXPECT_FALSE(patch("n", R"([[["a"],1]])").is_ok());
  EXPECT_EQ(value("n"), 1);
  // The member names of one key's value, without the value.
  EXPECT_EQ(store("keys", {{"rid", rid}, {"key", "cache"}}).value(), Json::array({"db"}));
  EXPECT_EQ(store("keys", {{"rid", rid}, {"key", "n"}}).value(), Json::array());
}

TEST(StorePlugin, AutoSaveDefaultsAndReset) {
  tarnel::test::TempHome home;
  auto folders = home.folders();
  StoreRegistry registry(folders.data);
  Commands store(registry.commands());
  // `autoSave` is left out here, so this store uses the default, which is on.
  auto rid = store("load", {{"path", "settings.json"}, {"options", {{"defaults", {{"showMenuBarIcon", true}}}}}}).value();
  ASSERT_TRUE(store("set", {{"rid", rid}, {"key", "showMenuBarIcon"}, {"value", false}}).is_ok());
  // Read straight after `set` with no `save` between, so the file must be written by the time
  // `set` returns. Comparing parsed values keeps the layout out of this check.
  EXPECT_EQ(Json::parse(tarnel::test::read_text(folders.data / "settings.json")),
            Json::parse(R"({"showMenuBarIcon":false})"));
  ASSERT_TRUE(store("reset", {{"rid", rid}}).is_ok());
  // `reset` goes back to the defaults given at load, true, and not to the saved false.
  EXPECT_EQ(store("values", {{"rid", rid}}).value(), Json::array({true}));
  EXPECT_EQ(store("get", {{"rid", 999}, {"key", "x"}}).error_text(), "store not loaded: 999");
}

TEST(StorePlugin, RefusesFolderPartsAndKeepsADamagedFile) {
  tarnel::test::TempHome home;
  auto folders = home.folders();
  StoreRegistry registry(folders.data);
  Commands store(registry.commands());
  // `..`, `.` and the empty name contain no separator but are refused too, and so is a backslash,
  // although POSIX allows it in file names.
  for (const char* name : {"../store.json", "sub/store.json", "/etc/passwd", "..", ".", "", "a\\b.json"}) {
    auto r = store("load", {{"path", name}});
    EXPECT_EQ(r.error_text(), std::string("store path must be a bare file name: ") + name);
  }
  tarnel::test::write_text(folders.data / "store.json", "{ not json");
  auto r = store("load", {{"path", "store.json"}});
  EXPECT_EQ(r.error_text(), "store store.json does not hold a JSON object");
  // The failed load leaves the damaged text in place instead of putting an empty store over it.
  EXPECT_EQ(tarnel::test::read_text(folders.data / "store.json"), "{ not json");
}

TEST(StorePlugin, AFailedSaveSaysWhyAndLeavesNoTemporaryFile) {
  tarnel::test::TempHome home;
  auto folders = home.folders();
  StoreRegistry registry(folders.data);
  Commands store(registry.commands());
  auto rid = store("load", {{"path", "store.json"}, {"options", {{"autoSave", false}}}}).value();
  ASSERT_TRUE(store("set", {{"rid", rid}, {"key", "n"}, {"value", 1}}).is_ok());
  // Lists whatever is in the data folder, so a temporary file shows up under any name. Directory
  // order is unspecified, which does not matter while one entry is expected.
  auto leftovers = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folders.data)) names.push_back(entry.path().filename().string());
    return names;
  };

  // The rename fails: a folder stands where the file goes.
  fs::create_directories(folders.data / "store.json" / "inside");
  // The reason after the colon is the system's text for renaming a file onto a folder.
  EXPECT_EQ(store("save", {{"rid", rid}}).error_text(), "failed to write store store.json: Is a directory");
  EXPECT_EQ(leftovers(), std::vector<std::string>{"store.json"});

  // The writing fails: the data folder is a file.
  fs::remove_all(folders.data);
  // The folder has to be removed first so that a plain file can take its path; after that nothing
  // can be created beneath it.
  tarnel::test::write_text(folders.data, "not a folder");
  EXPECT_EQ(store("save", {{"rid", rid}}).error_text(), "failed to write store store.json");
  EXPECT_EQ(tarnel::test::read_text(folders.data), "not a folder");
}
