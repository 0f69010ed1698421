// The one message loop of the program's thread: a FIFO queue of messages for
// windows, window timers on an injectable clock, and socket readiness turned
// into notifications. When nothing is queued and nothing is due it blocks in
// its EventWaiter (poll() headless, Qt's event loop on screen): it never spins.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
#include "platform/event_waiter.h"
#include "platform/win_types.h"

class CWnd;
class CAsyncSocket;

namespace platform {

class MessageLoop {
 public:
  // The loop becomes the thread's current loop for its lifetime. Without a
  // clock it runs on a steady clock; without a waiter it polls.
  explicit MessageLoop(Clock* clock = nullptr, std::unique_ptr<EventWaiter> waiter = nullptr);
  ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // The thread's current loop. One is made on first use if none exists.
  static MessageLoop& Current();
  static bool HasCurrent();

  Clock& GetClock() { return *m_clock; }
  void SetWaiter(std::unique_ptr<EventWaiter> waiter);
  EventWaiter& GetWaiter() { return *m_waiter; }

  // --- windows -----------------------------------------------------------
  HWND RegisterWindow(CWnd* wnd, HWND parent);
  void UnregisterWindow(HWND hwnd);
  CWnd* FindWindow(HWND hwnd) const;
  HWND ParentOf(HWND hwnd) const;

  // --- messages ----------------------------------------------------------
  // Queues a message (FIFO). False when the window does not exist.
  bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // Hands the message to the window's handler at once and returns its result
  // (0 when the window does not exist).
  LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // Looks at the first queued message. Due timers and ready sockets are
  // collected first (without blocking). With remove, the message is taken
  // out of the queue. False when the queue is empty.
  bool PeekMessage(MSG& msg, bool remove);
  // Takes one message (waiting for one if the queue is empty), lets the
  // target window and its parents pre-translate it, then dispatches it.
  // False when the message taken was WM_QUIT.
  bool PumpMessage();
  // Blocks until the queue holds a message.
  void WaitMessage();
  LRESULT DispatchMessage(const MSG& msg);
  void PostQuitMessage(int code);
  std::size_t QueueSize() const { return m_queue.size(); }

  // --- timers ------------------------------------------------------------
  // Starts (or restarts) timer id on the window; it falls due every elapseMs
  // and reaches the window as WM_TIMER (wParam = id) through the queue. At
  // most one WM_TIMER per timer is queued at a time. Returns id, or 0 when
  // the window does not exist or id is 0.
  UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs);
  // Stops the timer and withdraws its WM_TIMER if one is queued. False when
  // no such timer runs.
  bool KillTimer(HWND hwnd, UINT_PTR id);
  // Milliseconds until the earliest timer falls due (0 if one is due now).
  std::optional<std::int64_t> MsUntilNextTimer() const;

  // --- sockets (used by CAsyncSocket) -------------------------------------
  int RegisterSocket(CAsyncSocket* owner, int fd, bool stream, long eventMask);
  void UnregisterSocket(int id);
  // A connect was started and is in progress.
  void SetConnecting(int id);
  // The socket was read from: readiness may be reported again.
  void ReEnableRead(int id);
  // A send would have blocked: report when sending is possible again.
  void WantWrite(int id);
  // Announces that sending is possible right away (after connect or create).
  void PostSocketEvent(int id, long event, int error);

  // Descriptors to wait on, and the waiter's report that one is ready.
  std::vector<pollfd> WatchedDescriptors() const;
  // The same into a caller's buffer (no allocation once it is big enough).
  void WatchedDescriptors(std::vector<pollfd>& out) const;
  // Queues the notifications of every socket that is ready now, without
  // blocking. (Waiting does this by itself; a look at the queue only now
  // and then.)
  void CollectReadySockets() { PollOnce(0); }
  void OnDescriptorReady(int fd, short revents);
  // A queued socket notification is being dispatched.
  void OnSocketNotify(WPARAM wParam, LPARAM lParam);

  // --- waiting on a manual clock ------------------------------------------
  // With a manual clock, timers fall due only when the clock is moved. When
  // auto-advance is on and the loop finds nothing to do for realGraceMs of
  // real time, it moves the clock to the next due timer. Protocol waits in
  // tests then take graceMs of real time instead of seconds.
  void SetAutoAdvance(bool on, int realGraceMs = 50);
  // Called instead of the auto-advance when set: it gets the time until the
  // next timer and may move the clock. Returns true if it did something.
  void SetIdleHandler(std::function<bool(std::optional<std::int64_t>)> handler);

  // How often the loop has blocked in its waiter (tests check that waits do
  // not spin).
  std::uint64_t WaitCount() const { return m_waitCount; }

 private:
  struct Timer {
    HWND hwnd;
    UINT_PTR id;
    std::int64_t intervalMs;
    std::int64_t dueMs;
    bool queued;
  };
  struct Socket {
    CAsyncSocket* owner;
    int fd;
    bool stream;
    long mask;
    bool connecting = false;
    bool connected = false;
    bool readNotified = false;
    bool wantWrite = false;
    bool closeNotified = false;
  };

  void CollectDueTimers();
  void PollOnce(int timeoutMs);
  bool WaitForActivity();
  Socket* FindSocketByFd(int fd, int* id);

  Clock* m_clock;
  std::unique_ptr<Clock> m_ownClock;
  std::unique_ptr<EventWaiter> m_waiter;
  MessageLoop* m_previous;

  std::deque<MSG> m_queue;
  std::unordered_map<HWND, std::pair<CWnd*, HWND>> m_windows;
  HWND m_nextHwnd = 1;
  std::vector<Timer> m_timers;
  std::map<int, Socket> m_sockets;
  int m_nextSocketId = 1;
  HWND m_socketWindow = 0;
  std::unique_ptr<CWnd> m_socketWindowObject;

  bool m_autoAdvance = false;
  int m_graceMs = 50;
  std::function<bool(std::optional<std::int64_t>)> m_idleHandler;
  std::uint64_t m_waitCount = 0;
  static constexpr int kLooksPerPoll = 16;
  int m_looksSincePoll = 0;
  std::vector<pollfd> m_pollBuffer;
};

}  // namespace platform

// Free functions in the shape the dialogs and protocol code use.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;
BOOL PeekMessage(MSG* msg, HWND filter, UINT minFilter, UINT maxFilter, UINT removeFlag);
BOOL WaitMessage();
// The application's standard one-message pump.
BOOL AfxPumpMessage();
// Lets every pending message run: looks at the queue without removing and
// pumps one message, until the queue is empty. A request to end the program
// met on the way is left queued for the modal loop that waits for it.
void PumpPendingMessages();
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
void PostQuitMessage(int code);
