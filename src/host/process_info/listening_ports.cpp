/*
 * Answers which process listens on a TCP port and which ports a process listens on. The kernel's
 * tables give port and inode, the descriptor links give process and inode, so the inode joins the
 * two. From a port the code reads the tables first and then searches the processes; from a process
 * it collects inodes first and then filters the tables. Nothing is cached, and the two sides are
 * read at different moments, so a socket closed in between may drop out of the answer.
 */
#include "src/host/process_info/listening_ports.hpp"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "src/host/process_info/proc_table.hpp"
#include "src/sysutil/os_error.hpp"

namespace tarnel::process_info {

namespace {

constexpr std::string_view kListenState = "0A";

// One table: "sl local_address rem_address st ... inode", addresses as
// "<hex address>:<hex port>". Answers false, with errno set, when the file
// cannot be opened.
bool read_table(const char* file, std::vector<ListeningSocket>& sockets) {
  std::FILE* in = std::fopen(file, "re");
  // Callers read errno after a false answer, so nothing that may change it can go before this
  // return.
  if (in == nullptr) return false;
  // getline allocates this buffer and grows it as needed, reusing it from line to line, so one
  // free after the loop is enough.
  char* buffer = nullptr;
  std::size_t capacity = 0;
  bool header = true;
  while (::getline(&buffer, &capacity, in) > 0) {
    if (header) {
      header = false;
      continue;
    }
    std::istringstream fields(buffer);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode_text;
    // The inode is the tenth field, so the ones before it are read in order to reach it; a shorter
    // line is skipped.
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode_text)) {
      continue;
    }
    if (state != kListenState) continue;
    // A local address of "0100007F:1F90" gives the port digits "1F90", which base 16 turns into
    // 8080. The port must use up its digits and fit 16 bits, or the row is skipped.
    auto colon = local.rfind(':');
    if (colon == std::string::npos) continue;
    std::uint16_t port = 0;
    std::uint64_t inode = 0;
    const char* port_begin = local.data() + colon + 1;
    const char* port_end = local.data() + local.size();
    auto parsed_port = std::from_chars(port_begin, port_end, port, 16);
    auto parsed_inode = std::from_chars(inode_text.data(), inode_text.data() + inode_text.size(), inode);
    if (parsed_port.ec != std::errc() || parsed_port.ptr != port_end || parsed_inode.ec != std::errc()) continue;
    sockets.push_back({port, inode});
  }
  std::free(buffer);
  std::fclose(in);
  return true;
}

// Calls `visit` with the inode of every socket the process holds open.
template <class Visit>
void for_each_socket_inode(std::uint32_t pid, Visit visit) {
  std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* fds = ::opendir(folder.c_str());
  if (fds == nullptr) return;  // gone, or another user's process
  char target[64];
  while (dirent* entry = ::readdir(fds)) {
    if (entry->d_name[0] == '.') continue;
    // readlinkat adds no terminating zero, so the view below takes its length from the return
    // value.
    ssize_t length = ::readlinkat(::dirfd(fds), entry->d_name, target, sizeof target - 1);
    if (length <= 0) continue;
    std::string_view link(target, static_cast<std::size_t>(length));
    // "socket:[12345]"
    if (link.size() < 10 || link.substr(0, 8) != "socket:[" || link.back() != ']') continue;
    std::uint64_t inode = 0;
    // Eight characters of prefix and one closing bracket leave size - 9 digits: for
    // "socket:[12345]" that is 14 - 9 = 5.
    auto digits = link.substr(8, link.size() - 9);
    auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), inode);
    if (parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size()) continue;
    visit(inode);
  }
  ::closedir(fds);
}

}  // namespace

ListeningSockets read_listening_sockets() {
  ListeningSockets result;
  if (!read_table("/proc/net/tcp", result.sockets)) {
    result.error = "Failed to read /proc/net/tcp: " + sysutil::os_error_text(errno);
    return result;
  }
  // A kernel without IPv6 has no second table; that is no failure.
  if (!read_table("/proc/net/tcp6", result.sockets) && errno != ENOENT) {
    // The IPv4 sockets stay in the result beside the error; both lookups below return the error
    // and do not use them.
    result.error = "Failed to read /proc/net/tcp6: " + sysutil::os_error_text(errno);
  }
  return result;
}

PortOwner lookup_pid_on_port(std::uint16_t port) {
  auto listening = read_listening_sockets();
  if (listening.error) return {std::nullopt, listening.error};
  std::vector<std::uint64_t> wanted;  // in table order
  for (const auto& socket : listening.sockets) {
    if (socket.port == port) wanted.push_back(socket.inode);
  }
  if (wanted.empty()) return {};

  std::unordered_set<std::uint64_t> wanted_set(wanted.begin(), wanted.end());
  std::unordered_map<std::uint64_t, std::uint32_t> owners;
  for (std::uint32_t pid : list_process_ids()) {
    // Several processes can hold one socket, for instance after a fork. try_emplace keeps the
    // first one found, and as the ids come in ascending order that is the lowest.
    for_each_socket_inode(pid, [&](std::uint64_t inode) {
      if (wanted_set.count(inode)) owners.try_emplace(inode, pid);
    });
    if (owners.count(wanted.front())) break;  // nothing can come before it
  }
  // Table order decides here, not process order; a socket whose owner was not found is passed over
  // for the next one.
  for (auto inode : wanted) {
    if (auto it = owners.find(inode); it != owners.end()) return {it->second, std::nullopt};
  }
  return {};
}

ListeningPorts lookup_ports_for_pid(std::uint32_t pid) {
  if (!is_process(pid)) return {};
  std::unordered_set<std::uint64_t> held;
  // Gathered before the tables are read, so a process with no readable sockets gets an empty list
  // without a table being opened.
  for_each_socket_inode(pid, [&](std::uint64_t inode) { held.insert(inode); });
  if (held.empty()) return {};
  auto listening = read_listening_sockets();
  if (listening.error) return {{}, listening.error};
  // The set sorts the ports and merges a port that is listed more than once, such as in both the
  // IPv4 and the IPv6 table.
  std::set<std::uint16_t> ports;
  for (const auto& socket : listening.sockets) {
    if (held.count(socket.inode)) ports.insert(socket.port);
  }
  return {std::vector<std::uint16_t>(ports.begin(), ports.end()), std::nullopt};
}

}  // namespace tarnel::process_info
