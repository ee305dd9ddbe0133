/*
 * Runs small system programs through execute_command and checks what comes back as answer or
 * error. The handler is built with checks that allow everything, so only the starting of the
 * program, its streams and the reading of arguments are under test. Most tests go through run()
 * and then output() or error(), which also assert that the call succeeded or failed. The last test
 * covers the UTF-8 repair that output bytes need before they can be given as text.
 */
#include "src/host/project/execute_command.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include "src/sysutil/utf8.hpp"
#include "src/framework/args.hpp"
#include "test_support.hpp"

namespace tarnel::project {
namespace {

using framework::CommandCaller;
using framework::CommandResult;
using framework::Json;
using testing::TempDir;

// Called in the guard the dispatcher applies, with any program and folder
// allowed: how programs run is tested here, which may run in emulator_suites_test.
const framework::CommandHandler execute_command =
    framework::guarded("execute_command", [](const Json& args, const CommandCaller& caller) {
      // An empty optional means no objection; a text would be the refusal.
      auto anything = [](const std::string&) { return std::optional<std::string>(); };
      return project::execute_command(args, caller, anything, anything);
    });

CommandResult run(const std::string& command, const std::vector<std::string>& args, Json cwd = nullptr) {
  Json request{{"command", command}, {"args", args}};
  // A null cwd leaves the key out of the request, while an empty string is sent as a folder.
  if (!cwd.is_null()) request["cwd"] = cwd;
  return execute_command(request, CommandCaller{"main"});
}

// Uses EXPECT because ASSERT can't return from a function with a result. A failed call then yields
// an empty text, so the value of an error is not read.
std::string output(const CommandResult& result) {
  EXPECT_TRUE(result.is_ok()) << result.error_text();
  return result.is_ok() ? result.value().get<std::string>() : "";
}

std::string error(const CommandResult& result) {
  EXPECT_FALSE(result.is_ok()) << result.value();
  return result.error_text();
}

TEST(ExecuteCommand, ArgumentsReachTheProgramUnchangedAndNoShellSeesThem) {
  TempDir dir;
  const std::string marker = (dir / "marker").string();
  // printf repeats its format for each further argument, so every one comes out followed by a bar.
  // The final empty argument must still add a bar of its own. Had a shell read any of the others,
  // the marker file could appear.
  std::vector<std::string> args = {"%s|",
                                   "a; touch " + marker,
                                   "$(touch " + marker + ")",
                                   "`touch " + marker + "`",
                                   "* ? [x]",
                                   "it's \"quoted\" (here)",
                                   "back\\slash",
                                   "> " + marker,
                                   ""};
  std::string expected;
  for (std::size_t i = 1; i < args.size(); ++i) expected += args[i] + "|";
  EXPECT_EQ(output(run("printf", args)), expected);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(ExecuteCommand, AnswersStandardOutputWholeOrStandardErrorOnFailure) {
  EXPECT_EQ(output(run("sh", {"-c", "printf 'line\\r\\n'; echo ignored >&2"})), "line\r\n");
  EXPECT_EQ(output(run("true", {})), "");
  // On failure standard output is dropped and standard error is kept with its final newline.
  EXPECT_EQ(error(run("sh", {"-c", "echo out; echo 'it broke' >&2; exit 3"})), "Command failed: it broke\n");
  EXPECT_EQ(error(run("false", {})), "Command failed: ");
  // Death by a signal reads like a failing exit code with nothing on standard error.
  EXPECT_EQ(error(run("sh", {"-c", "kill -9 $$"})), "Command failed: ");
  // Octal 377 is the byte FF, invalid alone, and 341 200 is the start of a three-byte character;
  // each becomes one U+FFFD. The literal is split because the "b" would otherwise be read as part
  // of the hex escape.
  EXPECT_EQ(output(run("printf", {"a\\377b\\341\\200"})), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(ExecuteCommand, RunsInTheGivenFolderWithStandardInputAtItsEnd) {
  TempDir dir;
  auto canonical = std::filesystem::canonical(dir.path()).string();
  EXPECT_EQ(output(run("pwd", {}, canonical)), canonical + "\n");
  EXPECT_EQ(output(run("pwd", {})), std::filesystem::current_path().string() + "\n");
  // cat returns only when its input ends, so an open standard input would hang here.
  EXPECT_EQ(output(run("cat", {})), "");
  EXPECT_EQ(error(run("pwd", {}, "")), "Failed to execute command: No such file or directory (os error 2)");
}

TEST(ExecuteCommand, LargeOutputOnEitherStreamCannotStallTheChild) {
  // 1 MiB is more than a pipe holds by default, so the child blocks until standard error is
  // drained. Reading standard output to its end first would deadlock, since "done" comes only
  // afterwards. The second command fills the other stream.
  auto big_err = run("sh", {"-c", "head -c 1048576 /dev/zero | tr '\\0' e >&2; echo done"});
  EXPECT_EQ(output(big_err), "done\n");
  auto big_out = run("sh", {"-c", "head -c 1048576 /dev/zero | tr '\\0' o; echo x >&2"});
  EXPECT_EQ(output(big_out).size(), 1048576u);
}

TEST(ExecuteCommand, StartFailures) {
  EXPECT_EQ(error(run("tarnel-no-such-program", {})),
            "Failed to execute command: No such file or directory (os error 2)");
  EXPECT_EQ(error(run("", {})), "Failed to execute command: No such file or directory (os error 2)");
  // The explicit length keeps the NUL inside the string. Program arguments end at a NUL, so this
  // one can't be passed whole and is refused, not cut to "a".
  EXPECT_EQ(error(run("echo", {std::string("a\0b", 3)})), "Failed to execute command: Invalid argument (os error 22)");
}

TEST(ExecuteCommand, ArgumentErrors) {
  auto call = [](Json args) { return error(execute_command(args, CommandCaller{"main"})); };
  EXPECT_EQ(call(Json{{"args", Json::array()}}),
            "invalid args `command` for command `execute_command`: command execute_command missing required key command");
  EXPECT_EQ(call(Json{{"command", "true"}}),
            "invalid args `args` for command `execute_command`: command execute_command missing required key args");
  // A single string isn't taken as a list of one.
  EXPECT_EQ(call(Json{{"command", "true"}, {"args", "-p"}}),
            "invalid args `args` for command `execute_command`: invalid type: string \"-p\", expected a sequence");
  EXPECT_EQ(call(Json{{"command", "true"}, {"args", {"-p", 1}}}),
            "invalid args `args` for command `execute_command`: invalid type: integer `1`, expected a string");
  EXPECT_EQ(call(Json{{"command", "true"}, {"args", Json::array()}, {"cwd", false}}),
            "invalid args `cwd` for command `execute_command`: invalid type: boolean `false`, expected a string");
}

// A cut-off but so far valid sequence becomes one replacement, as E1 80 does before "A". Where the
// second byte is already impossible, each byte is replaced alone: F0 80 gives two, the surrogate
// ED A0 80 three, and F4 90 80 80, beyond U+10FFFF, four.
TEST(LossyUtf8, ReplacesEachMaximalSubpart) {
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"plain \xC3\xA9 \xF0\x9F\x94\xA5", "plain \xC3\xA9 \xF0\x9F\x94\xA5"},
      {"\xE1\x80" "A", "\xEF\xBF\xBD" "A"},
      {"\xF0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"end\xF0\x9F\x94", "end\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sysutil::lossy_utf8(c.bytes), c.text);
    // No case holds a replacement character to begin with, so the text is unchanged exactly when
    // the bytes were valid.
    EXPECT_EQ(sysutil::is_valid_utf8(c.bytes), c.bytes == c.text);
  }
}

}  // namespace
}  // namespace tarnel::project
