/*
 * Checks last_lines on plain strings, then the read_last_log_lines command on a real file. The
 * fixture points XDG_DATA_HOME at a temporary folder, so the command looks for tarnel.log under a
 * path the test owns, and a test seeds the bytes before it reads. The command tests cover the
 * answers, bytes that are not UTF-8, and failures of the file, the argument and the folder lookup.
 */
#include "src/host/logs/log_tail.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace tarnel::logs {
namespace {

using framework::CommandCaller;
using framework::Json;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// Called the way the dispatcher calls them: in the guard of their registration.
const framework::CommandHandler read_last_log_lines = testing::own_command("read_last_log_lines");

// A final line feed ends the last line and starts no empty one, so "a\nb\nc\n" with 2 gives
// "b\nc". "a\n\n" holds two lines, "a" and an empty one: 1 gives "", 2 gives "a\n". A carriage
// return is dropped only right before a line feed.
TEST(LastLines, SplitsAtLineFeedsAndKeepsTheTail) {
  struct Case {
    std::string text;
    std::uint64_t count;
    std::string answer;
  } cases[] = {
      {"a\nb\nc", 50, "a\nb\nc"},
      {"a\nb\nc\n", 2, "b\nc"},
      {"a\r\nb\r\n", 50, "a\nb"},
      {"a\nb\r", 1, "b\r"},
      {"x\ry\n", 1, "x\ry"},
      {"a\n\n", 1, ""},
      {"a\n\n", 2, "a\n"},
      {"a\nb", 0, ""},
      {"a\nb", UINT64_MAX, "a\nb"},
      {"", 5, ""},
      {"\n", 5, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(last_lines(c.text, c.count), c.answer) << c.text << " / " << c.count;
  }
}

class LogTailTest : public ::testing::Test {
 protected:
  std::filesystem::path folder() const { return dir_.path() / "app.dunmark.tarnel/logs"; }
  void seed(const std::string& bytes) {
    std::filesystem::create_directories(folder());
    write_file(folder() / "tarnel.log", bytes);
  }
  framework::CommandResult read(Json lines) {
    return read_last_log_lines(Json{{"lines", lines}}, CommandCaller{"main"});
  }

  TempDir dir_;
  // Must stay below dir_: members are built in the order of declaration, and this one reads
  // dir_.path().
  ScopedEnv xdg_{"XDG_DATA_HOME", dir_.path().string()};
};

TEST_F(LogTailTest, AnswersTheLastLinesOfTheLog) {
  EXPECT_EQ(read(50u).value(), "");  // no log folder yet
  seed("");
  EXPECT_EQ(read(50u).value(), "");
  seed("[2026-12-17][03:04:05][tarnel][INFO] one\r\n[2026-12-17][03:04:06][webview][WARN] two\n");
  EXPECT_EQ(read(50u).value(), "[2026-12-17][03:04:05][tarnel][INFO] one\n[2026-12-17][03:04:06][webview][WARN] two");
  EXPECT_EQ(read(1u).value(), "[2026-12-17][03:04:06][webview][WARN] two");
}

TEST_F(LogTailTest, InvalidUtf8FailsWhateverTheCount) {
  seed("fine\n\xC3(\nlast\n");
  // The bad bytes stand in the middle line, outside what 0 or 1 would return, so the whole file is
  // checked, not just the answer.
  for (std::uint64_t count : {0u, 1u, 50u}) {
    EXPECT_EQ(read(count).error_text(), "Failed to read line: stream did not contain valid UTF-8");
  }
}

TEST_F(LogTailTest, Failures) {
  std::filesystem::create_directories(folder() / "tarnel.log");
  EXPECT_EQ(read(5u).error_text(), "Failed to read line: Is a directory (os error 21)");

  const std::string prefix = "invalid args `lines` for command `read_last_log_lines`: ";
  EXPECT_EQ(read(-1).error_text(), prefix + "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(read("5").error_text(), prefix + "invalid type: string \"5\", expected u64");
  EXPECT_EQ(read(1.5).error_text(), prefix + "invalid type: floating point `1.5`, expected u64");
  EXPECT_EQ(read_last_log_lines(Json::object(), CommandCaller{"main"}).error_text(),
            prefix + "command read_last_log_lines missing required key lines");

  // Hides the fixture's value until the end of the test; with HOME gone too, no base folder is
  // left.
  ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
  ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(read(5u).error_text(), "Failed to get log directory: unknown path");
}

}  // namespace
}  // namespace tarnel::logs
