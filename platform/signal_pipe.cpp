/*
 * Turns asynchronous signals into ordinary events of a poll() loop. The handler writes one byte
 * per signal to a pipe, Wait polls its read end after the loop's own descriptors, and Take empties
 * it. The handler finds the pipe through one global descriptor that each object saves and puts
 * back, so nested objects must go in reverse order of their making.
 */
#include "platform/signal_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/message_loop.h"

namespace platform {

namespace {

// The write end of the pipe that lives last; the handler's only state.
volatile sig_atomic_t g_nSignalWriteFd = -1;

void OnSignal(int nSignal) {
  // write() may change errno while the interrupted code has yet to read it.
  int nSavedErrno = errno;
  unsigned char byte = static_cast<unsigned char>(nSignal);
  if (g_nSignalWriteFd >= 0) {
    ssize_t n = ::write(g_nSignalWriteFd, &byte, 1);
    (void)n;  // a full pipe holds enough signals already
  }
  errno = nSavedErrno;
}

}  // namespace

CSignalPipe::CSignalPipe(std::initializer_list<int> signals) : m_vecSignals(signals) {
  int fds[2];
  // Non-blocking, so a full pipe cannot hang the handler, nor an empty one the read loop in Take.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    m_nReadFd = fds[0];
    m_nWriteFd = fds[1];
  }
  m_nOuterWriteFd = g_nSignalWriteFd;
  g_nSignalWriteFd = m_nWriteFd;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  m_vecOldActions.resize(m_vecSignals.size());
  for (std::size_t i = 0; i < m_vecSignals.size(); ++i) ::sigaction(m_vecSignals[i], &action, &m_vecOldActions[i]);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &m_oldPipeAction);
}

CSignalPipe::~CSignalPipe() {
  for (std::size_t i = 0; i < m_vecSignals.size(); ++i) ::sigaction(m_vecSignals[i], &m_vecOldActions[i], nullptr);
  ::sigaction(SIGPIPE, &m_oldPipeAction, nullptr);
  // Switched before the close, so no handler writes to a closed or reused descriptor.
  g_nSignalWriteFd = m_nOuterWriteFd;
  for (int nFd : {m_nReadFd, m_nWriteFd})
    if (nFd >= 0) ::close(nFd);
}

std::vector<int> CSignalPipe::Take() {
  std::vector<int> vecSignals;
  if (m_nReadFd < 0) return vecSignals;
  unsigned char buffer[64];
  for (;;) {
    ssize_t n = ::read(m_nReadFd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) vecSignals.push_back(buffer[i]);
  }
  return vecSignals;
}

bool CSignalAwareWaiter::Wait(MessageLoop& loop, int timeoutMs) {
  loop.WatchedDescriptors(m_vecFds);
  // Without a pipe this is -1, which poll() skips, leaving revents 0.
  m_vecFds.push_back({m_pipe.ReadFd(), POLLIN, 0});
  int n = ::poll(m_vecFds.data(), m_vecFds.size(), timeoutMs);
  // SA_RESTART does not resume poll().
  if (n < 0) return errno == EINTR;  // a signal: its byte is read on the next look
  if (n == 0) return false;
  const pollfd signalFd = m_vecFds.back();
  m_vecFds.pop_back();
  for (const pollfd& p : m_vecFds)
    if (p.revents != 0) loop.OnDescriptorReady(p.fd, p.revents);
  if (signalFd.revents != 0) {
    std::vector<int> vecSignals = m_pipe.Take();
    if (!vecSignals.empty()) m_fnOnSignal(vecSignals.front());
  }
  return true;
}

}  // namespace platform
