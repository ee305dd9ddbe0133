/*
 * Finds the processes that belong to a running emulator suite and builds two checks on them, one
 * for a folder and one for a program. The checks keep the process source as a function and call it
 * anew when they need the list, so they follow processes that start or end later. Nothing as the
 * answer means accepted; a text is the refusal.
 */
#include "src/host/project/emulator_suites.hpp"

#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "src/host/process_info/proc_table.hpp"

namespace tarnel::project {

namespace {

// realpath allocates its answer with malloc, hence free as the deleter; a path that cannot be
// resolved gives nothing.
std::optional<std::string> resolved(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

std::string_view file_name(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<SuiteProcess> running_suite_processes() {
  std::map<std::uint32_t, std::uint32_t> parents;
  std::set<std::uint32_t> suite;
  auto pids = process_info::list_process_ids();
  for (std::uint32_t pid : pids) {
    // Both collections are filled before the climb begins, because a parent can have a higher id
    // than its child.
    if (auto parent = process_info::parent_process_id(pid)) parents[pid] = *parent;
    if (process_info::is_emulator_suite_command_line(process_info::joined_command_line(pid))) suite.insert(pid);
  }
  std::vector<SuiteProcess> out;
  for (std::uint32_t pid : pids) {
    // Up the chain of parents to a suite process, or to the top.
    bool inside = false;
    // The parents were read at different moments and ids can be reused, so the links could form a
    // ring; this set ends the climb there. With 300 under 200 under 100, and 100 in the suite, 300
    // is found to be inside at the third step.
    std::set<std::uint32_t> seen;
    for (std::uint32_t at = pid; !inside && at > 1 && seen.insert(at).second;) {
      inside = suite.count(at) > 0;
      auto parent = parents.find(at);
      if (parent == parents.end()) break;
      at = parent->second;
    }
    if (!inside) continue;
    // An unreadable link becomes an empty text, which the folder check skips and which cannot
    // equal a resolved program path.
    out.push_back({pid, process_info::read_process_link(pid, "cwd").value_or(""),
                   process_info::read_process_link(pid, "exe").value_or("")});
  }
  return out;
}

FolderCheck suite_folder_check(std::function<std::vector<SuiteProcess>()> processes) {
  return [processes = std::move(processes)](const std::string& folder) -> std::optional<std::string> {
    for (const auto& process : processes()) {
      if (!process.cwd.empty() && process.cwd == folder) return std::nullopt;
    }
    return std::string(kNotASuiteFolder);
  };
}

// The program is resolved first because the exe link names the real file, so a symbolic link to
// node is compared by its target.
ProgramCheck suite_program_check(std::function<std::vector<SuiteProcess>()> processes) {
  return [processes = std::move(processes)](const std::string& program) -> std::optional<std::string> {
    // Named by its path, never looked up on the search path.
    auto real = program.empty() || program.front() != '/' ? std::nullopt : resolved(program);
    if (real && file_name(*real) == "node") {
      for (const auto& process : processes()) {
        if (process.exe == *real) return std::nullopt;
      }
    }
    return std::string(kNotASuiteProgram);
  };
}

}  // namespace tarnel::project
