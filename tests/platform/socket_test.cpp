/*
 * Drives the asynchronous socket class against plain blocking POSIX peers on loopback and checks
 * which notifications arrive, how often and in which order. Notifications come through the message
 * loop, so nothing reaches the recording socket until a test pumps. The usual path is to connect a
 * pair, act on the peer's descriptor, pump until an expected event is recorded, then drain what is
 * left to catch an event that came twice. A guard window's timer bounds each pumped wait.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "loopback_peer.h"
#include "platform/async_socket.h"
#include "platform/message_loop.h"
#include "platform/window.h"

using platform::MessageLoop;

namespace {

struct Event {
  char kind;  // 'C'onnect, 'S'end, 'R'eceive, 'X' close
  int error;
  bool operator==(const Event&) const = default;
};

// Records its notifications; reads at most readChunk bytes per data-ready
// notification, as the console does.
class RecordingSocket : public CAsyncSocket {
 public:
  void OnConnect(int e) override { events.push_back({'C', e}); }
  void OnSend(int e) override { events.push_back({'S', e}); }
  void OnClose(int e) override { events.push_back({'X', e}); }
  void OnReceive(int e) override {
    events.push_back({'R', e});
    // With reading off, the data stays in the socket, which lets a test see whether the
    // notification is repeated.
    if (!readOnReceive) return;
    char buf[1024];
    if (udp) {
      std::string addr;
      UINT port = 0;
      int n = ReceiveFrom(buf, sizeof buf, addr, port);
      // Zero is accepted here because an empty datagram is a real one with a sender; on the stream
      // path below, zero bytes add nothing.
      if (n >= 0) datagrams.push_back({std::string(buf, n), addr + ":" + std::to_string(port)});
    } else {
      int n = Receive(buf, readChunk);
      if (n > 0) data.append(buf, n);
    }
  }
  int Count(char kind) const {
    int n = 0;
    for (const Event& e : events) n += e.kind == kind;
    return n;
  }
  std::vector<Event> events;
  std::string data;
  std::vector<std::pair<std::string, std::string>> datagrams;
  // Must stay within the 1024 bytes of the buffer in OnReceive, which is passed on without a
  // check.
  int readChunk = 80;
  bool readOnReceive = true;
  bool udp = false;
};

// Ends a wait that would otherwise hang a broken test.
class Guard : public CWnd {
 public:
  Guard() { CreateHandle(); }
  LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
    if (message == WM_TIMER) expired = true;
    return 0;
  }
  bool expired = false;
};

class SocketTest : public ::testing::Test {
 protected:
  void SetUp() override { AfxSocketInit(); }

  // Pumps messages until pred holds (or 5 s pass, which fails the test).
  template <typename Pred>
  void PumpUntil(Pred pred) {
    // AfxPumpMessage may block when nothing is due. The guard's timer message wakes it after 5000
    // ms, so the loop condition is looked at again.
    Guard guard;
    guard.SetTimer(1, 5000);
    while (!pred() && !guard.expired) ::AfxPumpMessage();
    // A fatal assertion returns from this function only; the calling test carries on after it.
    ASSERT_TRUE(pred()) << "condition not reached in time";
  }
  // Lets everything already due run, without blocking.
  void Settle() {
    MSG msg;
    while (::PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE)) ::AfxPumpMessage();
  }

  // Connects sock to a fresh listener and returns the accepted peer.
  int ConnectPair(RecordingSocket& sock) {
    // Connect returns false with WSAEWOULDBLOCK because the attempt is still under way. The
    // blocking accept4 then waits for the connection, after which the listener can be closed
    // without touching the accepted one. Waiting for 'S' leaves the connect and first send events
    // already recorded when a test goes on. The caller owns the returned descriptor and must close
    // it.
    unsigned port = 0;
    int listener = loopback::Listen(&port);
    EXPECT_TRUE(sock.Create());
    EXPECT_FALSE(sock.Connect("127.0.0.1", port));
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEWOULDBLOCK);
    int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    PumpUntil([&] { return sock.Count('S') == 1; });
    return peer;
  }

  // Outlives the sockets and guards, which are locals of the test bodies and helpers.
  MessageLoop loop;
};

TEST_F(SocketTest, ARefusedConnectionIsReportedOnceThroughOnConnect) {
  RecordingSocket sock;
  ASSERT_TRUE(sock.Create());
  EXPECT_FALSE(sock.Connect("127.0.0.1", loopback::UnusedPort()));
  EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEWOULDBLOCK);
  PumpUntil([&] { return !sock.events.empty(); });
  Settle();
  // Comparing the whole list also shows that no 'S' follows a failed connect.
  EXPECT_EQ(sock.events, (std::vector<Event>{{'C', WSAECONNREFUSED}}));
}

TEST_F(SocketTest, AddressesMustBeDottedDecimal) {
  // A host name, the wildcard address, too few parts, a trailing blank, nothing at all and an
  // octet above 255. Connecting and sending to each must fail with the same error.
  for (const char* address : {"localhost", "0.0.0.0", "1.2.3", "127.0.0.1 ", "", "256.1.1.1"}) {
    RecordingSocket sock;
    ASSERT_TRUE(sock.Create());
    EXPECT_FALSE(sock.Connect(address, 23)) << address;
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEADDRNOTAVAIL) << address;
    EXPECT_EQ(sock.SendTo("x", 1, 69, address), SOCKET_ERROR) << address;
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEADDRNOTAVAIL) << address;
  }
}

TEST_F(SocketTest, DataFlowsBothWaysAndAnOrderlyCloseComesOnceAfterTheData) {
  RecordingSocket sock;
  int peer = ConnectPair(sock);
  EXPECT_EQ(sock.events, (std::vector<Event>{{'C', 0}, {'S', 0}}));

  std::string local;
  UINT localPort = 0;
  ASSERT_TRUE(sock.GetSockName(local, localPort));
  EXPECT_EQ(local, "127.0.0.1");
  EXPECT_NE(localPort, 0u);

  std::string text(200, 'a');
  // A running alphabet instead of one letter, so that lost or swapped pieces would change the
  // text.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  ASSERT_EQ(send(peer, text.data(), text.size(), 0), 200);
  ASSERT_EQ(sock.Send("ping", 4), 4);
  char buf[8] = {};
  // The peer has to read this before it closes: on Linux, closing with unread data sends a reset,
  // not an orderly end.
  ASSERT_EQ(recv(peer, buf, sizeof buf, 0), 4);
  EXPECT_EQ(std::string(buf, 4), "ping");

  close(peer);
  PumpUntil([&] { return sock.Count('X') == 1; });
  Settle();
  EXPECT_EQ(sock.data, text);
  // 200 bytes read 80 at a time: one data-ready notification per read.
  EXPECT_EQ(sock.Count('R'), 3);
  EXPECT_EQ(sock.events.back(), (Event{'X', 0}));
  EXPECT_EQ(sock.Count('X'), 1);
}

TEST_F(SocketTest, AResetIsReportedAsSuch) {
  RecordingSocket sock;
  int peer = ConnectPair(sock);
  // Lingering switched on with a time of zero makes close() drop the connection with a reset.
  linger hard{1, 0};
  setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  close(peer);
  PumpUntil([&] { return sock.Count('X') == 1; });
  Settle();
  EXPECT_EQ(sock.events.back(), (Event{'X', WSAECONNRESET}));
  EXPECT_EQ(sock.Count('X'), 1);
}

TEST_F(SocketTest, DataReadyIsNotRepeatedUntilTheSocketIsRead) {
  RecordingSocket sock;
  int peer = ConnectPair(sock);
  sock.readOnReceive = false;
  ASSERT_EQ(send(peer, "abc", 3, 0), 3);
  PumpUntil([&] { return sock.Count('R') == 1; });
  MSG msg;
  // Three bytes wait unread, yet no second notification may be queued. Reading two of them below
  // allows the next one, which the leftover byte triggers.
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(::PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
  char buf[2];
  ASSERT_EQ(sock.Receive(buf, 2), 2);  // one byte remains
  PumpUntil([&] { return sock.Count('R') == 2; });
  close(peer);
}

TEST_F(SocketTest, ASendThatWouldBlockIsFollowedBySendPossible) {
  RecordingSocket sock;
  int peer = ConnectPair(sock);
  std::vector<char> chunk(65536, 'x');
  long sent = 0;
  // The peer reads nothing, so the buffers on both sides fill up and a send fails in the end. A
  // send may take only part of the chunk, hence the sum of the returned counts.
  for (;;) {
    int n = sock.Send(chunk.data(), static_cast<int>(chunk.size()));
    if (n == SOCKET_ERROR) break;
    sent += n;
  }
  EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEWOULDBLOCK);
  // Still the one from connecting; the second may come only once the peer has made room.
  EXPECT_EQ(sock.Count('S'), 1);
  std::vector<char> sink(1 << 20);
  long got = 0;
  while (got < sent) {
    ssize_t n = recv(peer, sink.data(), sink.size(), 0);
    ASSERT_GT(n, 0);
    got += n;
  }
  PumpUntil([&] { return sock.Count('S') == 2; });
  close(peer);
}

TEST_F(SocketTest, UdpTellsTheSenderAddressAndPort) {
  RecordingSocket sock;
  sock.udp = true;
  ASSERT_TRUE(sock.Create(0, SOCK_DGRAM_KIND));
  std::string local;
  UINT port = 0;
  ASSERT_TRUE(sock.GetSockName(local, port));
  PumpUntil([&] { return sock.Count('S') == 1; });  // send possible after create

  int peerA = loopback::UdpSocket("127.0.0.1");
  // Linux lets a socket bind to any 127.x.x.x address without setup, which gives senders with
  // different addresses on one machine.
  int peerB = loopback::UdpSocket("127.0.0.2");
  sockaddr_in to = loopback::Address("127.0.0.1", port);
  sendto(peerA, "one", 3, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  sendto(peerB, "", 0, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  PumpUntil([&] { return sock.datagrams.size() == 2; });
  EXPECT_EQ(sock.datagrams[0].first, "one");
  EXPECT_EQ(sock.datagrams[0].second, "127.0.0.1:" + std::to_string(loopback::PortOf(peerA)));
  EXPECT_EQ(sock.datagrams[1].first, "");
  EXPECT_EQ(sock.datagrams[1].second, "127.0.0.2:" + std::to_string(loopback::PortOf(peerB)));
  // Octets of one, two and three digits, zeros inside them, 255.
  for (const char* sender : {"127.100.20.3", "127.255.10.9", "127.0.250.100"}) {
    int peer = loopback::UdpSocket(sender);
    sendto(peer, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // Taking the count after sending is fine, since the datagram is recorded only when messages
    // are pumped.
    std::size_t before = sock.datagrams.size();
    PumpUntil([&] { return sock.datagrams.size() == before + 1; });
    EXPECT_EQ(sock.datagrams.back().second, std::string(sender) + ":" + std::to_string(loopback::PortOf(peer)));
    close(peer);
  }

  ASSERT_EQ(sock.SendTo("back", 4, loopback::PortOf(peerA), "127.0.0.1"), 4);
  char buf[8];
  EXPECT_EQ(recv(peerA, buf, sizeof buf, 0), 4);
  close(peerA);
  close(peerB);
}

TEST_F(SocketTest, NothingIsNotifiedAfterClose) {
  RecordingSocket sock;
  int peer = ConnectPair(sock);
  ASSERT_EQ(send(peer, "abc", 3, 0), 3);
  ::WaitMessage();  // the data-ready notification is queued now
  // Queued but not yet dispatched: Close() has to withdraw this notification, or Settle() would
  // deliver it and the event count would grow.
  ASSERT_EQ(loop.QueueSize(), 1u);
  size_t before = sock.events.size();
  sock.Close();
  close(peer);
  Settle();
  EXPECT_EQ(sock.events.size(), before);
}

}  // namespace
