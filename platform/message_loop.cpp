/*
 * Feeds posted messages, due timers and socket readiness into one FIFO queue and runs it on the
 * thread. PumpMessage takes the front message, waiting through the EventWaiter if there is none,
 * offers it to the target window and its parents, then calls WindowProc. Ready descriptors come
 * back through OnDescriptorReady, which only queues notifications; a socket's owner runs later,
 * when the internal socket window gets WM_SOCKET_NOTIFY. Flags on timers and sockets hold back a
 * second report while the first is outstanding. The free functions at the end forward to the
 * thread's current loop.
 */
#include "platform/message_loop.h"

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>

#include "platform/async_socket.h"
#include "platform/window.h"

namespace platform {
namespace {

thread_local MessageLoop* t_current = nullptr;

// Receives the socket notifications queued by the loop and hands each to its
// socket, if that socket is still open.
class SocketWindow final : public CWnd {
 public:
  explicit SocketWindow(MessageLoop& loop) : m_loop(loop) {}
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  MessageLoop& m_loop;
};

}  // namespace

// m_previous is read before t_current is overwritten, so nested loops hand back correctly when
// they are destroyed in reverse order of creation.
MessageLoop::MessageLoop(Clock* clock, std::unique_ptr<EventWaiter> waiter)
    : m_clock(clock), m_waiter(std::move(waiter)), m_previous(t_current) {
  if (m_clock == nullptr) {
    m_ownClock = std::make_unique<SteadyClock>();
    m_clock = m_ownClock.get();
  }
  if (!m_waiter) m_waiter = std::make_unique<PollWaiter>();
  t_current = this;
  m_socketWindowObject = std::make_unique<SocketWindow>(*this);
  m_socketWindowObject->CreateHandle();
  m_socketWindow = m_socketWindowObject->GetSafeHwnd();
}

MessageLoop::~MessageLoop() {
  m_socketWindowObject.reset();
  // Windows and sockets that outlive the loop keep their handles but can no
  // longer reach it.
  t_current = m_previous;
}

MessageLoop& MessageLoop::Current() {
  if (t_current == nullptr) {
    // The program's own loop: made on first use, lives until the thread ends.
    static thread_local std::unique_ptr<MessageLoop> implicitLoop;
    // The constructor sets t_current itself, which is why the return below can dereference it.
    implicitLoop = std::make_unique<MessageLoop>();
  }
  return *t_current;
}

bool MessageLoop::HasCurrent() { return t_current != nullptr; }

void MessageLoop::SetWaiter(std::unique_ptr<EventWaiter> waiter) {
  // Null falls back to polling, so m_waiter always points to a waiter; the other methods call it
  // unchecked.
  m_waiter = waiter ? std::move(waiter) : std::make_unique<PollWaiter>();
}

// --- windows ---------------------------------------------------------------

HWND MessageLoop::RegisterWindow(CWnd* wnd, HWND parent) {
  // Handles count up from 1 and are not handed out again, so a stale handle finds no window and 0
  // can mean "none".
  HWND hwnd = m_nextHwnd++;
  m_windows[hwnd] = {wnd, parent};
  return hwnd;
}

void MessageLoop::UnregisterWindow(HWND hwnd) {
  if (m_windows.erase(hwnd) == 0) return;
  std::erase_if(m_timers, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
  std::erase_if(m_queue, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
}

CWnd* MessageLoop::FindWindow(HWND hwnd) const {
  auto it = m_windows.find(hwnd);
  return it == m_windows.end() ? nullptr : it->second.first;
}

HWND MessageLoop::ParentOf(HWND hwnd) const {
  auto it = m_windows.find(hwnd);
  return it == m_windows.end() ? 0 : it->second.second;
}

// --- messages ----------------------------------------------------------------

bool MessageLoop::PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Handle 0 is accepted: such a message is queued, but DispatchMessage finds no window for it and
  // drops it.
  if (hwnd != 0 && FindWindow(hwnd) == nullptr) return false;
  m_queue.push_back(MSG{hwnd, message, wParam, lParam});
  m_waiter->Wake();
  return true;
}

// Runs the handler inside this call, ahead of everything already queued.
LRESULT MessageLoop::SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = FindWindow(hwnd);
  return wnd == nullptr ? 0 : wnd->WindowProc(message, wParam, lParam);
}

void MessageLoop::PostQuitMessage(int code) {
  // The request waits its turn behind earlier messages. With handle 0 it belongs to no window, so
  // UnregisterWindow cannot sweep it away.
  m_queue.push_back(MSG{0, WM_QUIT, static_cast<WPARAM>(code), 0});
  m_waiter->Wake();
}

bool MessageLoop::PeekMessage(MSG& msg, bool remove) {
  CollectDueTimers();
  // Socket readiness is collected when the loop waits. A look at the queue
  // polls the sockets itself only now and then, so that a caller who keeps
  // looking without ever waiting still sees them, while the usual pattern
  // (look until the queue is empty, then wait) costs one poll, not three.
  if (!m_sockets.empty() && ++m_looksSincePoll >= kLooksPerPoll) PollOnce(0);
  if (m_queue.empty()) return false;
  msg = m_queue.front();
  if (remove) {
    m_queue.pop_front();
    // Taking the tick out lets CollectDueTimers queue the next one, even while this tick's handler
    // is still running a nested loop. A look without removal leaves the flag set.
    if (msg.message == WM_TIMER) {
      for (Timer& t : m_timers)
        if (t.hwnd == msg.hwnd && t.id == msg.wParam) t.queued = false;
    }
  }
  return true;
}

bool MessageLoop::PumpMessage() {
  MSG msg;
  while (!PeekMessage(msg, true)) WaitMessage();
  if (msg.message == WM_QUIT) return false;
  // The first window to return true consumes the message. The parent is looked up after the call,
  // so if a window unregisters itself there, ParentOf gives 0 and the walk ends.
  for (HWND h = msg.hwnd; h != 0; h = ParentOf(h)) {
    CWnd* wnd = FindWindow(h);
    if (wnd != nullptr && wnd->PreTranslateMessage(msg)) return true;
  }
  DispatchMessage(msg);
  return true;
}

LRESULT MessageLoop::DispatchMessage(const MSG& msg) {
  CWnd* wnd = FindWindow(msg.hwnd);
  return wnd == nullptr ? 0 : wnd->WindowProc(msg.message, msg.wParam, msg.lParam);
}

// A wait can end with nothing queued, for example after a signal or when a socket's mask filters
// out the event, so the queue is checked again each round.
void MessageLoop::WaitMessage() {
  for (;;) {
    CollectDueTimers();
    if (!m_queue.empty()) return;
    WaitForActivity();  // returns at once when a socket is ready already
  }
}

bool MessageLoop::WaitForActivity() {
  CollectDueTimers();
  std::optional<std::int64_t> next = MsUntilNextTimer();
  // -1 blocks without a time limit. That also holds for a manual clock with no idle handling,
  // since its timers cannot fall due by themselves.
  int timeout = -1;
  bool idleHandling = m_clock->IsManual() && (m_idleHandler || (m_autoAdvance && next));
  if (idleHandling) {
    timeout = m_graceMs;
  } else if (!m_clock->IsManual() && next) {
    // Capped so that a very long delay cannot become a negative int, which poll() takes as no
    // limit; WaitMessage just waits again.
    timeout = static_cast<int>(std::min<std::int64_t>(*next, INT_MAX));
  }
  ++m_waitCount;
  m_looksSincePoll = 0;
  bool happened = m_waiter->Wait(*this, timeout);
  if (!happened && idleHandling) {
    if (m_idleHandler) {
      m_idleHandler(next);
    } else if (next && *next > 0) {
      // The cast relies on idleHandling being set only for a manual clock. At 1000 with the next
      // timer due at 1500 the clock moves by 500, and WaitMessage then collects that timer.
      static_cast<ManualClock*>(m_clock)->Advance(*next);
    }
  }
  return happened;
}

// --- timers ------------------------------------------------------------------

UINT_PTR MessageLoop::SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs) {
  if (id == 0 || FindWindow(hwnd) == nullptr) return 0;
  // An interval of 0 would leave the timer due at every look, so the shortest is 1 ms.
  std::int64_t interval = std::max<std::int64_t>(elapseMs, 1);
  // Removing the old entry and its queued tick keeps each window and id pair unique in m_timers.
  KillTimer(hwnd, id);
  m_timers.push_back(Timer{hwnd, id, interval, m_clock->NowMs() + interval, false});
  return id;
}

bool MessageLoop::KillTimer(HWND hwnd, UINT_PTR id) {
  auto it = std::find_if(m_timers.begin(), m_timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == m_timers.end()) return false;
  if (it->queued) {
    std::erase_if(m_queue, [&](const MSG& m) {
      return m.hwnd == hwnd && m.message == WM_TIMER && m.wParam == id;
    });
  }
  m_timers.erase(it);
  return true;
}

void MessageLoop::CollectDueTimers() {
  std::int64_t now = m_clock->NowMs();
  for (Timer& t : m_timers) {
    if (t.dueMs > now) continue;
    // Counted from now, not from the missed due time, so late periods merge: interval 100, due at
    // 1000, seen at 1350 gives one tick and a next due time of 1450.
    t.dueMs = now + t.intervalMs;
    if (t.queued) continue;
    t.queued = true;
    m_queue.push_back(MSG{t.hwnd, WM_TIMER, t.id, 0});
  }
}

std::optional<std::int64_t> MessageLoop::MsUntilNextTimer() const {
  std::optional<std::int64_t> best;
  std::int64_t now = m_clock->NowMs();
  for (const Timer& t : m_timers) {
    // Its tick is already in the queue, so it needs no wake-up.
    if (t.queued) continue;
    std::int64_t left = std::max<std::int64_t>(t.dueMs - now, 0);
    if (!best || left < *best) best = left;
  }
  return best;
}

// --- waiting on a manual clock -------------------------------------------------

void MessageLoop::SetAutoAdvance(bool on, int realGraceMs) {
  m_autoAdvance = on;
  // A negative grace would make the wait endless instead of short.
  m_graceMs = std::max(realGraceMs, 0);
}

void MessageLoop::SetIdleHandler(std::function<bool(std::optional<std::int64_t>)> handler) {
  m_idleHandler = std::move(handler);
}

// --- sockets -------------------------------------------------------------------

int MessageLoop::RegisterSocket(CAsyncSocket* owner, int fd, bool stream, long eventMask) {
  // Messages carry this id, not the descriptor, because the system reuses descriptor numbers.
  int id = m_nextSocketId++;
  Socket s{owner, fd, stream, eventMask};
  m_sockets.emplace(id, s);
  return id;
}

void MessageLoop::UnregisterSocket(int id) {
  if (m_sockets.erase(id) == 0) return;
  std::erase_if(m_queue, [&](const MSG& m) {
    return m.hwnd == m_socketWindow && m.message == WM_SOCKET_NOTIFY && m.wParam == static_cast<WPARAM>(id);
  });
}

void MessageLoop::SetConnecting(int id) {
  auto it = m_sockets.find(id);
  if (it != m_sockets.end()) it->second.connecting = true;
}

// Until this is called the socket is not watched for input, so unread data does not end every wait
// at once.
void MessageLoop::ReEnableRead(int id) {
  auto it = m_sockets.find(id);
  if (it != m_sockets.end()) it->second.readNotified = false;
}

void MessageLoop::WantWrite(int id) {
  auto it = m_sockets.find(id);
  if (it != m_sockets.end()) it->second.wantWrite = true;
}

void MessageLoop::PostSocketEvent(int id, long event, int error) {
  auto it = m_sockets.find(id);
  if (it == m_sockets.end() || (it->second.mask & event) == 0) return;
  // The event travels in the low word and the error in the high word; OnSocketNotify unpacks them.
  m_queue.push_back(MSG{m_socketWindow, WM_SOCKET_NOTIFY, static_cast<WPARAM>(id),
                        MAKELPARAM(static_cast<WORD>(event), static_cast<WORD>(error))});
  m_waiter->Wake();
}

std::vector<pollfd> MessageLoop::WatchedDescriptors() const {
  std::vector<pollfd> fds;
  WatchedDescriptors(fds);
  return fds;
}

void MessageLoop::WatchedDescriptors(std::vector<pollfd>& fds) const {
  fds.clear();
  for (const auto& [id, s] : m_sockets) {
    short events = 0;
    if (s.connecting) {
      events = POLLOUT;
    } else if (s.stream) {
      // After a close was reported, poll() would keep signalling the hang-up, so the descriptor is
      // left out.
      if (!s.connected || s.closeNotified) continue;
      if (!s.readNotified) events |= POLLIN | POLLRDHUP;
      if (s.wantWrite) events |= POLLOUT;
    } else {
      if (!s.readNotified) events |= POLLIN;
      if (s.wantWrite) events |= POLLOUT;
    }
    // An entry with no events is omitted too, since poll() reports errors and hang-ups even when
    // none are requested.
    if (events != 0) fds.push_back(pollfd{s.fd, events, 0});
  }
}

MessageLoop::Socket* MessageLoop::FindSocketByFd(int fd, int* id) {
  for (auto& [sid, s] : m_sockets) {
    if (s.fd == fd) {
      *id = sid;
      return &s;
    }
  }
  return nullptr;
}

// Reading SO_ERROR also clears it, so each pending error is seen once.
static int PendingSocketError(int fd) {
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
  return err;
}

void MessageLoop::OnDescriptorReady(int fd, short revents) {
  int id = 0;
  Socket* s = FindSocketByFd(fd, &id);
  if (s == nullptr || revents == 0) return;

  if (s->connecting) {
    if ((revents & (POLLOUT | POLLERR | POLLHUP)) == 0) return;
    s->connecting = false;
    // Writability only says that the connect has ended; the pending error tells success from
    // failure.
    int err = PendingSocketError(fd);
    if (err == 0) {
      s->connected = true;
      PostSocketEvent(id, FD_CONNECT, 0);
      PostSocketEvent(id, FD_WRITE, 0);
    } else {
      s->closeNotified = true;  // a failed connect reports nothing more
      PostSocketEvent(id, FD_CONNECT, SocketErrorFromErrno(err));
    }
    return;
  }

  if (s->stream) {
    if (revents & POLLERR) {
      int err = PendingSocketError(fd);
      if (err != 0) {
        s->closeNotified = true;
        PostSocketEvent(id, FD_CLOSE, SocketErrorFromErrno(err));
        return;
      }
    }
    if ((revents & (POLLIN | POLLRDHUP | POLLHUP)) && !s->readNotified && !s->closeNotified) {
      int avail = 0;
      if (ioctl(fd, FIONREAD, &avail) != 0) avail = 0;
      // Buffered data goes before the close: with 200 bytes left and the peer gone, FD_READ is
      // queued first, and FD_CLOSE follows once the bytes are read and reading is re-enabled.
      if (avail > 0) {
        s->readNotified = true;
        PostSocketEvent(id, FD_READ, 0);
      } else {
        // Readable with nothing to read: the peer has closed its side.
        s->closeNotified = true;
        PostSocketEvent(id, FD_CLOSE, 0);
        return;
      }
    }
  } else {
    if (revents & POLLERR) PendingSocketError(fd);  // clears a queued ICMP error
    // Datagram sockets skip the byte count, so an empty datagram is reported as FD_READ, not as a
    // close.
    if ((revents & POLLIN) && !s->readNotified) {
      s->readNotified = true;
      PostSocketEvent(id, FD_READ, 0);
    }
  }
  if ((revents & POLLOUT) && s->wantWrite) {
    // One report per WantWrite; otherwise a writable socket would end every wait at once.
    s->wantWrite = false;
    PostSocketEvent(id, FD_WRITE, 0);
  }
}

void MessageLoop::PollOnce(int timeoutMs) {
  m_looksSincePoll = 0;
  std::vector<pollfd>& fds = m_pollBuffer;
  WatchedDescriptors(fds);
  if (fds.empty()) return;
  int n = ::poll(fds.data(), fds.size(), timeoutMs);
  if (n <= 0) return;
  for (const pollfd& p : fds)
    if (p.revents != 0) OnDescriptorReady(p.fd, p.revents);
}

void MessageLoop::OnSocketNotify(WPARAM wParam, LPARAM lParam) {
  auto it = m_sockets.find(static_cast<int>(wParam));
  if (it == m_sockets.end()) return;
  long event = LOWORD(static_cast<std::uintptr_t>(lParam));
  int error = HIWORD(static_cast<std::uintptr_t>(lParam));
  // Comes last because the handler may unregister the socket, which invalidates the iterator.
  it->second.owner->DispatchNotification(event, error);
}

namespace {
LRESULT SocketWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SOCKET_NOTIFY) m_loop.OnSocketNotify(wParam, lParam);
  return 0;
}
}  // namespace

}  // namespace platform

using platform::MessageLoop;

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return MessageLoop::Current().PostMessage(hwnd, message, wParam, lParam) ? TRUE : FALSE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return MessageLoop::Current().SendMessage(hwnd, message, wParam, lParam);
}

BOOL PeekMessage(MSG* msg, HWND filter, UINT minFilter, UINT maxFilter, UINT removeFlag) {
  // Only the unfiltered look is needed by the program.
  (void)filter;
  (void)minFilter;
  (void)maxFilter;
  MSG local;
  bool found = MessageLoop::Current().PeekMessage(local, (removeFlag & PM_REMOVE) != 0);
  if (found && msg != nullptr) *msg = local;
  return found ? TRUE : FALSE;
}

BOOL WaitMessage() {
  MessageLoop::Current().WaitMessage();
  return TRUE;
}

BOOL AfxPumpMessage() { return MessageLoop::Current().PumpMessage() ? TRUE : FALSE; }

// Messages posted by the handlers run in the same call, as the loop ends only on an empty queue or
// WM_QUIT. PumpMessage has already removed the WM_QUIT, so it must be posted again.
void PumpPendingMessages() {
  MSG msg;
  while (::PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE)) {
    if (!::AfxPumpMessage()) {
      // The program is asked to end: leave the request to the modal loop.
      ::PostQuitMessage(0);
      break;
    }
  }
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs) {
  return MessageLoop::Current().SetTimer(hwnd, id, elapseMs);
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) { return MessageLoop::Current().KillTimer(hwnd, id) ? TRUE : FALSE; }

void PostQuitMessage(int code) { MessageLoop::Current().PostQuitMessage(code); }
