#pragma once
// Whole-file reads and writes on descriptors, with failures as error texts.
#include <optional>
#include <string>
#include <string_view>

namespace tarnel::sysutil {

// Writes every byte, repeating interrupted writes; the error text on failure.
std::optional<std::string> write_all(int fd, std::string_view bytes);

enum class ReadStage { open, metadata, read };

struct FileRead {
  std::string bytes;
  std::optional<std::string> error;  // set on failure, with the stage that failed
  ReadStage stage = ReadStage::read;
};

// Reads a whole regular file. Anything else is refused before a byte is read,
// so a FIFO or a device cannot hold the caller: a folder with the system's
// "Is a directory" text, the rest with "not a regular file".
// `dir_fd` and `flags` go to openat (AT_FDCWD for a plain path).
FileRead read_regular_file(int dir_fd, const char* path, int flags = 0);

}  // namespace tarnel::sysutil
