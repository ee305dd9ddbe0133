#pragma once
// Files of an emulator's project folder, read and written on the page's behalf.
// Two guards keep every access inside the folder: rules on the path texts
// (resolve_project_path) and a containment test, by whole components, on the
// locations the file system resolves.
#include <optional>
#include <string>
#include <string_view>

#include "src/framework/command.hpp"
#include "src/host/project/emulator_suites.hpp"

namespace tarnel::project {

// The project root joined with the relative path, or one of the rule texts.
// The root must begin with "/"; in the relative path both "/" and "\" separate
// components, and a leading separator or a ".." anywhere is refused. Nothing
// on disk is touched.
struct ResolvedPath {
  std::optional<std::string> path;
  std::string error;
};
ResolvedPath resolve_project_path(std::string_view project_root, std::string_view relative_path);

// Whether `path` is `folder` or lies below it, compared by whole components.
bool is_inside(std::string_view path, std::string_view folder);

// Both commands accept only a root that, with its links resolved, is the
// working folder of a running emulator suite's process (`check`; by default
// the suites running now).

// Command {projectRoot, relativePath}: the file's whole text. Only a regular
// file is read.
framework::CommandResult read_project_file(const framework::Json& args, const framework::CommandCaller& caller,
                                           const FolderCheck& check = suite_folder_check());

// Command {projectRoot, relativePath, content}: replaces or creates one ".json"
// file in an existing folder inside the root. The content is written to a new
// file in that folder and renamed over the old one, so a failure leaves the old
// content whole; the old file's permission bits are kept. A symbolic link, a
// folder or any other non-regular file at the file's own name is refused.
framework::CommandResult write_project_file(const framework::Json& args, const framework::CommandCaller& caller,
                                            const FolderCheck& check = suite_folder_check());
inline constexpr char kJsonFilesOnly[] = "Only .json files can be written in the project";

}  // namespace tarnel::project
