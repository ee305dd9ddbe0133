/*
 * Runs a real node process that looks like an emulator suite and checks that the project commands
 * accept only what belongs to it. One test follows the suite's life: its folder is refused before
 * the start, accepted while it runs and refused again after the stop. In between, reading, writing
 * and running programs are each tried with the suite's own folders and node, then with near
 * misses. The steps share the same temporary folders and process, so their order matters.
 */
#include "src/host/project/emulator_suites.hpp"

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace tarnel::project {
namespace {

using framework::CommandCaller;
using framework::Json;
using testing::SpawnedProcess;
using testing::TempDir;

// Called the way the dispatcher calls them: in the guard of their registration.
const framework::CommandHandler read_project_file = testing::own_command("read_project_file");
const framework::CommandHandler write_project_file = testing::own_command("write_project_file");
const framework::CommandHandler execute_command = testing::own_command("execute_command");

const CommandCaller kCaller{"main"};

// A stand-in suite: a node process named like the emulators, with a child
// node (as the Emulator UI's server is) working in a folder of its own.
constexpr char kSuiteScript[] = R"(
const { spawn } = require('child_process');
const child = spawn(process.execPath, ['-e', 'setInterval(() => {}, 1000)'], { cwd: 'ui', stdio: 'ignore' });
setTimeout(() => console.log(child.pid), 100);
setInterval(() => {}, 1000);
)";

// Working folders of processes are reported with links resolved, so expected paths are resolved
// too. Throws if the path doesn't exist.
std::string resolved(const std::filesystem::path& path) { return std::filesystem::canonical(path).string(); }

TEST(EmulatorSuites, OnlyTheFoldersAndTheNodeOfARunningSuiteAreAccepted) {
  TempDir project;
  // Must exist before the suite starts: the script spawns its child with "ui" as working folder.
  std::filesystem::create_directories(project / "ui");
  testing::write_file(project / "firebase.json", "{\"firestore\":{}}");
  TempDir elsewhere;
  testing::write_file(elsewhere / "id_rsa", "private key");
  std::filesystem::create_directory_symlink(project.path(), elsewhere / "project-link");

  // Hands back the result unjudged, so the wait loop at the end can also use it while the folder
  // is still accepted.
  const auto refused_read = [&](const std::string& root) {
    return read_project_file(Json{{"projectRoot", root}, {"relativePath", "firebase.json"}}, kCaller);
  };
  // Before the suite runs, its folder is refused like any other.
  EXPECT_EQ(refused_read(project.path().string()).error_text(), kNotASuiteFolder);

  // The two words after the script do nothing in it; they only put the emulator's name and
  // subcommand on the command line.
  SpawnedProcess suite({"node", "-e", kSuiteScript, "firebase", "emulators:start"}, project.path().string());
  ASSERT_GT(suite.pid(), 0);
  ASSERT_FALSE(suite.read_line().empty()) << "the stand-in suite did not start its child";
  // The real path of the running binary, which the name "node" on the search path may reach only
  // through a link.
  const std::string node = std::filesystem::read_symlink("/proc/" + std::to_string(suite.pid()) + "/exe").string();

  auto processes = running_suite_processes();
  std::vector<std::string> folders;
  for (const auto& p : processes) folders.push_back(p.cwd);
  EXPECT_NE(std::find(folders.begin(), folders.end(), resolved(project.path())), folders.end());
  EXPECT_NE(std::find(folders.begin(), folders.end(), resolved(project / "ui")), folders.end()) << "the child";

  // Project files: the suite's folders, also reached through a link; nothing else.
  for (const auto& root : {project.path(), project / "ui/..", elsewhere / "project-link"}) {
    // All three roots lead to the same folder: directly, by stepping out of "ui" again, and
    // through a link that lies in a folder which is itself refused.
    auto read = read_project_file(Json{{"projectRoot", root.string()}, {"relativePath", "firebase.json"}}, kCaller);
    ASSERT_TRUE(read.is_ok()) << root << ": " << read.error_text();
    EXPECT_EQ(read.value(), "{\"firestore\":{}}");
  }
  // "ui" is accepted as the child's folder and the target exists, so only the step out of the root
  // can cause this refusal.
  EXPECT_EQ(read_project_file(Json{{"projectRoot", (project / "ui").string()}, {"relativePath", "../firebase.json"}},
                              kCaller)
                .error_text(),
            "Path must stay inside the project root");
  EXPECT_EQ(read_project_file(Json{{"projectRoot", elsewhere.path().string()}, {"relativePath", "id_rsa"}}, kCaller)
                .error_text(),
            kNotASuiteFolder);
  // Containing the suite's folder isn't enough, as "/" does: the root must be one of the folders
  // themselves.
  EXPECT_EQ(read_project_file(Json{{"projectRoot", "/"}, {"relativePath", "etc/hostname"}}, kCaller).error_text(),
            kNotASuiteFolder);

  auto write = [&](const std::string& root, const std::string& name) {
    return write_project_file(Json{{"projectRoot", root}, {"relativePath", name}, {"content", "{}"}}, kCaller);
  };
  EXPECT_TRUE(write(project.path().string(), "firestore.indexes.json").is_ok());
  EXPECT_EQ(testing::read_file(project / "firestore.indexes.json"), "{}");
  // A hidden file, another extension, .json in the middle of a name, and the bare extension with
  // no name before it.
  for (const char* name : {".bashrc", "x.desktop", "index.json.sh", ".json"}) {
    EXPECT_EQ(write(project.path().string(), name).error_text(), "Only .json files can be written in the project") << name;
    EXPECT_FALSE(std::filesystem::exists(project / name)) << name;
  }
  // The file name would be fine here, so the refusal comes from the folder.
  EXPECT_EQ(write(elsewhere.path().string(), "x.json").error_text(), kNotASuiteFolder);
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "x.json"));

  // Programs: the suite's node by its path, with the caller's arguments, in its folders.
  auto run = [&](const std::string& program, Json cwd = nullptr) {
    // The inner pair of strings becomes a JSON array, not an object. Its second item holds spaces,
    // quotes and parentheses and must reach node as one argument.
    Json request{{"command", program}, {"args", {"-p", "process.cwd() + ' ' + (1 + 1)"}}};
    if (!cwd.is_null()) request["cwd"] = cwd;
    return execute_command(request, kCaller);
  };
  auto ran = run(node, project.path().string());
  ASSERT_TRUE(ran.is_ok()) << ran.error_text();
  EXPECT_EQ(ran.value(), resolved(project.path()) + " 2\n");
  EXPECT_TRUE(run(node).is_ok());
  // Even the bare name "node" is refused: the program has to be given by the path of the running
  // binary.
  for (const std::string& other : {std::string("node"), std::string("sh"), std::string("/bin/sh"), std::string("")}) {
    EXPECT_EQ(run(other).error_text(), kNotASuiteProgram) << other;
  }
  EXPECT_EQ(run(node, elsewhere.path().string()).error_text(),
            "Working folder must be the folder of a running emulator suite");

  // Once the suite has stopped, its folder and its node are refused again.
  suite.stop();
  // The process may take a moment to disappear. This polls for at most 50 x 100 ms = 5 s and stops
  // at the first refusal; the check after the loop decides.
  for (int i = 0; i < 50 && refused_read(project.path().string()).is_ok(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(refused_read(project.path().string()).error_text(), kNotASuiteFolder);
}

}  // namespace
}  // namespace tarnel::project
