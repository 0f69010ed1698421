/*
 * Checks when timers fall due, how their messages wait in the queue and how killing or re-arming
 * one takes effect. Time stands still unless a test advances the manual clock or the loop does so
 * itself when idle, so the intervals cost no real waiting. A due timer becomes a queued message
 * once the loop is looked at, and draining the queue shows which window and id fired.
 */
#include <gtest/gtest.h>

#include "platform/message_loop.h"
#include "recording_window.h"

using platform::ManualClock;
using platform::MessageLoop;

namespace {

class TimerTest : public ::testing::Test {
 protected:
  // Dispatches everything queued; returns the timer ids seen, in order.
  std::vector<std::pair<HWND, UINT_PTR>> Drain() {
    std::vector<std::pair<HWND, UINT_PTR>> fired;
    // Afterwards the windows hold only what this call dispatched.
    for (RecordingWindow* w : {&a, &b}) w->received.clear();
    MSG msg;
    // Peeking copies the message before the pump takes it out. The loop ends because the clock
    // does not move here, so a repeating timer cannot fall due again.
    while (::PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE)) {
      ::AfxPumpMessage();
      if (msg.message == WM_TIMER) fired.emplace_back(msg.hwnd, msg.wParam);
    }
    return fired;
  }

  ManualClock clock;
  MessageLoop loop{&clock};
  RecordingWindow a;
  RecordingWindow b;
};

TEST_F(TimerTest, ATimerFallsDueOnTheClockAndComesThroughTheQueue) {
  EXPECT_EQ(::SetTimer(a.GetSafeHwnd(), 1, 5000), 1u);
  clock.Advance(4999);
  EXPECT_TRUE(Drain().empty());
  clock.Advance(1);
  auto fired = Drain();
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0], std::make_pair(a.GetSafeHwnd(), UINT_PTR{1}));
  ASSERT_EQ(a.received.size(), 1u);
  EXPECT_EQ(a.received[0].message, WM_TIMER);
}

TEST_F(TimerTest, ADueTimerIsQueuedOnceHoweverLongItWaits) {
  ::SetTimer(a.GetSafeHwnd(), 2, 100);
  clock.Advance(1000);  // ten intervals pass before anybody looks
  MSG msg;
  ASSERT_TRUE(::PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
  clock.Advance(1000);
  ASSERT_TRUE(::PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
  // By now 2000 ms, or twenty intervals, have passed, and still a single message waits.
  EXPECT_EQ(loop.QueueSize(), 1u);
  EXPECT_EQ(Drain().size(), 1u);
  // Until it is killed it keeps its interval.
  clock.Advance(100);
  EXPECT_EQ(Drain().size(), 1u);
  EXPECT_TRUE(::KillTimer(a.GetSafeHwnd(), 2));
  clock.Advance(10000);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(TimerTest, KillAndRearmWithdrawAQueuedExpiry) {
  ::SetTimer(a.GetSafeHwnd(), 1, 5000);
  clock.Advance(5000);
  MSG msg;
  ASSERT_TRUE(::PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));  // now queued
  ::SetTimer(a.GetSafeHwnd(), 1, 5000);                     // armed again
  // Arming the same id again removed the waiting message and restarted the 5000 ms from now.
  EXPECT_TRUE(Drain().empty());
  clock.Advance(5000);
  ASSERT_TRUE(::PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
  EXPECT_TRUE(::KillTimer(a.GetSafeHwnd(), 1));
  EXPECT_TRUE(Drain().empty());
  EXPECT_FALSE(::KillTimer(a.GetSafeHwnd(), 1));  // nothing left to kill
}

TEST_F(TimerTest, TimersOfSeveralWindowsAndIdsAreIndependent) {
  ::SetTimer(a.GetSafeHwnd(), 1, 300);
  ::SetTimer(a.GetSafeHwnd(), 2, 100);
  ::SetTimer(b.GetSafeHwnd(), 1, 200);
  EXPECT_EQ(::SetTimer(b.GetSafeHwnd(), 0, 100), 0u);  // id 0 is no timer
  EXPECT_EQ(::SetTimer(9999, 1, 100), 0u);             // no such window
  std::vector<std::pair<HWND, UINT_PTR>> order;
  // At 100 ms a's timer 2 fires and is killed, at 200 ms b's timer 1 fires, and at 300 ms a's
  // timer 1.
  for (int step = 0; step < 3; ++step) {
    clock.Advance(100);
    for (auto& f : Drain()) order.push_back(f);
    if (step == 0) ::KillTimer(a.GetSafeHwnd(), 2);
  }
  std::vector<std::pair<HWND, UINT_PTR>> expected{
      {a.GetSafeHwnd(), 2}, {b.GetSafeHwnd(), 1}, {a.GetSafeHwnd(), 1}};
  EXPECT_EQ(order, expected);
  // At 300 ms the next one due is b's timer 1, at 400 ms.
  EXPECT_EQ(loop.MsUntilNextTimer(), std::optional<std::int64_t>(100));
}

TEST_F(TimerTest, AutoAdvanceMovesAManualClockToTheNextTimerWhenIdle) {
  loop.SetAutoAdvance(true, 0);
  ::SetTimer(a.GetSafeHwnd(), 1, 180000);
  std::int64_t start = clock.NowMs();
  ::WaitMessage();
  // The wait itself moved the clock the full three minutes, exactly to the due time.
  EXPECT_EQ(clock.NowMs() - start, 180000);
  EXPECT_EQ(Drain().size(), 1u);
}

}  // namespace
