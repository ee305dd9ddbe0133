/*
 * Reads and replaces text files under a project root that the folder check accepts. Both commands
 * first pass through project_target, which applies the text rules, resolves the root's links and
 * asks the check. Each then resolves the real location, of the file itself for a read and of its
 * parent folder for a write, and compares that with the resolved root before opening anything. A
 * write then works relative to the opened parent folder, through a temporary file.
 */
#include "src/host/project/project_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "src/framework/args.hpp"
#include "src/sysutil/file_io.hpp"
#include "src/sysutil/os_error.hpp"
#include "src/sysutil/utf8.hpp"

namespace tarnel::project {

namespace {

using framework::CommandResult;

constexpr char kMustBeAbsolute[] = "Project root must be an absolute path";
constexpr char kMustBeRelative[] = "Path must be relative to the project root";
constexpr char kMustStayInside[] = "Path must stay inside the project root";
constexpr char kFileOutsideRoot[] = "Project file must stay inside the project root";

// Cuts a path at any of the separators and drops empty and "." parts: "a//./b/" gives "a" and "b".
// A ".." is kept, so that resolve_project_path can see and refuse it. The parts are views into the
// given text, which must outlive them.
std::vector<std::string_view> split_components(std::string_view path, std::string_view separators) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  // At start == size the rest is an empty part, which is dropped, and start then moves past the
  // end. This is also how an empty path ends with no components.
  while (start <= path.size()) {
    std::size_t end = path.find_first_of(separators, start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") components.push_back(part);
    start = end + 1;
  }
  return components;
}

// The canonical path, every link, "." and ".." resolved; or the system's error.
struct Canonical {
  std::string path;
  std::string error;
  bool ok() const { return error.empty(); }
};

// realpath needs every component to exist, so a missing file or folder comes back as an error and
// not as a path.
Canonical canonicalize(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return {{}, sysutil::os_error_text(errno)};
  return {resolved.get(), {}};
}

}  // namespace

// Works on the texts alone. With root "/p", the relative path "a\b/./c.json" becomes
// "/p/a/b/c.json", and an empty one becomes "/p/". The root's own text is kept as given, including
// any ".." in it, which project_target resolves separately.
ResolvedPath resolve_project_path(std::string_view project_root, std::string_view relative_path) {
  if (project_root.empty() || project_root.front() != '/') return {std::nullopt, kMustBeAbsolute};
  if (!relative_path.empty() && relative_path.front() == '/') return {std::nullopt, kMustBeRelative};
  if (!relative_path.empty() && relative_path.front() == '\\') return {std::nullopt, kMustStayInside};
  auto components = split_components(relative_path, "/\\");
  for (auto component : components) {
    // Only a whole component counts, so a file named "a..b" passes.
    if (component == "..") return {std::nullopt, kMustStayInside};
  }
  std::string joined(project_root);
  if (joined.back() != '/') joined += '/';
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) joined += '/';
    joined.append(components[i]);
  }
  return {joined, {}};
}

// Comparing components keeps "/p/ab" from counting as inside "/p/a", as a plain prefix test would.
// Links and ".." are not resolved here, so callers pass canonical paths. The folder "/" has no
// components and therefore contains every path.
bool is_inside(std::string_view path, std::string_view folder) {
  auto path_parts = split_components(path, "/");
  auto folder_parts = split_components(folder, "/");
  if (folder_parts.size() > path_parts.size()) return false;
  for (std::size_t i = 0; i < folder_parts.size(); ++i) {
    if (path_parts[i] != folder_parts[i]) return false;
  }
  return true;
}

namespace {

// A project file's path joined under the root, and the root with every link
// resolved; or the refusal to answer.
struct ProjectTarget {
  std::string joined;
  std::string root;
  std::optional<CommandResult> refusal;
};

// The text rules run before the disk is touched, and the check sees the root only in resolved
// form, as FolderCheck requires. The joined path still starts with the root as the page gave it
// and may pass through links, so each command must resolve it and test it against `root` before
// use.
ProjectTarget project_target(const std::string& root, const std::string& relative, const FolderCheck& check) {
  auto joined = resolve_project_path(root, relative);
  if (!joined.path) return {{}, {}, CommandResult::error(joined.error)};
  auto canonical_root = canonicalize(root);
  if (!canonical_root.ok()) return {{}, {}, CommandResult::error("Failed to resolve project root: " + canonical_root.error)};
  if (auto refusal = check(canonical_root.path)) return {{}, {}, CommandResult::error(*refusal)};
  return {*joined.path, canonical_root.path, std::nullopt};
}

}  // namespace

CommandResult read_project_file(const framework::Json& args, const framework::CommandCaller& caller,
                                const FolderCheck& check) {
  framework::ArgReader reader(args, caller, "read_project_file");
  std::string root = reader.text("projectRoot");
  std::string relative = reader.text("relativePath");

  auto target = project_target(root, relative, check);
  if (target.refusal) return *target.refusal;
  auto canonical_file = canonicalize(target.joined);
  if (!canonical_file.ok()) return CommandResult::error("Failed to resolve project file: " + canonical_file.error);
  // The text rules cannot see links: one inside the project that leads elsewhere shows its real
  // location only now, after resolving.
  if (!is_inside(canonical_file.path, target.root)) return CommandResult::error(kFileOutsideRoot);

  // No-follow: a link put in place after the containment test is not followed.
  auto read = sysutil::read_regular_file(AT_FDCWD, canonical_file.path.c_str(), O_NOFOLLOW);
  if (read.error) return CommandResult::error("Failed to read project file: " + *read.error);
  if (!sysutil::is_valid_utf8(read.bytes)) {
    return CommandResult::error(std::string("Failed to read project file: ") + sysutil::kInvalidUtf8);
  }
  return CommandResult::ok(std::move(read.bytes));
}

namespace {

// A link, a folder or anything else that is no regular file at the target's
// name is refused; an existing file's permission bits carry over (none for a
// new file, which gets the usual 0666 less the umask).
std::optional<std::string> check_target(int dir_fd, const std::string& name, std::optional<mode_t>& mode) {
  struct stat info {};
  if (::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    // A missing name is no refusal: mode stays unset, which tells replace_in_folder that it is
    // creating a new file.
    return errno == ENOENT ? std::nullopt : std::optional<std::string>(sysutil::os_error_text(errno));
  }
  if (S_ISLNK(info.st_mode)) return "the file is a symbolic link";
  if (S_ISDIR(info.st_mode)) return sysutil::os_error_text(EISDIR);
  if (!S_ISREG(info.st_mode)) return sysutil::kNotRegularFile;
  mode = info.st_mode & 07777;
  return std::nullopt;
}

// Writes the content to a new file beside the target, in the folder that
// passed the containment test, and renames it over the target: a failure at
// any step leaves the old content whole, and the rename replaces whatever
// stands at the name without following it.
std::optional<std::string> replace_in_folder(int dir_fd, const std::string& name, const std::string& content) {
  std::optional<mode_t> mode;
  if (auto refusal = check_target(dir_fd, name, mode)) return refusal;
  // The process id separates processes and the counter separates writes within this one, so
  // concurrent writes get different temporary names. For "a.json" in process 812 the first is
  // ".a.json.tarnel-812-0".
  static std::atomic<unsigned> counter{0};
  std::string temp = "." + name + ".tarnel-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  // O_EXCL makes a name already taken an error instead of reusing that file. A replacement stays
  // private to its owner at 0600 until the old bits are set below.
  int fd = ::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode ? 0600 : 0666);
  if (fd < 0) return sysutil::os_error_text(errno);
  std::optional<std::string> error = sysutil::write_all(fd, content);
  // fchmod is not subject to the umask, so the old bits arrive exactly.
  if (!error && mode && ::fchmod(fd, *mode) != 0) error = sysutil::os_error_text(errno);
  // The data must reach the disk before the rename; otherwise a crash could leave the name
  // pointing at a file with incomplete content.
  if (!error && ::fsync(fd) != 0) error = sysutil::os_error_text(errno);
  // The descriptor is closed even after an earlier failure, and the first error is the one
  // reported.
  if (::close(fd) != 0 && !error) error = sysutil::os_error_text(errno);
  if (!error && ::renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) != 0) error = sysutil::os_error_text(errno);
  if (error) ::unlinkat(dir_fd, temp.c_str(), 0);
  return error;
}

}  // namespace

CommandResult write_project_file(const framework::Json& args, const framework::CommandCaller& caller,
                                 const FolderCheck& check) {
  framework::ArgReader reader(args, caller, "write_project_file");
  std::string root = reader.text("projectRoot");
  std::string relative = reader.text("relativePath");
  std::string content = reader.text("content");

  auto target = project_target(root, relative, check);
  if (target.refusal) return *target.refusal;

  // Trailing separators and "." parts are not components of their own.
  auto components = split_components(target.joined, "/");
  // Reached with root "/" and an empty relative path, where there is no name to write.
  if (components.empty()) return CommandResult::error("Project file must have a parent directory");
  // Splits the path into folder and name: "/p/a/b.json" gives "/p/a" and "b.json", while "/b.json"
  // leaves the parent at "/".
  std::string parent = "/";
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    if (i > 0) parent += '/';
    parent.append(components[i]);
  }
  std::string name(components.back());

  // The parent is resolved instead of the file, because the file may not exist yet. A link at the
  // file's own name is left for check_target to refuse.
  auto canonical_parent = canonicalize(parent);
  if (!canonical_parent.ok()) {
    return CommandResult::error("Failed to resolve project file parent: " + canonical_parent.error);
  }
  // This also stops an empty relative path in the usual case: for a root "/home/p" without links
  // the parent is "/home", which lies outside it.
  if (!is_inside(canonical_parent.path, target.root)) return CommandResult::error(kFileOutsideRoot);
  // The name needs something before the ending, so ".json" alone is refused, and the comparison is
  // case-sensitive.
  if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".json") != 0) return CommandResult::error(kJsonFilesOnly);

  const std::string failed = "Failed to write project file: ";
  // From here on the open descriptor stands for the folder that was tested. The check, the
  // temporary file and the rename all go through it, so moving or replacing the folder's path
  // meanwhile does not redirect them.
  int dir_fd = ::open(canonical_parent.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir_fd < 0) return CommandResult::error(failed + sysutil::os_error_text(errno));
  auto error = replace_in_folder(dir_fd, name, content);
  ::close(dir_fd);
  if (error) return CommandResult::error(failed + *error);
  return CommandResult::ok(nullptr);
}

}  // namespace tarnel::project
