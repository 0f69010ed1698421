/*
 * Blocks in poll() on the loop's watched descriptors and passes each ready one back to the loop,
 * which queues the notifications.
 */
#include <cerrno>

#include "platform/event_waiter.h"
#include "platform/message_loop.h"

namespace platform {

bool PollWaiter::Wait(MessageLoop& loop, int timeoutMs) {
  loop.WatchedDescriptors(m_fds);
  std::vector<pollfd>& fds = m_fds;
  int n = ::poll(fds.data(), fds.size(), timeoutMs);
  if (n < 0) return errno == EINTR;  // a signal counts as activity; look again
  // Timed out, which lets WaitForActivity start its idle handling.
  if (n == 0) return false;
  for (const pollfd& p : fds)
    if (p.revents != 0) loop.OnDescriptorReady(p.fd, p.revents);
  return true;
}

}  // namespace platform
