// Measures, in one run: the port-owner lookup (find_pid_on_port) and the
// listening-ports lookup (get_listening_ports_for_pid) over /proc, next to
// running `ss -ltnp` for the same answers. A listener child holds one port on
// IPv4 and IPv6; idle children bring the machine to a few hundred processes,
// so that the scan of every process's descriptors costs what it would on a
// desktop.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/median.hpp"
#include "src/host/process_info/listening_ports.hpp"
#include "src/host/process_info/proc_table.hpp"
#include "src/sysutil/child_process.hpp"

using namespace tarnel;

namespace {

constexpr std::size_t kProcessTarget = 400;
constexpr int kRuns = 41;

double median_ms(int runs, const std::function<void()>& body) { return bench::median_us(runs, body) / 1000.0; }

// A child that listens on one port over 127.0.0.1 and ::1 until killed.
pid_t start_listener(std::uint16_t& port) {
  int v4 = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a4{};
  a4.sin_family = AF_INET;
  a4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a4;
  if (::bind(v4, reinterpret_cast<sockaddr*>(&a4), sizeof a4) != 0 || ::listen(v4, 16) != 0) return -1;
  ::getsockname(v4, reinterpret_cast<sockaddr*>(&a4), &length);
  port = ntohs(a4.sin_port);
  int v6 = ::socket(AF_INET6, SOCK_STREAM, 0);
  int only = 1;
  ::setsockopt(v6, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
  sockaddr_in6 a6{};
  a6.sin6_family = AF_INET6;
  a6.sin6_addr = in6addr_loopback;
  a6.sin6_port = htons(port);
  if (::bind(v6, reinterpret_cast<sockaddr*>(&a6), sizeof a6) != 0 || ::listen(v6, 16) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    for (;;) ::pause();
  }
  ::close(v4);
  ::close(v6);
  return pid;
}

std::vector<pid_t> start_idle_processes(std::size_t count) {
  std::vector<pid_t> pids;
  for (std::size_t i = 0; i < count; ++i) {
    pid_t pid = ::fork();
    if (pid == 0) {
      for (;;) ::pause();
    }
    if (pid > 0) pids.push_back(pid);
  }
  return pids;
}

// `ss -ltnp`: the owner of `port` from the line whose local address ends in
// ":<port>", as the text "pid=<n>,".
std::string ss_owner(std::uint16_t port) {
  auto outcome = sysutil::run_to_completion({"ss", {"-ltnp"}, std::nullopt});
  if (outcome.error || !outcome.succeeded) return "";
  const std::string suffix = ":" + std::to_string(port) + " ";
  std::size_t line_start = 0;
  while (line_start < outcome.out.size()) {
    std::size_t end = outcome.out.find('\n', line_start);
    if (end == std::string::npos) end = outcome.out.size();
    std::string line = outcome.out.substr(line_start, end - line_start);
    line_start = end + 1;
    if (line.find(suffix) == std::string::npos) continue;
    auto at = line.find("pid=");
    if (at == std::string::npos) continue;
    return line.substr(at + 4, line.find(',', at) - at - 4);
  }
  return "";
}

}  // namespace

int main() {
  std::uint16_t port = 0;
  pid_t listener = start_listener(port);
  if (listener <= 0) {
    std::fprintf(stderr, "could not start the listener\n");
    return 1;
  }
  std::size_t running = process_info::list_process_ids().size();
  auto idle = start_idle_processes(running < kProcessTarget ? kProcessTarget - running : 0);
  std::size_t processes = process_info::list_process_ids().size();

  auto owner = process_info::lookup_pid_on_port(port);
  auto ports = process_info::lookup_ports_for_pid(static_cast<std::uint32_t>(listener));
  std::string ss_answer = ss_owner(port);
  bool agree = owner.pid && *owner.pid == static_cast<std::uint32_t>(listener) && ports.ports.size() == 1 &&
               ports.ports[0] == port && ss_answer == std::to_string(listener);

  double by_port = median_ms(kRuns, [&] { process_info::lookup_pid_on_port(port); });
  double by_pid = median_ms(kRuns, [&] { process_info::lookup_ports_for_pid(static_cast<std::uint32_t>(listener)); });
  double ss = median_ms(kRuns, [&] { ss_owner(port); });

  std::printf("processes running: %zu (listener pid %d on port %u, IPv4 and IPv6)\n", processes,
              static_cast<int>(listener), port);
  std::printf("answers agree with ss -ltnp: %s\n", agree ? "yes" : "NO");
  std::printf("median of %d runs:\n", kRuns);
  std::printf("  find_pid_on_port            %8.3f ms  (%.2fx of ss)\n", by_port, by_port / ss);
  std::printf("  get_listening_ports_for_pid %8.3f ms  (%.2fx of ss)\n", by_pid, by_pid / ss);
  std::printf("  ss -ltnp                    %8.3f ms\n", ss);

  ::kill(listener, SIGKILL);
  ::waitpid(listener, nullptr, 0);
  for (pid_t pid : idle) ::kill(pid, SIGKILL);
  for (pid_t pid : idle) ::waitpid(pid, nullptr, 0);
  return agree ? 0 : 1;
}
