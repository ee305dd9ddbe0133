#pragma once
// Whole-file reads and writes on descriptors, with failures as error texts.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel::sysutil {

// Writes every byte, repeating interrupted writes; the error text on failure.
std::optional<std::string> write_all(int fd, std::string_view bytes);

// Replaces a file's contents: they are written beside it and renamed over it,
// so a crash mid-write leaves the previous contents whole. Missing parent
// folders are made first. On failure the temporary file is gone and the reason
// is answered: the system's text when the rename failed, an empty text when
// the writing did.
std::optional<std::string> replace_file(const std::filesystem::path& file, std::string_view bytes);

// The refusal of anything that is not a regular file (a FIFO, a device, a socket).
inline constexpr char kNotRegularFile[] = "not a regular file";

enum class ReadStage { open, metadata, read };

struct FileRead {
  std::string bytes;
  std::optional<std::string> error;  // set on failure, with the stage that failed
  ReadStage stage = ReadStage::read;
  int error_number = 0;  // the system's number of the failure, when it has one
};

// Reads a whole regular file. Anything else is refused before a byte is read,
// so a FIFO or a device cannot hold the caller: a folder with the system's
// "Is a directory" text, the rest with "not a regular file".
// `dir_fd` and `flags` go to openat (AT_FDCWD for a plain path).
FileRead read_regular_file(int dir_fd, const char* path, int flags = 0);

}  // namespace tarnel::sysutil
