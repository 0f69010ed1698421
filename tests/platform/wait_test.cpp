/*
 * Checks what makes ::WaitMessage return: a message already queued, a timer falling due, a
 * datagram arriving and a connection attempt ending. Each test creates its MessageLoop first and
 * then the window or socket that feeds it. WaitCount and QueueSize on the loop tell a real block
 * from an immediate return, while elapsed time and thread CPU time tell sleeping from spinning.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "loopback_peer.h"
#include "platform/async_socket.h"
#include "platform/message_loop.h"
#include "platform/window.h"

using platform::MessageLoop;
using Ms = std::chrono::milliseconds;

namespace {

class Target : public CWnd {
 public:
  Target() { CreateHandle(); }
};

class ReadySocket : public CAsyncSocket {
 public:
  void OnReceive(int) override { ++received; }
  int received = 0;
};

std::int64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - since).count();
}

// RUSAGE_THREAD covers the calling thread alone, so the figure shows whether this thread spun
// while it waited.
double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

TEST(WaitMessageTest, ReturnsAtOnceWhenSomethingIsQueued) {
  MessageLoop loop;
  Target t;
  t.PostMessage(WM_USER);
  ::WaitMessage();
  EXPECT_EQ(loop.WaitCount(), 0u);
  EXPECT_EQ(loop.QueueSize(), 1u);
}

TEST(WaitMessageTest, BlocksUntilATimerFallsDueWithoutSpinning) {
  MessageLoop loop;  // steady clock: a short real timer, not a protocol wait
  Target t;
  t.SetTimer(7, 60);
  auto start = std::chrono::steady_clock::now();
  double cpu = CpuMs();
  ::WaitMessage();
  // The bound lies 5 ms under the timer: a slightly early wake passes, an immediate return fails.
  EXPECT_GE(ElapsedMs(start), 55);
  EXPECT_LE(loop.WaitCount(), 2u);  // one block (plus at most a rounding retry)
  EXPECT_LT(CpuMs() - cpu, 20.0);
  MSG msg;
  ASSERT_TRUE(::PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, 7u);
}

TEST(WaitMessageTest, WakesWhenASocketBecomesReadable) {
  MessageLoop loop;
  ReadySocket sock;
  ASSERT_TRUE(sock.Create(0, SOCK_DGRAM_KIND));
  std::string addr;
  UINT port = 0;
  sock.GetSockName(addr, port);
  MSG msg;
  // PM_NOREMOVE leaves the notification queued, and the pump after it takes it out. Were it still
  // there, the later WaitMessage would return at once.
  ASSERT_TRUE(::PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));  // send possible after create
  ::AfxPumpMessage();

  std::thread peer([port] {
    std::this_thread::sleep_for(Ms(50));
    int fd = loopback::UdpSocket("127.0.0.1");
    sockaddr_in to = loopback::Address("127.0.0.1", port);
    sendto(fd, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(fd);
  });
  auto start = std::chrono::steady_clock::now();
  ::WaitMessage();
  peer.join();
  // The clock starts after the thread does, so part of its 50 ms sleep may already be over.
  EXPECT_GE(ElapsedMs(start), 40);
  EXPECT_EQ(loop.WaitCount(), 1u);
  ::AfxPumpMessage();
  EXPECT_EQ(sock.received, 1);
}

TEST(WaitMessageTest, WakesWhenAConnectionCompletesOrFails) {
  MessageLoop loop;
  ReadySocket sock;
  ASSERT_TRUE(sock.Create());
  sock.Connect("127.0.0.1", loopback::UnusedPort());
  ::WaitMessage();
  EXPECT_EQ(loop.QueueSize(), 1u);
}

}  // namespace
