/*
 * Builds the table of file commands that pages can call. Every command is wrapped by with_target,
 * which first runs the scope check and path resolution in target and calls the command's own body
 * only with an accepted Target. The bodies work on the resolved path but report errors with the
 * path as given. File contents pass through read_bytes and write_bytes, which answer an error text
 * or nothing. The commands share no state beyond the scope lookup captured in the closures.
 */
#include "src/framework/plugins/fs_plugin.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <variant>

#include "src/framework/plugins/bytes.hpp"
#include "src/sysutil/file_io.hpp"
#include "src/sysutil/utf8.hpp"

namespace tarnel::framework::plugins {

namespace fs = std::filesystem;

namespace {

// Write access adds the symbolic link check in target, and mkdir and remove count as writes for
// that reason.
enum class Access { read, write };

// Both forms travel together: I/O uses the resolved path, while messages quote the given one so a
// page sees its own spelling.
struct Target {
  std::string given;
  fs::path resolved;
};

std::string failure(const char* what, const std::string& path, int err) {
  return std::string(what) + " " + path + ": " + std::strerror(err);
}

// Writes go through the descriptor of a file opened without following a
// symbolic link at the final component: a link there is refused (ELOOP), even
// one that points inside the scope. The open never blocks (a FIFO without a
// reader answers at once) and anything but a regular file is refused before a
// byte is written.
std::optional<std::string> write_bytes(const Target& t, std::string_view bytes, bool append) {
  // O_TRUNC is left out on purpose of order: the file is emptied by ftruncate only after fstat has
  // shown it to be regular. With O_APPEND each write lands at the current end of the file.
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : 0);
  int fd = ::open(t.resolved.c_str(), flags, 0644);
  // ENXIO is what a non-blocking, write-only open of a FIFO without a reader gives, so it gets the
  // same message as other non-regular files.
  if (fd < 0 && errno == ENXIO) return "failed to open file " + t.given + ": " + sysutil::kNotRegularFile;
  if (fd < 0) return failure("failed to open file", t.given, errno);
  struct stat info {};
  std::optional<std::string> error;
  // The chain stops at the first failure, so no byte is written unless the type check and, when
  // replacing, the truncation have succeeded.
  if (::fstat(fd, &info) != 0) {
    error = failure("failed to open file", t.given, errno);
  } else if (!S_ISREG(info.st_mode)) {
    error = "failed to open file " + t.given + ": " + sysutil::kNotRegularFile;
  } else if (!append && ::ftruncate(fd, 0) != 0) {
    error = failure("failed to write file", t.given, errno);
  } else if (auto written = sysutil::write_all(fd, bytes)) {
    error = "failed to write file " + t.given + ": " + *written;
  }
  // Some file systems report a failed write only at close, so its result counts. An error found
  // earlier is kept, since it is nearer to the cause.
  if (::close(fd) != 0 && !error) error = failure("failed to write file", t.given, errno);
  return error;
}

// Only a regular file is read; a FIFO or a device is refused without waiting on it.
std::optional<std::string> read_bytes(const Target& t, std::string& out) {
  auto read = sysutil::read_regular_file(AT_FDCWD, t.resolved.c_str());
  if (read.error) {
    const char* what = read.stage == sysutil::ReadStage::open ? "failed to open file " : "failed to read file ";
    return what + t.given + ": " + *read.error;
  }
  out = std::move(read.bytes);
  return std::nullopt;
}

}  // namespace

PluginCommands fs_commands(ScopeLookup scopes) {
  // Checks the call's target against the scopes of its grants; every refusal
  // names the path as the page gave it. The I/O then uses the resolved path.
  auto target = [scopes](const Json& args, const CommandCaller& caller, const char* command,
                         Access access) -> std::variant<Target, CommandResult> {
    std::string given = required_string(args, "path");
    if (auto refused = scopes(std::string("plugin:fs|") + command, caller).path(given))
      return CommandResult::error(*refused);
    auto resolved = normalize_target_path(given);
    if (!resolved) return CommandResult::error("forbidden path: " + given);
    if (access == Access::write) {
      // Writes and removals never act through a link at the final component,
      // not even one that points inside the scope.
      struct stat st{};
      auto normal = fs::path(given).lexically_normal();
      std::error_code ec;
      auto place = fs::weakly_canonical(normal.parent_path(), ec) / normal.filename();
      if (::lstat(place.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return CommandResult::error("forbidden path: " + given);
    }
    return Target{given, *resolved};
  };

  // Joins the checks to a command body. The command name is held as a bare pointer, so it must
  // outlive the returned handler, as the string literals below do.
  auto with_target = [target](const char* command, Access access, auto body) {
    return [target, command, access, body](const Json& args, const CommandCaller& caller) {
      auto t = target(args, caller, command, access);
      if (auto* refused = std::get_if<CommandResult>(&t)) return *refused;
      return body(std::get<Target>(t), args);
    };
  };

  PluginCommands out;
  out.emplace_back("exists", with_target("exists", Access::read, [](const Target& t, const Json&) {
    std::error_code ec;
    // The status is taken without following a link. An error such as a denied folder yields an
    // unknown status, which counts as not existing and not as a failure.
    return CommandResult::ok(fs::exists(fs::symlink_status(t.resolved, ec)));
  }));
  out.emplace_back("mkdir", with_target("mkdir", Access::write, [](const Target& t, const Json& args) {
    std::error_code ec;
    bool recursive = flag(member(args, "options"), "recursive");
    if (recursive) {
      fs::create_directories(t.resolved, ec);
    } else if (!fs::create_directory(t.resolved, ec) && !ec) {
      ec = std::make_error_code(std::errc::file_exists);
    }
    if (ec) return CommandResult::error("failed to create directory " + t.given + ": " + ec.message());
    return CommandResult::ok();
  }));
  out.emplace_back("read_dir", with_target("read_dir", Access::read, [](const Target& t, const Json&) {
    std::error_code ec;
    Json entries = Json::array();
    // An error from opening or from increment ends the loop and is reported below, so a listing
    // that breaks halfway is not answered as complete.
    for (fs::directory_iterator it(t.resolved, ec), end; !ec && it != end; it.increment(ec)) {
      // The link itself and what it points to are asked separately. A link to a folder has both
      // isDirectory and isSymlink true, while a dangling link has only isSymlink.
      auto link = it->symlink_status(ec);
      auto status = it->status(ec);
      entries.push_back({{"name", sysutil::lossy_utf8(it->path().filename().string())},
                         {"isDirectory", fs::is_directory(status)},
                         {"isFile", fs::is_regular_file(status)},
                         {"isSymlink", fs::is_symlink(link)}});
      // One entry whose status cannot be read must not end the listing. The clear has to come
      // before increment, whose own error must survive to the loop test.
      ec.clear();
    }
    if (ec) return CommandResult::error("failed to read directory " + t.given + ": " + ec.message());
    return CommandResult::ok(std::move(entries));
  }));
  out.emplace_back("read_text_file", with_target("read_text_file", Access::read, [](const Target& t, const Json&) {
    std::string bytes;
    if (auto err = read_bytes(t, bytes)) return CommandResult::error(*err);
    // Bytes that are not UTF-8 are replaced, as JSON text cannot carry them; read_file is the way
    // to get the exact bytes.
    return CommandResult::ok(sysutil::lossy_utf8(bytes));
  }));
  out.emplace_back("read_file", with_target("read_file", Access::read, [](const Target& t, const Json&) {
    std::string bytes;
    if (auto err = read_bytes(t, bytes)) return CommandResult::error(*err);
    return CommandResult::ok(to_base64(bytes));
  }));
  out.emplace_back("write_text_file", with_target("write_text_file", Access::write, [](const Target& t, const Json& args) {
    std::string data = required_string(args, "data");
    if (auto err = write_bytes(t, data, flag(member(args, "options"), "append"))) return CommandResult::error(*err);
    return CommandResult::ok();
  }));
  out.emplace_back("write_file", with_target("write_file", Access::write, [](const Target& t, const Json& args) {
    // Decoding comes before the file is opened, so bad base64 leaves an existing file as it was.
    auto data = from_base64(required_string(args, "data"));
    if (!data) return CommandResult::error("argument `data` must be base64 text");
    if (auto err = write_bytes(t, *data, flag(member(args, "options"), "append"))) return CommandResult::error(*err);
    return CommandResult::ok();
  }));
  out.emplace_back("remove", with_target("remove", Access::write, [](const Target& t, const Json& args) {
    std::error_code ec;
    bool recursive = flag(member(args, "options"), "recursive");
    if (recursive) {
      fs::remove_all(t.resolved, ec);
    } else if (!fs::remove(t.resolved, ec) && !ec) {
      ec = std::make_error_code(std::errc::no_such_file_or_directory);
    }
    if (ec) return CommandResult::error("failed to remove " + t.given + ": " + ec.message());
    return CommandResult::ok();
  }));
  return out;
}

}  // namespace tarnel::framework::plugins
