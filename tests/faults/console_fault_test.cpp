// The console session of one upgrade run (Connect, "show tftp", "tftp host"
// with this PC's address, Disconnect) against a simulated router that drops
// the connection at every step of the script, trickles, sends replies of
// exactly the buffer's size, falls silent, or sends hostile output. Every
// time-out runs on the manual clock. Each case must end with the stated code
// at the stated step, with no connection left behind once the caller has
// disconnected, and never a crash, a hang or a wrong success.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/console_errors.h"
#include "console/router_console.h"
#include "console_test_support.h"
#include "settings/set_data.h"
#include "sim_router.h"

namespace {

using console_test::CSimRouter;
using console_test::CTestOwner;
using console_test::PumpUntil;

// Real milliseconds of quiet after which the clock jumps to the next timer;
// the simulated router answers over loopback within a few milliseconds.
constexpr int kGraceMs = 300;

constexpr int kTftpHostAddress = 1;  // TFTP_HOST_ADDRESS
constexpr int kTftpHostNone = 0;     // TFTP_HOST_NONE

// What the router's console receives in one run, line by line, and the byte
// count at the end of each line: the places where a dropped connection
// matters.
//   "pw\r" 3 | "zbdummy\r" 11 | "administrator\r" 25 | "adm\r" 29 |
//   "console info off\r" 46 | "show tftp\r" 56 | "tftp host 127.0.0.1\r" 76
const char* const kLogin = "pw";
const char* const kAdmin = "adm";

// How far the session got: the code of Connect, of ReadTftpHost and of
// SetTftpHost (each only when the one before returned 0), and the code the
// dialog would show for an event that arrived while nothing waited.
struct Expected {
  int connect;
  int read = -1;
  int set = -1;
  int shownWhileIdle = 0;
};

struct ConsoleCase {
  const char* name;
  std::vector<std::string> simArgs;
  Expected expected;
  int readMode = -1;  // the mode ReadTftpHost gives, when it succeeds
};

void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

class ConsoleFaultTest : public ::testing::TestWithParam<ConsoleCase> {
 protected:
  void SetUp() override { m_loop.SetAutoAdvance(true, kGraceMs); }
  void TearDown() override { m_console.Disconnect(); }

  void ExpectNoConnectionLeft() {
    EXPECT_EQ(m_console.IsSessionOpen(), 0);
    EXPECT_EQ(m_console.GetSocket(), nullptr);
    EXPECT_EQ(m_console.GetOwner(), 0u);
  }

  platform::ManualClock m_clock;
  platform::MessageLoop m_loop{&m_clock};
  CRouterConsole m_console;
  CTestOwner m_owner{&m_console};
};

TEST_P(ConsoleFaultTest, RunSession) {
  const ConsoleCase& c = GetParam();
  CSimRouter sim(c.simArgs);
  ASSERT_TRUE(sim.Ready());
  const int connect = m_console.Connect(&m_owner, ConnectParams{"127.0.0.1", kLogin, kAdmin});
  EXPECT_EQ(connect, c.expected.connect);
  if (connect != 0) {
    // A failed Connect leaves nothing behind and reports nothing itself.
    ExpectNoConnectionLeft();
    EXPECT_TRUE(m_owner.m_shown.empty());
    return;
  }
  ASSERT_EQ(m_console.IsSessionOpen(), 1);

  int mode = -7;
  std::string address = "unchanged";
  const int read = m_console.ReadTftpHost(mode, address);
  EXPECT_EQ(read, c.expected.read);
  if (read != 0) {
    // The outputs stay as they were; the session stays open for the caller
    // to close.
    EXPECT_EQ(mode, -7);
    EXPECT_EQ(address, "unchanged");
  } else {
    EXPECT_EQ(mode, c.readMode);
  }
  int set = -1;
  if (read == 0) {
    std::string local;
    m_console.GetLocalAddress(local);
    EXPECT_EQ(local, "127.0.0.1");
    set = m_console.SetTftpHost(kTftpHostAddress, local);
    EXPECT_EQ(set, c.expected.set);
  }
  if (c.expected.shownWhileIdle != 0) {
    // Nothing waits: the dialog closes the session and shows the code.
    ASSERT_TRUE(PumpUntil([&] { return !m_owner.m_shown.empty(); }, 5000));
    EXPECT_EQ(m_owner.m_shown, std::vector<int>{c.expected.shownWhileIdle});
    ExpectNoConnectionLeft();
    return;
  }
  EXPECT_TRUE(m_owner.m_shown.empty());
  if (read == 0 && set == 0) {
    // A working session still works: the clean-up after a failed transfer
    // can set the TFTP host to none.
    EXPECT_EQ(m_console.SetTftpHost(kTftpHostNone, ""), 0);
  }
  EXPECT_EQ(m_console.IsSessionOpen(), 1);
  m_console.Disconnect();
  ExpectNoConnectionLeft();
}

std::vector<std::string> Args(std::vector<std::string> extra) {
  std::vector<std::string> args = {"--login-password", kLogin, "--admin-password", kAdmin};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

const Expected kAllWell{0, 0, 0};

// Closed cleanly (FIN) after N bytes: the output of the last bytes is sent
// first. While Connect runs, events are not taken, so a lost router shows as
// the time-out of the exchange that waits for it (a lost administrator
// password prompt as a refused password); afterwards the waiting exchange
// ends with the close.
INSTANTIATE_TEST_SUITE_P(
    ClosedAt, ConsoleFaultTest,
    ::testing::Values(
        ConsoleCase{"Accept", Args({"--close-after", "0"}), {ERR_NO_ROUTER_REPLY}},
        ConsoleCase{"MidLoginPassword", Args({"--close-after", "1"}), {ERR_NO_ROUTER_REPLY}},
        ConsoleCase{"AfterLoginPassword", Args({"--close-after", "3"}), {ERR_NO_ROUTER_REPLY}},
        ConsoleCase{"MidZbdummy", Args({"--close-after", "7"}), {ERR_NO_ROUTER_REPLY}},
        ConsoleCase{"AfterZbdummy", Args({"--close-after", "11"}), {ERR_NO_ROUTER_REPLY}},
        ConsoleCase{"MidAdministrator", Args({"--close-after", "18"}), {ERR_NO_ROUTER_REPLY}},
        ConsoleCase{"AfterAdministrator", Args({"--close-after", "25"}), {ERR_BAD_ADMIN_PASSWORD}},
        ConsoleCase{"MidAdminPassword", Args({"--close-after", "27"}), {ERR_BAD_ADMIN_PASSWORD}},
        ConsoleCase{"AfterAdminPassword", Args({"--close-after", "29"}), {ERR_NO_ROUTER_REPLY}},
        ConsoleCase{"MidConsoleInfoOff", Args({"--close-after", "40"}), {ERR_NO_ROUTER_REPLY}},
        ConsoleCase{"AfterConsoleInfoOff", Args({"--close-after", "46"}), {0, ERR_SERVER_CLOSED}},
        ConsoleCase{"MidShowTftp", Args({"--close-after", "50"}), {0, ERR_SERVER_CLOSED}},
        ConsoleCase{"AfterShowTftp", Args({"--close-after", "56"}), {0, 0, ERR_SERVER_CLOSED}, kTftpHostNone},
        ConsoleCase{"MidTftpHost", Args({"--close-after", "66"}), {0, 0, ERR_SERVER_CLOSED}, kTftpHostNone},
        ConsoleCase{"AfterTftpHost", Args({"--close-after", "76"}), {0, 0, 0, ERR_SERVER_CLOSED}, kTftpHostNone}),
    [](const ::testing::TestParamInfo<ConsoleCase>& info) { return std::string(info.param.name); });

// Reset (RST) in the middle of a line, where no reply is due (the echo of
// the typed bytes may be lost; it completes nothing).
INSTANTIATE_TEST_SUITE_P(
    ResetAt, ConsoleFaultTest,
    ::testing::Values(
        ConsoleCase{"Accept", Args({"--reset-after", "0"}), {ERR_NO_ROUTER_REPLY}},
        ConsoleCase{"MidLoginPassword", Args({"--reset-after", "1"}), {ERR_NO_ROUTER_REPLY}},
        ConsoleCase{"MidZbdummy", Args({"--reset-after", "7"}), {ERR_NO_ROUTER_REPLY}},
        ConsoleCase{"MidAdministrator", Args({"--reset-after", "18"}), {ERR_NO_ROUTER_REPLY}},
        ConsoleCase{"MidAdminPassword", Args({"--reset-after", "27"}), {ERR_BAD_ADMIN_PASSWORD}},
        ConsoleCase{"MidConsoleInfoOff", Args({"--reset-after", "40"}), {ERR_NO_ROUTER_REPLY}},
        ConsoleCase{"MidShowTftp", Args({"--reset-after", "50"}), {0, ERR_NET_DEVICE}},
        ConsoleCase{"MidTftpHost", Args({"--reset-after", "66"}), {0, 0, ERR_NET_DEVICE}, kTftpHostNone}),
    [](const ::testing::TestParamInfo<ConsoleCase>& info) { return std::string(info.param.name); });

// Slow, silent and oversized routers.
INSTANTIATE_TEST_SUITE_P(
    Router, ConsoleFaultTest,
    ::testing::Values(
        ConsoleCase{"TricklesOneBytePerSegment", Args({"--trickle", "--write-gap-ms", "1"}), kAllWell, kTftpHostNone},
        ConsoleCase{"SilentAfterTheLogin", Args({"--silent-after-login"}), {ERR_NO_ROUTER_REPLY}},
        // "show tftp" answered with exactly 2,047 bytes fits the reply; with
        // 2,048 it does not.
        ConsoleCase{"ReplyOf2047Bytes", Args({"--reply-size", "2047", "--tftp-host", "any"}), kAllWell, 2},
        ConsoleCase{"ReplyOf2048Bytes", Args({"--reply-size", "2048", "--tftp-host", "any"}), {0, ERR_OTHER}},
        // The same in back-to-back one-byte writes: the limit holds across
        // batches of any size.
        ConsoleCase{"ReplyOf2047BytesInSmallSegments",
                    Args({"--reply-size", "2047", "--tftp-host", "any", "--trickle", "--write-gap-ms", "0"}), kAllWell,
                    2},
        ConsoleCase{"ReplyOf2048BytesInSmallSegments",
                    Args({"--reply-size", "2048", "--tftp-host", "any", "--trickle", "--write-gap-ms", "0"}),
                    {0, ERR_OTHER}}),
    [](const ::testing::TestParamInfo<ConsoleCase>& info) { return std::string(info.param.name); });

// Hostile output.
INSTANTIATE_TEST_SUITE_P(
    Hostile, ConsoleFaultTest,
    ::testing::Values(
        ConsoleCase{"EndlessSubnegotiation", Args({"--garbage", "endless-sb"}), {ERR_OTHER}},
        ConsoleCase{"IacFloodAndEveryOption", Args({"--garbage", "iac-flood"}), kAllWell, kTftpHostNone},
        ConsoleCase{"NulFlood", Args({"--garbage", "nul-flood"}), kAllWell, kTftpHostNone},
        ConsoleCase{"NotShiftJisAfterEveryError", Args({"--lang", "sjis", "--garbage", "bad-sjis"}), kAllWell,
                    kTftpHostNone},
        ConsoleCase{"NotShiftJisOnAnEucConsole", Args({"--lang", "euc", "--garbage", "bad-sjis"}), kAllWell,
                    kTftpHostNone},
        ConsoleCase{"EndlessSubnegotiationInSmallSegments", Args({"--garbage", "endless-sb", "--trickle", "--write-gap-ms", "0"}),
                    {ERR_OTHER}},
        ConsoleCase{"LineOf10000Bytes", Args({"--garbage", "long-line"}), {ERR_OTHER}},
        // A "show tftp" word of 10,000 bytes cannot fit the reply.
        ConsoleCase{"TftpHostWordOf10000Bytes", Args({"--tftp-host-word-size", "10000"}), {0, ERR_OTHER}},
        ConsoleCase{"TftpHostWordOf1500Bytes", Args({"--tftp-host-word-size", "1500"}), kAllWell, kTftpHostAddress},
        ConsoleCase{"EverythingAtOnce",
                    Args({"--lang", "sjis", "--garbage", "iac-flood", "--garbage", "nul-flood", "--garbage", "bad-sjis",
                          "--split-telnet", "--write-gap-ms", "0"}),
                    kAllWell, kTftpHostNone}),
    [](const ::testing::TestParamInfo<ConsoleCase>& info) { return std::string(info.param.name); });

}  // namespace
