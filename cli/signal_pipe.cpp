/*
 * Turns SIGINT and SIGTERM into ordinary events of a poll() loop. The handler puts one byte into a
 * non-blocking pipe; the waiter polls the read end after the loop's own descriptors, drains it and
 * passes each number to a callback. g_writeFd is how the handler finds the pipe.
 */
#include "cli/signal_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/message_loop.h"

namespace cli {

namespace {

int g_writeFd = -1;

// Keeps to write(), which is async-signal-safe, and puts errno back because the interrupted code
// may be about to read it.
void OnSignal(int signo) {
  int saved = errno;
  unsigned char byte = static_cast<unsigned char>(signo);
  if (g_writeFd >= 0) {
    ssize_t n = ::write(g_writeFd, &byte, 1);
    (void)n;  // a full pipe holds enough signals already
  }
  errno = saved;
}

void SetNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace

SignalPipe::SignalPipe() {
  if (::pipe(m_fds) == 0) {
    SetNonBlocking(m_fds[0]);
    SetNonBlocking(m_fds[1]);
    g_writeFd = m_fds[1];
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

SignalPipe::~SignalPipe() {
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  // Cleared after the handlers are gone and before the close, so no late signal writes to a closed
  // or reused descriptor.
  g_writeFd = -1;
  for (int fd : m_fds)
    if (fd >= 0) ::close(fd);
}

std::vector<int> SignalPipe::Take() {
  std::vector<int> signals;
  unsigned char buffer[16];
  // Ends when the empty pipe gives -1; a blocking read end would hang here.
  for (;;) {
    ssize_t n = ::read(m_fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) signals.push_back(buffer[i]);
  }
  return signals;
}

bool SignalAwareWaiter::Wait(platform::MessageLoop& loop, int timeoutMs) {
  loop.WatchedDescriptors(m_fds);
  m_fds.push_back({m_pipe.ReadFd(), POLLIN, 0});
  int n = ::poll(m_fds.data(), m_fds.size(), timeoutMs);
  if (n < 0) return errno == EINTR;  // a signal: its byte is read on the next look
  if (n == 0) return false;
  // Copied and taken off the list, so the loop hears only of its own descriptors.
  const pollfd signalFd = m_fds.back();
  m_fds.pop_back();
  for (const pollfd& p : m_fds)
    if (p.revents != 0) loop.OnDescriptorReady(p.fd, p.revents);
  if (signalFd.revents != 0)
    for (int signo : m_pipe.Take()) m_onSignal(signo);
  return true;
}

}  // namespace cli
