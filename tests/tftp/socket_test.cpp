// The TFTP socket's acceptance rules and failure reporting, on loopback.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "platform/message_loop.h"
#include "platform/window.h"
#include "scripted_router.h"
#include "tftp/tftp_errors.h"
#include "tftp/tftp_socket.h"

namespace {

// Counts receive notifications, so a test can wait until a datagram that is
// to be dropped has been looked at.
class CCountingSocket : public CTftpSocket {
 public:
  void OnReceive(int nErrorCode) override {
    CTftpSocket::OnReceive(nErrorCode);
    ++m_nReceives;
  }
  int m_nReceives = 0;
};

class CRecordingOwner : public CWnd {
 public:
  CRecordingOwner() { CreateHandle(); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_TFTP_SOCKET_EVENT) m_events.push_back({wParam, lParam});
    return 0;
  }
  std::vector<std::pair<WPARAM, LPARAM>> m_events;
};

class TftpSocketTest : public ::testing::Test {
 protected:
  TftpSocketTest() {
    EXPECT_EQ(socket.Open(router.Port(), "127.0.0.1"), 0);
    std::string address;
    socket.GetSockName(address, localPort);
    router.m_nPeerPort = localPort;  // the router sends to the engine's port
  }
  // Sends from the router's own socket.
  void FromServer(const Bytes& b) { router.Reply(b); }
  // Lets the loop run until the socket has looked at n more datagrams.
  void Deliver(int n) {
    int target = socket.m_nReceives + n;
    while (socket.m_nReceives < target) AfxPumpMessage();
  }
  Bytes Take(int length = TFTP_MAX_DATAGRAM) {
    std::uint8_t buf[TFTP_PACKET_BUFFER_SIZE];
    int n = length;
    EXPECT_EQ(socket.Receive(buf, &n), 0);
    return Bytes(buf, buf + n);
  }

  platform::MessageLoop loop;
  CScriptedRouter router;
  CCountingSocket socket;
  UINT localPort = 0;
};

}  // namespace

TEST_F(TftpSocketTest, TakesADatagramFromTheServerAddressAndPort) {
  EXPECT_EQ(socket.IsReady(), 0);
  FromServer(AckPacket(7));
  Deliver(1);
  ASSERT_EQ(socket.IsReady(), 1);
  EXPECT_EQ(Take(), AckPacket(7));
  EXPECT_EQ(socket.IsReady(), 0);

  // The taker's length limits the copy.
  FromServer(ErrorPacket(1, "File not found"));
  Deliver(1);
  EXPECT_EQ(Take(6), Bytes({0, 5, 0, 1, 'F', 'i'}));
}

TEST_F(TftpSocketTest, DropsForeignAndEmptyDatagramsLeavingThePendingOneIntact) {
  FromServer(AckPacket(1));
  Deliver(1);
  ASSERT_EQ(socket.IsReady(), 1);
  router.SendFrom("127.0.0.1", 0, AckPacket(2));              // right address, other port
  router.SendFrom("127.0.0.2", router.Port(), AckPacket(3));  // right port, other address
  FromServer(Bytes{});                                        // empty
  Deliver(3);
  EXPECT_EQ(socket.IsReady(), 1);
  EXPECT_EQ(Take(), AckPacket(1));

  // With nothing pending they do not set the ready flag either.
  router.SendFrom("127.0.0.2", router.Port(), AckPacket(4));
  FromServer(Bytes{});
  Deliver(2);
  EXPECT_EQ(socket.IsReady(), 0);
}

TEST_F(TftpSocketTest, TheLaterOfTwoDatagramsWins) {
  FromServer(AckPacket(1));
  FromServer(DataPacket(2, Bytes(100, 0x42)));
  Deliver(2);
  ASSERT_EQ(socket.IsReady(), 1);
  EXPECT_EQ(Take(), DataPacket(2, Bytes(100, 0x42)));
}

TEST_F(TftpSocketTest, AnOverlongDatagramIsCutToTheBuffer) {
  Bytes big(1500, 0x11);
  FromServer(big);
  Deliver(1);
  ASSERT_EQ(socket.IsReady(), 1);
  EXPECT_EQ(Take(), Bytes(TFTP_MAX_DATAGRAM, 0x11));
  FromServer(Bytes{0x01});  // one byte is accepted as it stands
  Deliver(1);
  EXPECT_EQ(Take(), Bytes{0x01});
}

TEST_F(TftpSocketTest, SendsToTheServerPort) {
  const std::uint8_t ack[] = {0, 4, 0, 9};
  EXPECT_EQ(socket.Send("127.0.0.1", ack, 4), 0);
  while (router.m_received.empty()) AfxPumpMessage();
  EXPECT_EQ(router.m_received[0].bytes, AckPacket(9));
  EXPECT_EQ(router.m_nPeerPort, localPort);
  EXPECT_EQ(socket.Send("localhost", ack, 4), ERR_BAD_ADDRESS);
  EXPECT_EQ(socket.Send("127.0.0.256", ack, 4), ERR_BAD_ADDRESS);
  // Sending to the broadcast address without permission fails in the kernel
  // (this test runs in a namespace with loopback only).
  EXPECT_EQ(socket.Send("255.255.255.255", ack, 4), ERR_TFTP_DEVICE);
}

TEST_F(TftpSocketTest, FailureNotificationsReachTheOwnerOnlyWhileItIsSet) {
  CRecordingOwner owner;
  socket.OnSend(0);
  socket.OnClose(WSAECONNRESET);  // no owner yet: dropped
  EXPECT_TRUE(owner.m_events.empty());
  socket.SetOwner(owner.GetSafeHwnd());
  socket.OnSend(0);
  socket.OnConnect(0);
  socket.OnClose(0);
  EXPECT_TRUE(owner.m_events.empty());
  socket.OnSend(WSAENOBUFS);
  socket.OnConnect(WSAECONNREFUSED);
  socket.OnClose(WSAECONNRESET);
  socket.OnReceive(WSAENETDOWN);
  ASSERT_EQ(owner.m_events.size(), 4u);  // sent, so handled before each call returned
  for (auto& e : owner.m_events) {
    EXPECT_EQ(e.first, 2u);
    EXPECT_EQ(e.second, ERR_TFTP_DEVICE);
  }
  socket.Close();
  socket.SetOwner(0);
  socket.OnClose(WSAECONNRESET);
  EXPECT_EQ(owner.m_events.size(), 4u);
}

TEST(TftpSocketOpen, FailsWithTheOpenCodeWhenNoSocketCanBeMade) {
  platform::MessageLoop loop;
  CTftpSocket socket;
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit none = saved;
  none.rlim_cur = 0;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
  int code = socket.Open(69, "127.0.0.1");
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(code, ERR_TFTP_OPEN);
  EXPECT_FALSE(socket.IsOpen());
  EXPECT_EQ(socket.Open(69, "127.0.0.1"), 0);
  EXPECT_EQ(socket.GetServerPort(), 69u);
}
