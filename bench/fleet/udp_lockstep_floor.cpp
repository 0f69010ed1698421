/*
 * Forks one server and nClients clients that exchange datagrams over loopback, and times them from
 * the first fork until the last child is reaped. The parent binds the server's sockets, one per
 * client, before forking: the server inherits them, each client gets one address, and a client
 * that runs first finds its datagram queued rather than refused. Results come back only as exit
 * statuses and child CPU usage.
 */
#include "udp_lockstep_floor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace {

constexpr int kDataBytes = 516;  // a full DATA packet: header and 512 bytes
constexpr int kAckBytes = 4;

int LoopbackSocket(sockaddr_in* bound) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The port is left at 0, so the kernel picks a free one at bind; getsockname then reads it back
  // for the clients to send to.
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(fd);
    return -1;
  }
  *bound = a;
  return fd;
}

// Answers every DATA with an ACK until all rounds of all clients are done.
[[noreturn]] void Serve(const std::vector<int>& vecFds, long nTotal) {
  std::vector<pollfd> vecPoll;
  for (int fd : vecFds) vecPoll.push_back(pollfd{fd, POLLIN, 0});
  char buf[2048];
  long nDone = 0;
  while (nDone < nTotal) {
    if (poll(vecPoll.data(), vecPoll.size(), 10000) <= 0) _exit(1);
    for (const pollfd& p : vecPoll) {
      if (p.revents == 0) continue;
      // Empties the socket before moving on; MSG_DONTWAIT makes recvfrom fail once nothing is
      // queued, which ends this loop instead of blocking the other clients.
      for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(p.fd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) break;
        sendto(p.fd, buf, kAckBytes, 0, reinterpret_cast<sockaddr*>(&from), len);
        ++nDone;
      }
    }
  }
  _exit(0);
}

[[noreturn]] void Exchange(const sockaddr_in& server, int nRounds) {
  sockaddr_in self{};
  int fd = LoopbackSocket(&self);
  if (fd < 0) _exit(1);
  char data[kDataBytes] = {0, 3};
  char ack[64];
  for (int i = 0; i < nRounds; ++i) {
    if (sendto(fd, data, sizeof data, 0, reinterpret_cast<const sockaddr*>(&server), sizeof server) < 0) _exit(1);
    pollfd p{fd, POLLIN, 0};
    // A lost datagram is not sent again: ten seconds without an answer, or one of another length,
    // ends this client with status 1.
    if (poll(&p, 1, 10000) != 1 || recv(fd, ack, sizeof ack, MSG_DONTWAIT) != kAckBytes) _exit(1);
  }
  _exit(0);
}

double Ms(const timeval& tv) { return tv.tv_sec * 1000.0 + tv.tv_usec / 1000.0; }

}  // namespace

LockstepFloor MeasureUdpLockstepFloor(int nClients, int nRounds) {
  LockstepFloor floor;
  std::vector<int> vecFds;
  std::vector<sockaddr_in> vecAddresses;
  for (int i = 0; i < nClients; ++i) {
    sockaddr_in a{};
    int fd = LoopbackSocket(&a);
    if (fd < 0) break;
    vecFds.push_back(fd);
    vecAddresses.push_back(a);
  }
  if (static_cast<int>(vecFds.size()) == nClients) {
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    auto t0 = std::chrono::steady_clock::now();
    std::vector<pid_t> vecPids;
    pid_t server = fork();
    // Serve and Exchange leave by _exit, so a child never runs on into the parent's code. The
    // product is taken in long: 16 clients of 1,000 rounds make 16,000 datagrams to count.
    if (server == 0) Serve(vecFds, static_cast<long>(nClients) * nRounds);
    vecPids.push_back(server);
    for (int i = 0; i < nClients && server > 0; ++i) {
      pid_t pid = fork();
      if (pid == 0) Exchange(vecAddresses[static_cast<size_t>(i)], nRounds);
      vecPids.push_back(pid);
    }
    bool bOk = server > 0;
    for (pid_t pid : vecPids) {
      int nStatus = 0;
      // If a client gives up early the server's count stays short, and its own poll time-out ends
      // it, so this wait still returns.
      if (pid <= 0 || waitpid(pid, &nStatus, 0) != pid || !WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0)
        bOk = false;
    }
    floor.dWallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    floor.dCpuMs = Ms(after.ru_utime) + Ms(after.ru_stime) - Ms(before.ru_utime) - Ms(before.ru_stime);
    floor.bOk = bOk;
  }
  for (int fd : vecFds) close(fd);
  return floor;
}
