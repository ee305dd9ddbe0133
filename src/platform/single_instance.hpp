#pragma once
// One running instance per user: a lock file and a Unix socket in a private
// folder (0700, owned by the user) under $XDG_RUNTIME_DIR. The first launch
// holds the lock and listens; a later launch finds the lock taken, hands its
// arguments and working folder over the socket and is told to end. Only
// connections from the same user are accepted (SO_PEERCRED), both ways.
//
// Threads: the listener runs on a thread of its own and calls `on_launch`
// there; the owner carries the call to wherever it belongs.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace tarnel::platform {

struct Launch {
  std::vector<std::string> args;  // the program path first
  std::string cwd;
};

// "$XDG_RUNTIME_DIR/<identifier>", or "/tmp/<identifier>-<uid>" without a runtime folder.
std::filesystem::path single_instance_folder(const std::string& identifier);

class SingleInstance {
 public:
  struct HandedOver {};
  using Outcome = std::variant<std::unique_ptr<SingleInstance>, HandedOver, std::string>;

  // Becomes the running instance, or hands `self` to the one that runs, or
  // answers why neither could be done.
  static Outcome acquire(const std::filesystem::path& folder, const Launch& self,
                         std::function<void(Launch)> on_launch);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

 private:
  SingleInstance() = default;
  void listen_loop();

  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::filesystem::path socket_path_;
  std::function<void(Launch)> on_launch_;
  std::thread listener_;
};

}  // namespace tarnel::platform
