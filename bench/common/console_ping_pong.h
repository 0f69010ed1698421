// The least any client can do for a run's console session: a plain TCP
// socket that sends each console line and awaits the reply's end, with no
// TELNET handling, no timers and no parsing beyond the reply's last bytes.
// Each reply is awaited in poll() before it is read, as the program's loop
// waits: the floor of the console part of a run.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

struct ConsoleLine {
  const char* text;  // sent as is ("" sends nothing)
  const char* end;   // the reply is read until it ends with this
};

// Reads from fd until the received text ends with `end` (each read awaited in
// poll(), 5 s at most).
inline bool ConsoleReadUntil(int fd, const char* end) {
  std::string got;
  const std::size_t endLen = std::strlen(end);
  char buf[2048];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) return false;
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n <= 0) return false;
    got.append(buf, static_cast<std::size_t>(n));
    if (got.size() >= endLen && got.compare(got.size() - endLen, endLen, end) == 0) return true;
  }
}

// Connects to address:port and goes through the lines in order; true when
// every reply came.
inline bool ConsolePingPong(const char* address, int port, const std::vector<ConsoleLine>& lines) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, address, &a.sin_addr);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  for (const ConsoleLine& l : lines) {
    if (!ok) break;
    const std::size_t len = std::strlen(l.text);
    ok = (len == 0 || ::send(fd, l.text, len, 0) == static_cast<ssize_t>(len)) && ConsoleReadUntil(fd, l.end);
  }
  ::close(fd);
  return ok;
}
