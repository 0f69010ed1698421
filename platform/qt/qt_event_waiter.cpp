/*
 * Blocks the message loop inside Qt's event processing until there is work for it or the time runs
 * out. Wait turns the loop's descriptors into socket notifiers, lets Qt run, then polls the same
 * descriptors and hands the ready ones back to the loop. Wake sets a flag that Wait reads and
 * rouses Qt's dispatcher, so that a blocked Wait comes back to look at it.
 */
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>
#include <vector>

#include "platform/message_loop.h"
#include "platform/qt/qt_ui.h"

namespace platform::qt {
namespace {
bool g_woken = false;
}

bool QtEventWaiter::Wait(MessageLoop& loop, int timeoutMs) {
  std::vector<pollfd> fds = loop.WatchedDescriptors();
  bool ready = false;
  bool timedOut = false;

  // Notifiers only wake Qt's loop; which descriptor is ready, and how, is
  // then asked of poll() without waiting.
  std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
  for (const pollfd& p : fds) {
    auto add = [&](QSocketNotifier::Type type) {
      auto notifier = std::make_unique<QSocketNotifier>(p.fd, type);
      QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [&ready] { ready = true; });
      notifiers.push_back(std::move(notifier));
    };
    if (p.events & (POLLIN | POLLRDHUP)) add(QSocketNotifier::Read);
    if (p.events & POLLOUT) add(QSocketNotifier::Write);
  }
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &timer, [&timedOut] { timedOut = true; });

  auto collect = [&]() {
    if (fds.empty()) return false;
    // poll() writes revents, so it gets a copy; its zero time-out leaves the waiting to Qt.
    std::vector<pollfd> now = fds;
    if (::poll(now.data(), now.size(), 0) <= 0) return false;
    for (const pollfd& p : now)
      if (p.revents != 0) loop.OnDescriptorReady(p.fd, p.revents);
    return true;
  };

  g_woken = false;
  if (timeoutMs == 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    bool any = collect();
    return any || g_woken || loop.QueueSize() > 0;
  }
  // A negative time-out starts no timer, so only work ends the wait.
  if (timeoutMs > 0) timer.start(timeoutMs);
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    bool any = collect();
    if (any || ready || g_woken || loop.QueueSize() > 0) return true;
    // Tested after the work, so a descriptor found ready as the timer fires still gives true.
    if (timedOut) return false;
  }
}

void QtEventWaiter::Wake() {
  g_woken = true;
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

}  // namespace platform::qt
