/*
 * Checks how the message loop orders, holds and drops messages between queue and windows. Each
 * test starts with a fresh loop on a hand-driven clock and two windows that record what reaches
 * them. Messages go in through the posting and sending functions, and AfxPumpMessage takes them
 * out one at a time. What was dispatched is then read from the windows' lists, and what still
 * waits from the queue size.
 */
#include <gtest/gtest.h>

#include "platform/message_loop.h"
#include "recording_window.h"

using platform::ManualClock;
using platform::MessageLoop;

namespace {

class MessageQueueTest : public ::testing::Test {
 protected:
  // Declaration order matters: the loop takes the clock's address, and the windows are destroyed
  // before the loop and the clock.
  ManualClock clock;
  MessageLoop loop{&clock};
  RecordingWindow a;
  RecordingWindow b;
};

TEST_F(MessageQueueTest, PostedMessagesArriveInOrderWhileSendIsHandledAtOnce) {
  ASSERT_TRUE(::PostMessage(a.GetSafeHwnd(), WM_USER + 1, 1, 10));
  ASSERT_TRUE(::PostMessage(b.GetSafeHwnd(), WM_USER + 2, 2, 20));
  ASSERT_TRUE(::PostMessage(a.GetSafeHwnd(), WM_USER + 3, 3, 30));

  // A sent message overtakes everything queued and returns the handler's result.
  EXPECT_EQ(::SendMessage(b.GetSafeHwnd(), WM_USER + 9, 0, 0), static_cast<LRESULT>(WM_USER + 9) * 10);
  ASSERT_EQ(b.received.size(), 1u);
  EXPECT_EQ(b.received[0].message, WM_USER + 9);
  EXPECT_TRUE(a.received.empty());

  while (loop.QueueSize() > 0) ASSERT_TRUE(::AfxPumpMessage());
  ASSERT_EQ(a.received.size(), 2u);
  EXPECT_EQ(a.received[0].message, WM_USER + 1);
  EXPECT_EQ(a.received[0].wParam, 1u);
  EXPECT_EQ(a.received[0].lParam, 10);
  EXPECT_EQ(a.received[1].message, WM_USER + 3);
  // The sent message is still entry 0, so the one posted earlier comes second.
  ASSERT_EQ(b.received.size(), 2u);
  EXPECT_EQ(b.received[1].message, WM_USER + 2);
}

TEST_F(MessageQueueTest, LookingDoesNotRemoveAndPumpingTakesOneAtATime) {
  MSG msg;
  EXPECT_FALSE(::PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
  ::PostMessage(a.GetSafeHwnd(), WM_USER + 1, 0, 0);
  ::PostMessage(a.GetSafeHwnd(), WM_USER + 2, 0, 0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(::PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1);
  }
  EXPECT_EQ(loop.QueueSize(), 2u);
  EXPECT_TRUE(a.received.empty());

  ASSERT_TRUE(::AfxPumpMessage());
  ASSERT_EQ(a.received.size(), 1u);
  EXPECT_EQ(loop.QueueSize(), 1u);

  // Taking a message out without dispatching it loses it.
  ASSERT_TRUE(::PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 2);
  EXPECT_EQ(loop.QueueSize(), 0u);
  EXPECT_EQ(a.received.size(), 1u);
}

TEST_F(MessageQueueTest, MessagesForAWindowThatIsGoneAreDropped) {
  auto gone = std::make_unique<RecordingWindow>();
  HWND hwnd = gone->GetSafeHwnd();
  ::PostMessage(hwnd, WM_USER, 0, 0);
  ::PostMessage(a.GetSafeHwnd(), WM_USER, 0, 0);
  gone.reset();
  // Two messages were posted; destroying the window took its own out of the queue and left the one
  // for a.
  EXPECT_EQ(loop.QueueSize(), 1u);
  EXPECT_FALSE(::PostMessage(hwnd, WM_USER, 0, 0));
  EXPECT_EQ(::SendMessage(hwnd, WM_USER, 0, 0), 0);
}

TEST_F(MessageQueueTest, PreTranslationByAParentStopsDispatch) {
  struct Parent : RecordingWindow {
    // True means the message is consumed, so the child's WindowProc never sees the key; WM_CHAR
    // gets false and goes on. Both pumps still return true, as a swallowed message is no quit.
    bool PreTranslateMessage(MSG& msg) override { return msg.message == WM_KEYDOWN; }
  } parent;
  struct Child : CWnd {
    explicit Child(HWND p) { CreateHandle(p); }
    LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
      got.push_back(message);
      return 0;
    }
    std::vector<UINT> got;
  } child(parent.GetSafeHwnd());
  ::PostMessage(child.GetSafeHwnd(), WM_KEYDOWN, VK_RETURN, 0);
  ::PostMessage(child.GetSafeHwnd(), WM_CHAR, 'a', 0);
  ASSERT_TRUE(::AfxPumpMessage());
  ASSERT_TRUE(::AfxPumpMessage());
  ASSERT_EQ(child.got.size(), 1u);
  EXPECT_EQ(child.got[0], WM_CHAR);
}

TEST_F(MessageQueueTest, QuitEndsThePump) {
  ::PostQuitMessage(0);
  EXPECT_FALSE(::AfxPumpMessage());
}

}  // namespace
