/*
 * Writes buffers to descriptors, replaces files through a temporary neighbour and reads regular
 * files whole. Failures come back as texts in the result, and a failed read returns no partial
 * bytes.
 */
#include "src/sysutil/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>

#include "src/sysutil/os_error.hpp"

namespace tarnel::sysutil {

std::optional<std::string> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return os_error_text(errno);
    }
    // Treated as a failure, because repeating a write that makes no progress could loop forever.
    if (written == 0) return "failed to write whole buffer";
    // A short write is continued: after 4 of 10 bytes the view holds the last 6.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return std::nullopt;
}

std::optional<std::string> replace_file(const std::filesystem::path& file, std::string_view bytes) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  // The temporary file shares the folder, and so normally the file system, which rename needs. For
  // "a.json" in process 42 it is "a.json.tmp-42".
  auto temp = file;
  temp += ".tmp-" + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    // Stream errors stick, so this one test covers a failed open, write or flush.
    if (!out) {
      std::filesystem::remove(temp, ec);
      return std::string();
    }
  }
  std::filesystem::rename(temp, file, ec);
  if (ec) {
    // The text is taken first because remove overwrites ec.
    std::string reason = ec.message();
    std::filesystem::remove(temp, ec);
    return reason;
  }
  return std::nullopt;
}

FileRead read_regular_file(int dir_fd, const char* path, int flags) {
  FileRead result;
  // Non-blocking so that opening a FIFO with no writer returns at once.
  int fd = ::openat(dir_fd, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | flags);
  if (fd < 0) {
    result.error_number = errno;
    result.error = os_error_text(errno);
    result.stage = ReadStage::open;
    return result;
  }
  struct stat info {};
  // Asks about the open descriptor, not the path, so the file checked is the file read even if the
  // path is replaced meanwhile.
  if (::fstat(fd, &info) != 0) {
    result.error = os_error_text(errno);
    result.stage = ReadStage::metadata;
  } else if (S_ISDIR(info.st_mode)) {
    result.error = os_error_text(EISDIR);
  } else if (!S_ISREG(info.st_mode)) {
    result.error = kNotRegularFile;
  } else {
    // The size is only a hint; files under /proc may report 0 and still have contents, so the loop
    // reads until the end.
    result.bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[8192];
    for (;;) {
      ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        result.error = os_error_text(errno);
        result.bytes.clear();
        break;
      }
      if (got == 0) break;
      result.bytes.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  return result;
}

}  // namespace tarnel::sysutil
