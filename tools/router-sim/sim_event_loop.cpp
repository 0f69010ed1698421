/*
 * Sleeps in poll() on the watched descriptors and a wake pipe, then calls the handlers of ready
 * descriptors and after them the due timers, all on the thread that called Run. Handlers may
 * change watches and timers as they run, so each round builds the poll list anew and looks a watch
 * up again before calling it. Stop only sets a flag, which is tested between handlers.
 */
#include "tools/router-sim/sim_event_loop.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace routersim {

CSimEventLoop::CSimEventLoop() : m_tStart(Clock::now()) {
  int fds[2];
  // Non-blocking on both ends: draining stops when the pipe is empty, and a signal handler cannot
  // hang on a full one. If this fails, both ends stay -1 and Run leaves the pipe out.
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    m_nWakeRead = fds[0];
    m_nWakeWrite = fds[1];
  }
}

CSimEventLoop::~CSimEventLoop() {
  if (m_nWakeRead >= 0) close(m_nWakeRead);
  if (m_nWakeWrite >= 0) close(m_nWakeWrite);
}

void CSimEventLoop::Watch(int fd, short nEvents, FdHandler handler) {
  m_mapWatches[fd] = Watch_{nEvents, std::move(handler)};
}

void CSimEventLoop::SetEvents(int fd, short nEvents) {
  auto it = m_mapWatches.find(fd);
  if (it != m_mapWatches.end()) it->second.nEvents = nEvents;
}

void CSimEventLoop::Unwatch(int fd) { m_mapWatches.erase(fd); }

uint64_t CSimEventLoop::AddTimer(int64_t nDelayMs, TimerHandler handler) {
  uint64_t nId = m_nNextTimerId++;
  m_mapTimers[nId] = Timer_{NowMs() + (nDelayMs < 0 ? 0 : nDelayMs), std::move(handler)};
  return nId;
}

void CSimEventLoop::CancelTimer(uint64_t nId) { m_mapTimers.erase(nId); }

int64_t CSimEventLoop::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_tStart).count();
}

int CSimEventLoop::NextTimeoutMs() const {
  if (m_mapTimers.empty()) return -1;
  int64_t nDue = INT64_MAX;
  for (const auto& [id, timer] : m_mapTimers) nDue = std::min(nDue, timer.nDueMs);
  int64_t nWait = nDue - NowMs();
  if (nWait < 0) return 0;
  // The cap keeps the cast within int; a timer further off merely costs an early wake-up and a new
  // calculation.
  return nWait > 60000 ? 60000 : static_cast<int>(nWait);
}

void CSimEventLoop::RunDueTimers() {
  // Handlers may add or cancel timers, so pick one due timer at a time.
  for (;;) {
    int64_t nNow = NowMs();
    auto due = m_mapTimers.end();
    for (auto it = m_mapTimers.begin(); it != m_mapTimers.end(); ++it) {
      // The strict comparison gives equal due times to the lower id, the timer added first.
      if (it->second.nDueMs <= nNow && (due == m_mapTimers.end() || it->second.nDueMs < due->second.nDueMs))
        due = it;
    }
    if (due == m_mapTimers.end() || m_bStop) return;
    TimerHandler handler = std::move(due->second.handler);
    // Erased before the call, so the handler can add timers or cancel its own id without touching
    // a live entry.
    m_mapTimers.erase(due);
    handler();
  }
}

void CSimEventLoop::Run() {
  std::vector<pollfd> vecFds;
  while (!m_bStop) {
    vecFds.clear();
    if (m_nWakeRead >= 0) vecFds.push_back(pollfd{m_nWakeRead, POLLIN, 0});
    for (const auto& [fd, watch] : m_mapWatches) vecFds.push_back(pollfd{fd, watch.nEvents, 0});
    int n = poll(vecFds.data(), vecFds.size(), NextTimeoutMs());
    // An interrupted poll() goes on to the timers; other failures end Run.
    if (n < 0 && errno != EINTR) return;
    if (n > 0) {
      for (const pollfd& p : vecFds) {
        if (p.revents == 0 || m_bStop) continue;
        if (p.fd == m_nWakeRead) {
          char buf[64];
          while (read(m_nWakeRead, buf, sizeof buf) > 0) {
          }
          if (m_onWake) m_onWake();
          continue;
        }
        // A handler may have removed or replaced this watch meanwhile.
        auto it = m_mapWatches.find(p.fd);
        if (it == m_mapWatches.end()) continue;
        // poll() reports these three bits unasked, so they always count, even if an earlier
        // handler narrowed nEvents.
        short nWanted = it->second.nEvents | POLLERR | POLLHUP | POLLNVAL;
        if ((p.revents & nWanted) == 0) continue;
        FdHandler handler = it->second.handler;  // copy: the handler may unwatch itself
        handler(p.revents);
      }
    }
    RunDueTimers();
  }
}

}  // namespace routersim
