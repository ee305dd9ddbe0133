/*
 * Starts a program with posix_spawnp, collects its two output streams through pipes and then waits
 * for its exit status. Failures to start, read or wait go into the outcome's error, while a
 * program that ran and failed only leaves succeeded false. The parent's write ends are closed
 * before drain runs, and drain runs before waitpid: the first lets the pipes reach their end, the
 * second keeps a child with much output from blocking on a full pipe.
 */
#include "src/sysutil/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "src/sysutil/os_error.hpp"

extern char** environ;

namespace tarnel::sysutil {

namespace {

// The system takes C strings, so "a\0b" would silently arrive as "a".
bool has_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

// Reads both pipes until each reaches its end. Closes both descriptors.
std::optional<std::string> drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  std::optional<std::string> error;
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0 && !error) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      error = os_error_text(errno);
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, a bare hang-up too, since read then returns 0 and marks the
      // end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        error = os_error_text(errno);
        break;
      }
      if (got == 0) {
        ::close(fds[i].fd);
        // poll skips negative descriptors, so the finished pipe drops out while the other goes on.
        fds[i].fd = -1;
        --open_count;
      } else {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
  // After an error this also closes pipes still in use, so a child that keeps writing fails
  // instead of blocking forever and holding up the waitpid that follows.
  for (auto& pfd : fds) {
    if (pfd.fd >= 0) ::close(pfd.fd);
  }
  return error;
}

}  // namespace

ChildOutcome run_to_completion(const ChildRequest& request) {
  ChildOutcome outcome;
  bool nul = has_nul(request.program) || (request.cwd && has_nul(*request.cwd));
  for (const auto& arg : request.args) nul = nul || has_nul(arg);
  if (nul) {
    outcome.error = os_error_text(EINVAL);
    return outcome;
  }

  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    outcome.error = os_error_text(errno);
    return outcome;
  }
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    outcome.error = os_error_text(errno);
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return outcome;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // dup2 leaves close-on-exec off on the copies, so these two survive the exec while the original
  // pipe ends do not.
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  // The child gets the three standard streams and none of the host's other descriptors.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (request.cwd) posix_spawn_file_actions_addchdir_np(&actions, request.cwd->c_str());

  // The child starts with no blocked signals and the default SIGPIPE, whatever
  // the calling thread has set for itself.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Without these flags the mask and the default set above would be ignored.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // The pointers borrow from request, which outlives the spawn. Program "ls" with args {"-l"}
  // gives {"ls", "-l", nullptr}, hence the two extra places.
  std::vector<char*> argv;
  argv.reserve(request.args.size() + 2);
  argv.push_back(const_cast<char*>(request.program.c_str()));
  for (const auto& arg : request.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawnp returns the error number itself, so errno is not consulted.
  int spawn_error = ::posix_spawnp(&pid, request.program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (spawn_error != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    outcome.error = os_error_text(spawn_error);
    return outcome;
  }

  outcome.error = drain(out_pipe[0], err_pipe[0], outcome.out, outcome.err);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      // A read error from drain came first and is kept.
      if (!outcome.error) outcome.error = os_error_text(errno);
      return outcome;
    }
  }
  // Exit code 3 and death by a signal both give false, with error left empty.
  outcome.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return outcome;
}

}  // namespace tarnel::sysutil
