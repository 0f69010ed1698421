// Plain POSIX peers on loopback for the socket tests (the far end of a
// connection, written without the socket class under test).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace loopback {

inline sockaddr_in Address(const char* ip, unsigned port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, ip, &a.sin_addr);
  return a;
}

inline unsigned PortOf(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

// A listening TCP socket on 127.0.0.1 with a free port.
inline int Listen(unsigned* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Address("127.0.0.1", 0);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(fd, 4);
  *port = PortOf(fd);
  return fd;
}

// A port on 127.0.0.1 where nothing listens.
inline unsigned UnusedPort() {
  unsigned port = 0;
  int fd = Listen(&port);
  close(fd);
  return port;
}

inline int UdpSocket(const char* ip) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Address(ip, 0);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return fd;
}

}  // namespace loopback
