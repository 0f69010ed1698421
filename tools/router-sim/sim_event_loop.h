// Single-threaded poll() loop of the simulated router: file descriptor
// watches and one-shot timers, nothing else. It blocks in poll() until a
// descriptor is ready or the next timer is due.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace routersim {

class CSimEventLoop {
 public:
  using FdHandler = std::function<void(short nRevents)>;
  using TimerHandler = std::function<void()>;
  using Clock = std::chrono::steady_clock;

  CSimEventLoop();
  ~CSimEventLoop();
  CSimEventLoop(const CSimEventLoop&) = delete;
  CSimEventLoop& operator=(const CSimEventLoop&) = delete;

  // Watches fd for the given poll events; replaces an earlier watch of fd.
  void Watch(int fd, short nEvents, FdHandler handler);
  void SetEvents(int fd, short nEvents);
  void Unwatch(int fd);

  // Runs handler once after nDelayMs; returns an id for CancelTimer.
  uint64_t AddTimer(int64_t nDelayMs, TimerHandler handler);
  void CancelTimer(uint64_t nId);

  // Milliseconds since the loop was made.
  int64_t NowMs() const;

  // Serves until Stop(); returns at once when Stop() was called before.
  void Run();
  void Stop() { m_bStop = true; }
  bool IsStopping() const { return m_bStop; }

  // Write end of a pipe whose readability wakes the loop (for signals).
  int WakeFd() const { return m_nWakeWrite; }
  // Called on the loop after a wake-up through WakeFd().
  void SetWakeHandler(TimerHandler handler) { m_onWake = std::move(handler); }

 private:
  struct Watch_ {
    short nEvents;
    FdHandler handler;
  };
  struct Timer_ {
    int64_t nDueMs;
    TimerHandler handler;
  };

  void RunDueTimers();
  int NextTimeoutMs() const;

  std::map<int, Watch_> m_mapWatches;
  std::map<uint64_t, Timer_> m_mapTimers;
  uint64_t m_nNextTimerId = 1;
  bool m_bStop = false;
  Clock::time_point m_tStart;
  int m_nWakeRead = -1;
  int m_nWakeWrite = -1;
  TimerHandler m_onWake;
};

}  // namespace routersim
