/*
 * Checks the project file commands from the path rules up to the bytes on disk. The first tests
 * feed texts to the path functions without touching the file system; the fixture's tests then run
 * the guarded commands against real files, links and FIFOs, and the last test sends arguments that
 * must be refused. Commands are reached through the two guarded constants, so results and error
 * texts are compared as the guard returns them. Errors are compared in full, which makes their
 * wording part of what is tested.
 */
#include "src/host/project/project_files.hpp"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <vector>

#include <gtest/gtest.h>

#include "src/framework/args.hpp"
#include "test_support.hpp"

namespace tarnel::project {
namespace {

using framework::CommandCaller;
using framework::CommandResult;
using framework::Json;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Called in the guard the dispatcher applies, with every folder taken for a
// running suite's: the file rules are tested here, the suite rule in
// emulator_suites_test.
const FolderCheck kAnyFolder = [](const std::string&) { return std::optional<std::string>(); };
const framework::CommandHandler read_project_file =
    framework::guarded("read_project_file", [](const Json& args, const CommandCaller& caller) {
      // The qualifier is needed: inside this unnamed namespace the bare name finds the constant
      // being defined, not the three-argument function.
      return project::read_project_file(args, caller, kAnyFolder);
    });
const framework::CommandHandler write_project_file =
    framework::guarded("write_project_file", [](const Json& args, const CommandCaller& caller) {
      return project::write_project_file(args, caller, kAnyFolder);
    });

// This text answers for how a path is written, kFileOutside for where it leads on disk. Both come
// back without the "Failed to ..." prefix that system failures carry.
const std::string kStayInside = "Path must stay inside the project root";
const std::string kMustBeRelative = "Path must be relative to the project root";
const std::string kRootAbsolute = "Project root must be an absolute path";
const std::string kFileOutside = "Project file must stay inside the project root";

// A ".." component is refused even where the result would stay inside, as in
// "sub/../firebase.json", while "..." is an ordinary name. Backslashes count as separators, but a
// leading one gets the stay-inside text and a leading slash the must-be-relative one. The root is
// judged first: "p" with "/x.json" reports the root.
TEST(ProjectPathRules, JoinsOrRefusesOnTheTextsAlone) {
  struct Case {
    const char* root;
    const char* relative;
    const char* joined;  // empty when refused
    // Empty marks a case that must succeed; the loop chooses its branch by this field, not by
    // `joined`.
    std::string error;
  } cases[] = {
      {"/p", "firebase.json", "/p/firebase.json", ""},
      {"/p/", "firebase.json", "/p/firebase.json", ""},
      {"/p", "./firestore.indexes.json", "/p/firestore.indexes.json", ""},
      {"/p", "config\\indexes.json", "/p/config/indexes.json", ""},
      {"/p", "a//b/./c.json", "/p/a/b/c.json", ""},
      {"/p", "", "/p/", ""},
      {"/p", "...", "/p/...", ""},
      {"/p", "C:x.json", "/p/C:x.json", ""},
      {"/p", "sub/../firebase.json", "", kStayInside},
      {"/p", "..", "", kStayInside},
      {"/p", "x/..", "", kStayInside},
      {"/p", "a\\..\\b", "", kStayInside},
      {"/p", "\\x.json", "", kStayInside},
      {"/p", "\\\\server\\share\\x", "", kStayInside},
      {"/p", "/x.json", "", kMustBeRelative},
      {"/p", "//server/share", "", kMustBeRelative},
      {"p", "/x.json", "", kRootAbsolute},
      {"", "x", "", kRootAbsolute},
      {"\\p", "x", "", kRootAbsolute},
      {"./p", "../x", "", kRootAbsolute},
  };
  for (const auto& c : cases) {
    auto resolved = resolve_project_path(c.root, c.relative);
    if (c.error.empty()) {
      // Compared as text, not as a path, so the empty relative path must give "/p/" with its
      // trailing slash.
      EXPECT_EQ(resolved.path, std::optional<std::string>(c.joined)) << c.root << " + " << c.relative;
    } else {
      EXPECT_FALSE(resolved.path) << c.root << " + " << c.relative;
      EXPECT_EQ(resolved.error, c.error) << c.root << " + " << c.relative;
    }
  }
}

// "/work/app-old" begins with the characters of "/work/app" yet is a different folder, so a bare
// prefix test would be wrong. A folder counts as inside itself, and "/" must work although it
// already ends in the separator.
TEST(ProjectPathRules, ContainmentComparesWholeComponents) {
  EXPECT_TRUE(is_inside("/work/app", "/work/app"));
  EXPECT_TRUE(is_inside("/work/app/x.json", "/work/app"));
  EXPECT_TRUE(is_inside("/x", "/"));
  EXPECT_FALSE(is_inside("/work/app-old/x.json", "/work/app"));
  EXPECT_FALSE(is_inside("/work", "/work/app"));
}

// The root is a subfolder of the temporary folder, so a test can place files beside it that are
// outside the project and still removed with it.
class ProjectFilesTest : public ::testing::Test {
 protected:
  // root() reads dir_, which is already built here because members are initialised before the
  // constructor's body runs.
  ProjectFilesTest() { std::filesystem::create_directories(root()); }

  std::filesystem::path root() const { return dir_.path() / "app"; }
  std::string root_text() const { return root().string(); }

  CommandResult read(const std::string& relative) {
    return read_project_file(Json{{"projectRoot", root_text()}, {"relativePath", relative}}, CommandCaller{"main"});
  }
  CommandResult write(const std::string& relative, const std::string& content) {
    return write_project_file(Json{{"projectRoot", root_text()}, {"relativePath", relative}, {"content", content}},
                              CommandCaller{"main"});
  }

  TempDir dir_;
};

void expect_error(const CommandResult& result, const std::string& text) {
  // A fatal failure returns from this helper alone, which keeps error_text() from being asked of a
  // success; the calling test goes on.
  ASSERT_FALSE(result.is_ok()) << result.value();
  EXPECT_EQ(result.error_text(), text);
}

TEST_F(ProjectFilesTest, ReadAnswersTheTextByteForByte) {
  // Starts with a byte order mark and has CRLF line ends; a reader that dropped the mark or
  // normalised the lines would fail the comparison.
  const std::string text = "\xEF\xBB\xBF{\r\n  \"firestore\": {}\r\n}";
  write_file(root() / "firebase.json", text);
  write_file(root() / "empty.json", "");
  for (auto relative : {"firebase.json", "./firebase.json", ".\\firebase.json"}) {
    auto result = read(relative);
    ASSERT_TRUE(result.is_ok()) << relative << ": " << result.error_text();
    EXPECT_EQ(result.value(), text);
  }
  EXPECT_EQ(read("empty.json").value(), "");
}

TEST_F(ProjectFilesTest, ReadFailuresCarryTheirStage) {
  // By the rule in sequence_length, 0xE9 at index 3 needs two continuation bytes, but the text
  // ends at 4 bytes, so it is ill-formed.
  write_file(root() / "latin1.json", "caf\xE9");
  expect_error(read("missing.json"), "Failed to resolve project file: No such file or directory (os error 2)");
  // An empty path and "." both name the root, which resolves, so the failure comes a stage later
  // than for a missing file.
  expect_error(read(""), "Failed to read project file: Is a directory (os error 21)");
  expect_error(read("."), "Failed to read project file: Is a directory (os error 21)");
  expect_error(read("latin1.json"), "Failed to read project file: stream did not contain valid UTF-8");
  // Neither `config` nor firebase.json exists here, so this answer shows that the text rule comes
  // before any lookup on disk.
  expect_error(read("config/../firebase.json"), kStayInside);
  expect_error(read_project_file(Json{{"projectRoot", (dir_.path() / "gone").string()}, {"relativePath", "x"}},
                                 CommandCaller{"main"}),
               "Failed to resolve project root: No such file or directory (os error 2)");
}

TEST_F(ProjectFilesTest, ReadFollowsLinksOnlyWhileTheyStayInside) {
  // The sibling's name extends the root's own, so comparing resolved paths as plain prefixes would
  // let both outward links through.
  std::filesystem::create_directories(dir_.path() / "app-old");
  write_file(dir_.path() / "app-old/secret.json", "outside");
  write_file(root() / "real.json", "inside");
  std::filesystem::create_directory_symlink(dir_.path() / "app-old", root() / "old");
  std::filesystem::create_symlink(dir_.path() / "app-old/secret.json", root() / "secret.json");
  std::filesystem::create_symlink(root() / "real.json", root() / "alias.json");

  expect_error(read("old/secret.json"), kFileOutside);
  expect_error(read("secret.json"), kFileOutside);
  EXPECT_EQ(read("alias.json").value(), "inside");
}

TEST_F(ProjectFilesTest, ReadRefusesAFifoWithoutWaitingForAWriter) {
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here: a regression
  // would hang the test instead of failing an expectation.
  ASSERT_EQ(::mkfifo((root() / "pipe.json").c_str(), 0600), 0);
  expect_error(read("pipe.json"), "Failed to read project file: not a regular file");
}

TEST_F(ProjectFilesTest, WriteCreatesOrReplacesTheWholeFile) {
  ASSERT_TRUE(write("firestore.indexes.json", "{\n  \"indexes\": []\n}\n").is_ok());
  EXPECT_EQ(read_file(root() / "firestore.indexes.json"), "{\n  \"indexes\": []\n}\n");
  // The new content is 2 bytes against 20 before, so a write that did not drop the old tail would
  // show.
  ASSERT_TRUE(write("./firestore.indexes.json", "{}").is_ok());
  EXPECT_EQ(read_file(root() / "firestore.indexes.json"), "{}");
  auto result = write("firestore.indexes.json", "");
  ASSERT_TRUE(result.is_ok());
  // A successful write answers JSON null.
  EXPECT_EQ(result.value(), nullptr);
  EXPECT_EQ(read_file(root() / "firestore.indexes.json"), "");

  std::filesystem::create_directories(root() / "config");
  // Linux allows a backslash in a file name, so the next line checks that the text went into the
  // `config` folder and not into a file called "config\indexes.json".
  ASSERT_TRUE(write("config\\indexes.json", "nested").is_ok());
  EXPECT_EQ(read_file(root() / "config/indexes.json"), "nested");
}

TEST_F(ProjectFilesTest, WriteNeverCreatesFoldersOrLeavesTheRoot) {
  // The target itself may be missing, as a new file is, but its parent must exist; the error
  // therefore names the parent.
  expect_error(write("config/firestore.indexes.json", "x"),
               "Failed to resolve project file parent: No such file or directory (os error 2)");
  EXPECT_FALSE(std::filesystem::exists(root() / "config"));

  expect_error(write("config/../firestore.indexes.json", "x"), kStayInside);
  // Here the target is the root itself, whose parent lies outside the project. With "/" as the
  // root there is no parent to compare, hence the separate text below.
  expect_error(write("", "x"), kFileOutside);
  expect_error(write(".", "x"), kFileOutside);
  expect_error(write_project_file(Json{{"projectRoot", "/"}, {"relativePath", "."}, {"content", "x"}},
                                  CommandCaller{"main"}),
               "Project file must have a parent directory");

  std::filesystem::create_directories(dir_.path() / "app-old");
  std::filesystem::create_directory_symlink(dir_.path() / "app-old", root() / "lib");
  expect_error(write("lib/x.json", "x"), kFileOutside);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "app-old/x.json"));

  std::filesystem::create_directories(root() / "folder.json");
  expect_error(write("folder.json", "x"), "Failed to write project file: Is a directory (os error 21)");
}

TEST_F(ProjectFilesTest, WriteRefusesALinkOrAFifoAtTheFileItself) {
  write_file(dir_.path() / "outside.json", "untouched");
  // The link stands directly in the root, so the parent passes the containment check and the
  // refusal must come from looking at the last name itself. Reading, by contrast, follows links
  // that stay inside.
  std::filesystem::create_symlink(dir_.path() / "outside.json", root() / "firestore.indexes.json");
  expect_error(write("firestore.indexes.json", "x"), "Failed to write project file: the file is a symbolic link");
  EXPECT_EQ(read_file(dir_.path() / "outside.json"), "untouched");

  ASSERT_EQ(::mkfifo((root() / "pipe.json").c_str(), 0600), 0);
  expect_error(write("pipe.json", "x"), "Failed to write project file: not a regular file");
}

// Only the target and the files the test made stand in the folder afterwards.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ProjectFilesTest, WriteReplacesByRenameKeepingTheModeAndTheOldContentOnFailure) {
  write_file(root() / "firestore.indexes.json", "old");
  // Replacing by rename brings in a new file with its own mode. 0640 differs from 0600 and from
  // the 0644 a umask of 022 gives, so a mode that was not carried over would show.
  std::filesystem::permissions(root() / "firestore.indexes.json", std::filesystem::perms(0640));
  auto before = std::filesystem::status(root() / "firestore.indexes.json");
  ASSERT_TRUE(write("firestore.indexes.json", "new").is_ok());
  EXPECT_EQ(read_file(root() / "firestore.indexes.json"), "new");
  EXPECT_EQ(std::filesystem::status(root() / "firestore.indexes.json").permissions(), before.permissions());

  // A write that fails part-way (the file-size limit holds even for root)
  // leaves the old content and no temporary file.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Passing the limit raises SIGXFSZ, which ends the process by default; once ignored, the write
  // fails with error 27 instead.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // The soft limit alone is lowered, so it can be raised again without privileges. Of the 27 bytes
  // written below, four fit before the failure.
  small.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Kept and judged after the limit is lifted, since the limit covers the whole process, including
  // any file the test report goes to.
  auto result = write("firestore.indexes.json", "much longer than four bytes");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  expect_error(result, "Failed to write project file: File too large (os error 27)");
  EXPECT_EQ(read_file(root() / "firestore.indexes.json"), "new");
  EXPECT_EQ(names_in(root()), std::vector<std::string>{"firestore.indexes.json"});
}

TEST(ProjectFileArguments, FirstUnreadableArgumentAnswers) {
  CommandCaller caller{"main"};
  expect_error(read_project_file(Json::object(), caller),
               "invalid args `projectRoot` for command `read_project_file`: "
               "command read_project_file missing required key projectRoot");
  // A null is a value of the wrong type, not a missing key, and gets a different text.
  expect_error(read_project_file(Json{{"projectRoot", "/p"}, {"relativePath", nullptr}}, caller),
               "invalid args `relativePath` for command `read_project_file`: invalid type: null, expected a string");
  expect_error(write_project_file(Json{{"relativePath", "x"}}, caller),
               "invalid args `projectRoot` for command `write_project_file`: "
               "command write_project_file missing required key projectRoot");
  // The root is relative too, but arguments are all read before any path rule is applied, so the
  // missing content answers first.
  expect_error(write_project_file(Json{{"projectRoot", "relative"}, {"relativePath", "x"}}, caller),
               "invalid args `content` for command `write_project_file`: "
               "command write_project_file missing required key content");
  expect_error(write_project_file(Json{{"projectRoot", "/p"}, {"relativePath", "x"}, {"content", 5}}, caller),
               "invalid args `content` for command `write_project_file`: invalid type: integer `5`, expected a string");
  // With every argument readable the path rules decide, and the root's comes before the one "/x"
  // breaks.
  expect_error(write_project_file(Json{{"projectRoot", "relative"}, {"relativePath", "/x"}, {"content", ""}}, caller),
               kRootAbsolute);
}

}  // namespace
}  // namespace tarnel::project
