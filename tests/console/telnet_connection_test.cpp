// The TELNET socket on a real connection over loopback, against a scripted
// peer that plays the router.
#include <gtest/gtest.h>

#include <string>

#include "console/console_errors.h"
#include "console/telnet_socket.h"
#include "console_test_support.h"
#include "telnet_bytes.h"

namespace {

using namespace telnet_bytes;

using console_test::CTestOwner;
using console_test::CTestPeer;
using console_test::PumpUntil;

// Collects the text of every data event.
class CTextOwner : public CTestOwner {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    CTestOwner::WindowProc(message, wParam, lParam);
    if (message == WM_CONSOLE_EVENT && wParam == CONSOLE_EVENT_DATA && m_pSocket != nullptr) {
      m_batchSizes.push_back(m_pSocket->GetTextCount());
      m_text.append(m_pSocket->GetText(), static_cast<std::size_t>(m_pSocket->GetTextCount()));
    }
    return 0;
  }
  CTelnetSocket* m_pSocket = nullptr;
  std::string m_text;
  std::vector<int> m_batchSizes;
};

class TelnetConnection : public ::testing::Test {
 protected:
  platform::MessageLoop m_loop;
  CTextOwner m_owner;
  CTelnetSocket m_socket;

  void SetUp() override { m_owner.m_pSocket = &m_socket; }
  int Open(unsigned port) {
    m_socket.SetPort(port);
    return m_socket.Open(3, 0, "127.0.0.1", m_owner.GetSafeHwnd());
  }
};

TEST_F(TelnetConnection, OpeningBlockOnFirstDataThenBatchesOfAtMost80) {
  std::string longText;
  for (int i = 0; i < 250; ++i) longText += static_cast<char>('a' + i % 26);
  CTestPeer peer;
  // The peer stays silent well past the 80 ms the client is watched for, even
  // when the machine is slow to report the connection.
  peer.Run({CTestPeer::Pause(1000), CTestPeer::Send(std::string("hello") + IAC + WILL + '\x01' + IAC + WILL + '\x03'),
            CTestPeer::Expect(std::string{IAC, DO, 3, IAC, DO, 1}), CTestPeer::Send(longText),
            CTestPeer::Pause(100), CTestPeer::Close()});
  ASSERT_EQ(Open(peer.Port()), 0);
  EXPECT_EQ(m_socket.GetOpenFlag(), 1);
  EXPECT_EQ(m_socket.GetState(), TELNET_CONNECTING);
  ASSERT_TRUE(PumpUntil([&] { return m_socket.GetState() == TELNET_CONNECTED; }));
  // The router speaks first: nothing is sent before its first data.
  PumpUntil([] { return false; }, 80);
  EXPECT_EQ(peer.Received(), "");

  ASSERT_TRUE(PumpUntil([&] { return m_owner.Count(WM_CONSOLE_EVENT, CONSOLE_EVENT_ERROR) > 0; }));
  EXPECT_EQ(peer.Error(), "");
  // The opening block goes out before the replies of the first batch.
  EXPECT_EQ(peer.Received(), (std::string{IAC, DO, 3, IAC, DO, 1}));
  EXPECT_EQ(m_socket.GetState(), TELNET_ONLINE);
  EXPECT_EQ(m_owner.m_text, "hello" + longText);
  for (int size : m_owner.m_batchSizes) EXPECT_LE(size, 80);
  EXPECT_GE(m_owner.m_batchSizes.size(), 4u);

  // A clean close is reported once, posted, as the router's.
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(m_owner.Count(WM_CONSOLE_EVENT, CONSOLE_EVENT_ERROR, ERR_SERVER_CLOSED), 1);
  EXPECT_EQ(m_owner.Count(WM_CONSOLE_SOCKET_EVENT, CONSOLE_EVENT_ERROR), 0);
  m_socket.Disconnect(3);
  EXPECT_EQ(m_socket.GetOpenFlag(), 0);
  EXPECT_EQ(m_socket.GetState(), TELNET_CLOSED);
}

TEST_F(TelnetConnection, ResetIsReportedAsSocketFailure) {
  // The reset comes once the text has been read: a reset throws away what
  // the client has not read yet, and a busy machine may read late.
  CTestPeer peer;
  std::atomic<bool> textRead{false};
  peer.Run({CTestPeer::Send("hi"), CTestPeer::Await(textRead), CTestPeer::Reset()});
  ASSERT_EQ(Open(peer.Port()), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_owner.m_text == "hi"; }));
  textRead = true;
  ASSERT_TRUE(PumpUntil([&] { return m_owner.Count(WM_CONSOLE_SOCKET_EVENT, CONSOLE_EVENT_ERROR) > 0; }));
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(m_owner.Count(WM_CONSOLE_SOCKET_EVENT, CONSOLE_EVENT_ERROR, ERR_NET_DEVICE), 1);
  EXPECT_EQ(m_owner.Count(WM_CONSOLE_EVENT, CONSOLE_EVENT_ERROR, ERR_SERVER_CLOSED), 0);
  EXPECT_EQ(m_owner.m_text, "hi");
}

TEST_F(TelnetConnection, NothingReachesTheOwnerAfterDisconnect) {
  CTestPeer peer;
  peer.Run({CTestPeer::Pause(100), CTestPeer::Send("late"), CTestPeer::Close()});
  ASSERT_EQ(Open(peer.Port()), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_socket.GetState() == TELNET_CONNECTED; }));
  m_socket.Disconnect(4);  // another number: nothing happens
  EXPECT_EQ(m_socket.GetOpenFlag(), 1);
  // Opening again without reopen changes nothing.
  EXPECT_EQ(m_socket.Open(3, 0, "10.0.0.1", m_owner.GetSafeHwnd()), 0);
  EXPECT_EQ(m_socket.GetRemoteAddress(), "127.0.0.1");
  m_socket.Disconnect(3);
  ASSERT_TRUE(PumpUntil([&] { return peer.Finished(); }));
  PumpUntil([] { return false; }, 150);
  EXPECT_TRUE(m_owner.m_records.empty());
}

TEST_F(TelnetConnection, RefusedConnectIsASocketFailure) {
  unsigned port;
  {
    CTestPeer closed;  // a port nobody listens on once it is gone
    port = closed.Port();
  }
  ASSERT_EQ(Open(port), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_owner.Count(WM_CONSOLE_SOCKET_EVENT, CONSOLE_EVENT_ERROR) > 0; }));
  EXPECT_EQ(m_owner.Count(WM_CONSOLE_SOCKET_EVENT, CONSOLE_EVENT_ERROR, ERR_NET_DEVICE), 1);
  EXPECT_EQ(m_socket.GetState(), TELNET_CONNECTING);
}

TEST_F(TelnetConnection, OnlyDottedDecimalAddresses) {
  for (const char* address : {"localhost", "", "192.168.0", "1.2.3.4.5", "256.1.1.1", " 127.0.0.1", "127.0.0.1 ",
                              "0x7f.0.0.1", "::1", "0.0.0.0"}) {
    CTelnetSocket socket;
    socket.SetPort(23);
    EXPECT_EQ(socket.Open(3, 0, address, m_owner.GetSafeHwnd()), ERR_BAD_ADDRESS) << address;
    EXPECT_EQ(socket.GetOpenFlag(), 0);
    EXPECT_FALSE(socket.IsOpen());
  }
  PumpUntil([] { return false; }, 50);
  EXPECT_TRUE(m_owner.m_records.empty());
}

TEST_F(TelnetConnection, GetLocalAddressNamesThisEnd) {
  CTestPeer peer;
  peer.Run({CTestPeer::Send("x")});
  ASSERT_EQ(Open(peer.Port()), 0);
  ASSERT_TRUE(PumpUntil([&] { return !m_owner.m_text.empty(); }));
  std::string local;
  m_socket.GetLocalAddress(local);
  EXPECT_EQ(local, "127.0.0.1");
}

}  // namespace
