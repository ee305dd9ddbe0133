/*
 * Makes the first launch of a user the running instance and passes later launches on to it. The
 * lock on instance.lock decides who is first; instance.sock only carries messages. A later launch
 * connects, sends one JSON object, ends its sending side to mark the end of the message and waits
 * for kAccepted. The listener thread answers before it calls on_launch_ and serves one connection
 * at a time, so a slow callback delays the next launch. The destructor stops that thread and gives
 * up the lock, so the object has to live as long as the instance should be reachable.
 */
#include "src/platform/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <nlohmann/json.hpp>

#include "src/sysutil/os_error.hpp"

namespace tarnel::platform {
namespace {

// Bounds what read_all gathers, 1048576 bytes, so a peer that keeps sending cannot fill the
// memory.
constexpr std::size_t kMaxMessage = 1 << 20;
constexpr char kAccepted[] = "ok";

// Reads errno, so it has to run before another call can change it.
std::string os_error(const std::string& what) { return what + ": " + sysutil::os_error_text(errno); }

// The folder must be ours alone: a real directory (no link), owned by us, 0700.
std::optional<std::string> ensure_private_folder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return os_error("Failed to create " + folder.string());
  struct stat st {};
  // lstat does not follow links, so a link to a real folder fails the S_ISDIR test below.
  if (::lstat(folder.c_str(), &st) != 0) return os_error("Failed to inspect " + folder.string());
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    return "Refusing the instance folder " + folder.string() + ": it is not a folder of this user";
  }
  // For a mode of 0755 the mask leaves 0055, so the folder is narrowed; for 0700 it leaves 0 and
  // nothing is changed.
  if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    return os_error("Failed to make " + folder.string() + " private");
  }
  return std::nullopt;
}

// The kernel supplies the peer's user id, so the answer does not rest on what the peer sends. A
// failed query counts as another user.
bool same_user(int fd) {
  struct ucred cred {};
  socklen_t length = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == ::geteuid();
}

std::optional<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating NUL has to fit as well: with Linux's 108-byte sun_path, 107 bytes is the
  // longest path taken.
  if (path.native().size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  return address;
}

void set_timeouts(int fd, int seconds) {
  // The limit applies to each single recv or send, not to the exchange as a whole.
  timeval tv{seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // MSG_NOSIGNAL makes a vanished peer an ordinary EPIPE failure instead of a SIGPIPE, which
    // would end the process by default.
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Messages carry no length: one ends where the peer shuts its sending side. A timeout, an error or
// too much data discards what was read so far.
std::optional<std::string> read_all(int fd) {
  std::string data;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return data;
    data.append(buffer, static_cast<std::size_t>(n));
    if (data.size() > kMaxMessage) return std::nullopt;
  }
}

// Hands the launch to the running instance; false when nobody answered.
bool hand_over(const sockaddr_un& address, const Launch& self) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && same_user(fd)) {
    set_timeouts(fd, 5);
    nlohmann::json message{{"args", self.args}, {"cwd", self.cwd}};
    // With the replace handler, bytes that are not valid UTF-8 become U+FFFD; the default handler
    // would throw on such an argument.
    if (write_all(fd, message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))) {
      ::shutdown(fd, SHUT_WR);
      auto reply = read_all(fd);
      ok = reply && *reply == kAccepted;
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

std::filesystem::path single_instance_folder(const std::string& identifier) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative or empty value is passed over. For identifier "app" and user 1000 the fallback is
  // /tmp/app-1000.
  if (runtime && runtime[0] == '/') return std::filesystem::path(runtime) / identifier;
  return std::filesystem::path("/tmp") / (identifier + "-" + std::to_string(::geteuid()));
}

SingleInstance::Outcome SingleInstance::acquire(const std::filesystem::path& folder, const Launch& self,
                                                std::function<void(Launch)> on_launch) {
  if (auto error = ensure_private_folder(folder)) return *error;
  std::filesystem::path socket_path = folder / "instance.sock";
  auto address = socket_address(socket_path);
  if (!address) return "The instance socket path is too long: " + socket_path.string();

  std::filesystem::path lock_path = folder / "instance.lock";
  // The lock lives on the open descriptor, not in the file, so a leftover file blocks nobody.
  // O_CLOEXEC keeps programs started later from inheriting the descriptor and holding the lock
  // after this process has ended.
  int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return os_error("Failed to open " + lock_path.string());

  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    // close may overwrite errno, which os_error needs.
    int code = errno;
    ::close(lock_fd);
    if (code != EWOULDBLOCK) {
      errno = code;
      return os_error("Failed to lock " + lock_path.string());
    }
    // The running instance may still be between taking the lock and listening.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      if (hand_over(*address, self)) return HandedOver{};
      ::usleep(50'000);
    }
    return std::string("Another instance of Tarnel is running but did not answer");
  }

  // From here on the object owns the descriptors, so the early returns below clean up through its
  // destructor.
  std::unique_ptr<SingleInstance> instance(new SingleInstance());
  instance->lock_fd_ = lock_fd;
  instance->socket_path_ = socket_path;
  instance->on_launch_ = std::move(on_launch);
  ::unlink(socket_path.c_str());  // left behind by an instance that did not end cleanly
  // bind fails when the path already exists, hence the unlink above. It comes after the lock was
  // won, so it does not remove the socket of an instance that still holds the lock.
  instance->listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (instance->listen_fd_ < 0) return os_error("Failed to create the instance socket");
  if (::bind(instance->listen_fd_, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::listen(instance->listen_fd_, 8) != 0) {
    return os_error("Failed to listen on " + socket_path.string());
  }
  if (::pipe2(instance->stop_pipe_, O_CLOEXEC) != 0) return os_error("Failed to create a pipe");
  // The thread starts last because it reads the fields without a mutex. The raw pointer stays
  // valid when the unique_ptr is moved, as the object itself stays in place.
  SingleInstance* raw = instance.get();
  instance->listener_ = std::thread([raw] { raw->listen_loop(); });
  return instance;
}

// The thread is joined before the descriptors it polls are closed, and the socket is unlinked
// before the lock is released; otherwise a new instance could bind its socket and have it removed
// here. on_launch must not destroy the object, since the listener thread would then join itself.
SingleInstance::~SingleInstance() {
  if (listener_.joinable()) {
    char stop = 1;
    (void)!::write(stop_pipe_[1], &stop, 1);
    listener_.join();
  }
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    ::unlink(socket_path_.c_str());
  }
  for (int fd : stop_pipe_) {
    if (fd >= 0) ::close(fd);
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

void SingleInstance::listen_loop() {
  for (;;) {
    // The pipe is what wakes a poll without a timeout: the destructor writes one byte and the loop
    // returns.
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (!same_user(fd)) {
      ::close(fd);
      continue;
    }
    set_timeouts(fd, 2);
    std::optional<Launch> launch;
    if (auto data = read_all(fd)) {
      // With exceptions turned off, malformed JSON yields a discarded value, which is not an
      // object and so leaves launch empty.
      auto parsed = nlohmann::json::parse(*data, nullptr, false);
      if (parsed.is_object() && parsed.value("args", nlohmann::json()).is_array()) {
        Launch l;
        for (const auto& arg : parsed["args"]) {
          if (arg.is_string()) l.args.push_back(arg.get<std::string>());
        }
        if (parsed.contains("cwd") && parsed["cwd"].is_string()) l.cwd = parsed["cwd"].get<std::string>();
        launch = std::move(l);
      }
    }
    // An unusable message gets no reply, so hand_over on the other side answers false.
    if (launch) write_all(fd, kAccepted);
    ::close(fd);
    if (launch && on_launch_) on_launch_(std::move(*launch));
  }
}

}  // namespace tarnel::platform
