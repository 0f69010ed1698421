// Ctrl-C and SIGTERM on the program's one poll() loop. The handlers only
// write the signal's number into a pipe; the loop's waiter watches the
// pipe's read end next to the sockets and hands each signal to the program
// as a message. No thread, no busy wait.
#pragma once

#include <functional>
#include <vector>

#include "platform/event_waiter.h"

namespace cli {

class SignalPipe {
 public:
  // Installs the handlers for SIGINT and SIGTERM (and ignores SIGPIPE).
  SignalPipe();
  ~SignalPipe();
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  int ReadFd() const { return m_fds[0]; }
  // Takes the signals that arrived since the last call, oldest first.
  std::vector<int> Take();

 private:
  int m_fds[2] = {-1, -1};
};

// The loop's waiter: poll() over the loop's sockets and the signal pipe.
// Each signal that arrives is handed to onSignal while the loop waits (the
// callback posts a message, so the waiting ends).
class SignalAwareWaiter final : public platform::EventWaiter {
 public:
  SignalAwareWaiter(SignalPipe& pipe, std::function<void(int)> onSignal)
      : m_pipe(pipe), m_onSignal(std::move(onSignal)) {}
  bool Wait(platform::MessageLoop& loop, int timeoutMs) override;

 private:
  SignalPipe& m_pipe;
  std::function<void(int)> m_onSignal;
  std::vector<pollfd> m_fds;
};

}  // namespace cli
