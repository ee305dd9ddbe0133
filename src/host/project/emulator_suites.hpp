#pragma once
// The emulator suites running now, as the project commands need them: the
// working folders and programs of their processes. The page may name a project
// folder or a program only when it is one of these, compared as resolved paths,
// so the commands cannot be pointed at the rest of the account.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnel::project {

struct SuiteProcess {
  std::uint32_t pid = 0;
  std::string cwd;  // as the system resolves it; empty when it cannot be read
  std::string exe;
};

// Every process whose command line names an emulator suite (as
// find_firebase_emulator_pids finds them) and every process below one: the
// Emulator UI's server runs as a child of the suite. Read anew at every call.
std::vector<SuiteProcess> running_suite_processes();

// Answers the refusal of a folder (given with its links resolved) that is the
// working folder of no suite process, or nothing.
using FolderCheck = std::function<std::optional<std::string>(const std::string& canonical_folder)>;
// Answers the refusal of a program (as the page named it) that is not the
// `node` executable of a suite process, or nothing.
using ProgramCheck = std::function<std::optional<std::string>(const std::string& program)>;

inline constexpr char kNotASuiteFolder[] = "Project root must be the folder of a running emulator suite";
inline constexpr char kNotASuiteProgram[] = "Only the node program of a running emulator suite can be run";

FolderCheck suite_folder_check(std::function<std::vector<SuiteProcess>()> processes = running_suite_processes);
ProgramCheck suite_program_check(std::function<std::vector<SuiteProcess>()> processes = running_suite_processes);

}  // namespace tarnel::project
