// How the loop waits when nothing is queued and nothing is due. The headless
// waiter blocks in poll(); the Qt front end waits in Qt's event loop.
#pragma once

#include <poll.h>

#include <vector>

namespace platform {

class MessageLoop;

class EventWaiter {
 public:
  virtual ~EventWaiter() = default;
  // Blocks until one of the loop's watched descriptors is ready, timeoutMs
  // passes (-1: no limit) or Wake() is called. Ready descriptors are handed
  // to MessageLoop::OnDescriptorReady. Returns true when something happened
  // (a descriptor was ready or the waiter was woken), false on a time-out.
  virtual bool Wait(MessageLoop& loop, int timeoutMs) = 0;
  // Makes a Wait in progress return (a message was posted from inside it).
  virtual void Wake() {}
};

// The poll()-based waiter of the headless loop.
class PollWaiter final : public EventWaiter {
 public:
  bool Wait(MessageLoop& loop, int timeoutMs) override;

 private:
  std::vector<pollfd> m_fds;
};

}  // namespace platform
