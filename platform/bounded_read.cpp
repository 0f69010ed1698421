#include "platform/bounded_read.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// Waits until nFd can be read or nStopFd says stop; false with nErrno on a
// failure of poll().
bool WaitReadable(int nFd, int nStopFd, bool& bStopped, int& nErrno) {
  for (;;) {
    pollfd fds[2] = {{nFd, POLLIN, 0}, {nStopFd, POLLIN, 0}};
    const int nReady = ::poll(fds, nStopFd >= 0 ? 2 : 1, -1);
    if (nReady < 0 && errno == EINTR) continue;
    if (nReady < 0) {
      nErrno = errno;
      return false;
    }
    bStopped = nStopFd >= 0 && fds[1].revents != 0;
    if (bStopped || fds[0].revents != 0) return true;
  }
}

}  // namespace

ReadEnd ReadToEnd(int nFd, std::size_t nMaxBytes, int nStopFd, std::string& strText, int& nErrno) {
  struct stat info {};
  // A regular file is never waited for; anything else may be.
  const bool bWaits = ::fstat(nFd, &info) != 0 || !S_ISREG(info.st_mode);
  char buffer[65536];
  for (;;) {
    bool bStopped = false;
    if (bWaits && !WaitReadable(nFd, nStopFd, bStopped, nErrno)) return ReadEnd::Failed;
    if (bStopped) return ReadEnd::Stopped;
    const ssize_t n = ::read(nFd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n < 0) {
      nErrno = errno;
      return ReadEnd::Failed;
    }
    if (n == 0) return ReadEnd::Whole;
    if (strText.size() + static_cast<std::size_t>(n) > nMaxBytes) return ReadEnd::TooLarge;
    strText.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace platform
