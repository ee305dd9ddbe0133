#pragma once
// Processes as /proc shows them. Only thread-group leaders are processes: the
// id of a further thread of a process names no process here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::process_info {

// The ids of every running process, in ascending order.
std::vector<std::uint32_t> list_process_ids();

// Whether `pid` is the id of a running process (not of one of its threads).
bool is_process(std::uint32_t pid);

// The process's arguments, each as raw bytes; empty when they cannot be read.
std::vector<std::string> read_command_line(std::uint32_t pid);

// The arguments made text and joined with single spaces, nothing quoted.
std::string joined_command_line(std::uint32_t pid);

// The id of the process's parent; nothing when the process is gone.
std::optional<std::uint32_t> parent_process_id(std::uint32_t pid);

// Whether a joined command line is that of an emulator suite: it holds both
// "firebase" and "emulators:start".
bool is_emulator_suite_command_line(std::string_view line);

// The target of /proc/<pid>/<name> (such as "cwd" or "exe"), made text.
std::optional<std::string> read_process_link(std::uint32_t pid, const char* name);

}  // namespace tarnel::process_info
