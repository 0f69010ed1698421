// Signals on the program's one poll() loop. The handlers only write the
// signal's number into a pipe; the loop watches the pipe's read end next to
// its sockets (or its children's pipes) and acts on each signal in turn.
// No thread, no busy wait.
#pragma once

#include <poll.h>
#include <signal.h>

#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/event_waiter.h"

namespace platform {

class CSignalPipe {
 public:
  // Installs the handlers for these signals, and ignores SIGPIPE (a reader
  // that goes away must not end the program: writes to it just fail). The
  // handlers there were before come back when the object goes; a pipe made
  // while another lives stands in for it until then.
  //
  // By default: Ctrl-C (SIGINT), SIGTERM, a closed terminal (SIGHUP) and
  // SIGQUIT, which all stop a run the same way.
  explicit CSignalPipe(std::initializer_list<int> signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT});
  ~CSignalPipe();
  CSignalPipe(const CSignalPipe&) = delete;
  CSignalPipe& operator=(const CSignalPipe&) = delete;

  // False when the pipe could not be made (no signal reaches the loop then).
  bool IsOpen() const { return m_nReadFd >= 0; }
  int ReadFd() const { return m_nReadFd; }
  // Takes the signals that arrived since the last call, oldest first.
  std::vector<int> Take();

 private:
  int m_nReadFd = -1;
  int m_nWriteFd = -1;
  int m_nOuterWriteFd = -1;  // the pipe this one stands in for
  std::vector<int> m_vecSignals;
  std::vector<struct sigaction> m_vecOldActions;
  struct sigaction m_oldPipeAction {};
};

// The loop's waiter: poll() over the loop's sockets and the signal pipe.
// The signals that arrive together (read in one look at the pipe) are one
// stop: only the first of them is handed to onSignal, while the loop waits
// (the callback posts a message, so the waiting ends).
class CSignalAwareWaiter final : public EventWaiter {
 public:
  CSignalAwareWaiter(CSignalPipe& pipe, std::function<void(int)> onSignal)
      : m_pipe(pipe), m_fnOnSignal(std::move(onSignal)) {}
  bool Wait(MessageLoop& loop, int timeoutMs) override;

 private:
  CSignalPipe& m_pipe;
  std::function<void(int)> m_fnOnSignal;
  std::vector<pollfd> m_vecFds;
};

}  // namespace platform
