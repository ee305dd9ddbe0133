#pragma once
// Listening TCP sockets from /proc/net/tcp and /proc/net/tcp6, tied to their
// processes through the socket descriptors under /proc/<pid>/fd.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnel::process_info {

struct ListeningSocket {
  std::uint16_t port;
  std::uint64_t inode;
};

struct ListeningSockets {
  std::vector<ListeningSocket> sockets;  // IPv4 table first, each in table order
  std::optional<std::string> error;
};
ListeningSockets read_listening_sockets();

struct PortOwner {
  std::optional<std::uint32_t> pid;
  std::optional<std::string> error;
};
// The process that listens on `port`; the socket listed first wins when
// several listen on it.
PortOwner lookup_pid_on_port(std::uint16_t port);

struct ListeningPorts {
  std::vector<std::uint16_t> ports;  // ascending, each once
  std::optional<std::string> error;
};
ListeningPorts lookup_ports_for_pid(std::uint32_t pid);

}  // namespace tarnel::process_info
