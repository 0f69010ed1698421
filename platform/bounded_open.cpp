#include "platform/bounded_open.h"

#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "platform/signal_pipe.h"

namespace platform {

namespace {

// Takes the first signal waiting in the pipe, or 0.
int TakeSignal(CSignalPipe& signals) {
  std::vector<int> vecSignals = signals.Take();
  return vecSignals.empty() ? 0 : vecSignals.front();
}

// What one read() gave: bytes (appended), the end of the file, nothing yet
// (a pipe that is empty), or a reason to stop (in the outcome: an error, or
// the text grew past nMaxBytes).
enum class Chunk { More, End, Again, Stop };

Chunk ReadChunk(int nFd, std::size_t nMaxBytes, std::string& strText, ReadOutcome& outcome) {
  char buffer[4096];
  ssize_t n = ::read(nFd, buffer, sizeof buffer);
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return Chunk::Again;
    outcome.end = ReadEnd::Failed;
    outcome.nErrno = errno;
    return Chunk::Stop;
  }
  if (n == 0) return Chunk::End;
  strText.append(buffer, static_cast<std::size_t>(n));
  ::explicit_bzero(buffer, sizeof buffer);
  if (strText.size() > nMaxBytes) {
    outcome.end = ReadEnd::TooLarge;
    return Chunk::Stop;
  }
  return Chunk::More;
}

enum class Wait { Ready, Idle, Stop };

// Waits in poll() at most nTimeoutMs (-1: without a limit) for nFd to be
// readable, with the signal pipe beside it. Stop: poll() failed or a
// signal that stops a run came (the outcome says which); Idle: nothing yet.
Wait WaitToRead(int nFd, CSignalPipe& signals, int nTimeoutMs, ReadOutcome& outcome) {
  pollfd fds[2] = {{nFd, POLLIN, 0}, {signals.ReadFd(), POLLIN, 0}};
  int n = ::poll(fds, 2, nTimeoutMs);
  if (n < 0 && errno == EINTR) return Wait::Idle;  // the signal's byte is read on the next look
  if (n < 0) {
    outcome.end = ReadEnd::Failed;
    outcome.nErrno = errno;
    return Wait::Stop;
  }
  if (fds[1].revents != 0) {
    if (int nSignal = TakeSignal(signals); nSignal != 0) {
      outcome.end = ReadEnd::Interrupted;
      outcome.nSignal = nSignal;
      return Wait::Stop;
    }
  }
  return fds[0].revents != 0 ? Wait::Ready : Wait::Idle;
}

void DropCarriageReturn(std::string& strLine) {
  if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
}

}  // namespace

int OpenToRead(const std::string& strPath, int& nFd, struct stat& info) {
  nFd = ::open(strPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (nFd < 0) return errno;
  if (::fstat(nFd, &info) != 0) {
    const int nErrno = errno;
    ::close(nFd);
    nFd = -1;
    return nErrno;
  }
  return 0;
}

ReadOutcome ReadToEnd(int nFd, const struct stat& info, CSignalPipe& signals, std::size_t nMaxBytes, int nLimitMs,
                      std::string& strText) {
  ReadOutcome outcome;
  if (S_ISREG(info.st_mode)) {
    for (;;) {
      Chunk chunk = ReadChunk(nFd, nMaxBytes, strText, outcome);
      if (chunk == Chunk::End || chunk == Chunk::Stop) return outcome;
    }
  }
  // A pipe: poll() first, always. A FIFO with no writer yet reads as its
  // end, but poll() reports nothing until a writer has come (and its
  // leaving, POLLHUP, is the end).
  platform::SteadyClock clock;
  const std::int64_t nDeadline = clock.NowMs() + nLimitMs;
  for (;;) {
    const std::int64_t nLeft = nDeadline - clock.NowMs();
    if (nLeft <= 0) {
      outcome.end = ReadEnd::TimedOut;
      outcome.nLimitMs = nLimitMs;
      return outcome;
    }
    if (Wait wait = WaitToRead(nFd, signals, static_cast<int>(nLeft), outcome); wait != Wait::Ready) {
      if (wait == Wait::Stop) return outcome;
      continue;
    }
    Chunk chunk = ReadChunk(nFd, nMaxBytes, strText, outcome);
    if (chunk == Chunk::End || chunk == Chunk::Stop) return outcome;
  }
}

ReadOutcome ReadLine(int nFd, CSignalPipe& signals, std::size_t nMaxBytes, std::size_t& nTotal, std::string& strLine,
                     bool& bEnded) {
  ReadOutcome outcome;
  bEnded = false;
  for (;;) {
    if (Wait wait = WaitToRead(nFd, signals, -1, outcome); wait != Wait::Ready) {
      if (wait == Wait::Stop) return outcome;
      continue;
    }
    char c = 0;
    ssize_t nGot = ::read(nFd, &c, 1);
    if (nGot < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (nGot < 0) {
      outcome.end = ReadEnd::Failed;
      outcome.nErrno = errno;
      return outcome;
    }
    bEnded = nGot == 0;
    if (!bEnded && ++nTotal > nMaxBytes) {
      outcome.end = ReadEnd::TooLarge;
      return outcome;
    }
    if (bEnded || c == '\n') {
      DropCarriageReturn(strLine);
      return outcome;
    }
    strLine += c;
  }
}

int OpenToAppend(const std::string& strPath, int& nFd) {
  nFd = ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  if (nFd < 0) return errno;
  // Open: from here on the writes wait as they would without O_NONBLOCK.
  const int nFlags = ::fcntl(nFd, F_GETFL);
  if (nFlags < 0 || ::fcntl(nFd, F_SETFL, nFlags & ~O_NONBLOCK) != 0) {
    const int nErrno = errno;
    ::close(nFd);
    nFd = -1;
    return nErrno;
  }
  return 0;
}

}  // namespace platform
