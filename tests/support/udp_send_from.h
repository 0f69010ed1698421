// Sends one datagram from a socket of its own bound to a chosen address and
// port, as a stranger (or a router answering from an unexpected place)
// would. Tests use it to offer the TFTP engine datagrams from a foreign port
// or address.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

// Binds a new UDP socket to fromAddress:fromPort (0: any port; SO_REUSEADDR,
// so a port another socket holds on that address can be shared) and sends
// bytes to toAddress:toPort. Returns false when the socket cannot be bound.
inline bool SendUdpFrom(const char* fromAddress, unsigned fromPort, const char* toAddress, unsigned toPort,
                        const std::vector<std::uint8_t>& bytes) {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<std::uint16_t>(fromPort));
  ::inet_pton(AF_INET, fromAddress, &local.sin_addr);
  bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
  if (bound) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(toPort));
    ::inet_pton(AF_INET, toAddress, &to.sin_addr);
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  ::close(fd);
  return bound;
}
