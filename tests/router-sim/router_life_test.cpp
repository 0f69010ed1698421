// router-sim's router life over loopback inside the private network
// namespace: the restart after a flash write (down, then back with the new
// revision, the old one, or never), a router offline for its first
// connections, and the log and state file that tell each router's story.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim_harness.h"

using namespace simtest;

namespace {

// For measuring spans only: the steady clock does not follow changes of the system time, and its
// values are no time of day.
int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The greeting after the login, up to the prompt; "" when the console could
// not be reached or said nothing within the time.
std::string LoginGreeting(int nPort, const char* szAddr = "127.0.0.1", int nTimeoutMs = 2000) {
  // Each call is a session of its own that ends when client goes out of scope, so calls can follow
  // one another. The timeout applies to each of the two waits, so a call may take about twice
  // nTimeoutMs.
  CConsoleClient client;
  if (!client.Connect(nPort, szAddr) || !client.ReadUntil("Password:", nTimeoutMs)) return std::string();
  // Drops the password prompt, so the result starts with the CR LF that answers the empty
  // password, just as the greeting constants do.
  client.Take();
  client.Send("\r");
  if (!client.ReadUntil("myrouter> ", nTimeoutMs)) return std::string();
  return client.Take();
}

// True when a connection to the console is refused outright.
bool ConsoleRefuses(int nPort, const char* szAddr = "127.0.0.1") {
  CConsoleClient client;
  // Cleared so that an ECONNREFUSED left by an earlier call cannot be taken for this one. errno is
  // looked at only after Connect has failed.
  errno = 0;
  return !client.Connect(nPort, szAddr) && errno == ECONNREFUSED;
}

// Reads the file anew on each call, so the result is a snapshot. Asking it for a key that is
// absent gives an empty string, which then fails the comparison in the test.
std::map<std::string, std::string> ReadState(const std::string& strPath) {
  std::map<std::string, std::string> mapState;
  std::istringstream in(ReadFileBytes(strPath));
  std::string strLine;
  while (std::getline(in, strLine)) {
    size_t n = strLine.find('=');
    // Splits at the first "=", so "a=b=c" gives the value "b=c". Lines without one are skipped,
    // and a repeated key keeps its last value.
    if (n != std::string::npos) mapState[strLine.substr(0, n)] = strLine.substr(n + 1);
  }
  return mapState;
}

const std::string kOldGreeting = "\r\nQUARNE ZBN30e Rev. 3.01.07\r\n\r\nmyrouter> ";
const std::string kNewGreeting = "\r\nQUARNE ZBN30e Rev. 3.02.15\r\n\r\nmyrouter> ";

// One router set-up and what its console shows before, just after and well after a flash write.
// The words "refused" and "silent" are compared literally; other text counts as a greeting that
// must match whole.
struct RestartCase {
  const char* szName;
  std::vector<std::string> vecArgs;
  std::string strGreetingBefore;
  // Right after the final ACK: "refused", "silent" (connects, says nothing)
  // or the greeting given at once.
  std::string strWhileDown;
  std::string strGreetingAfter;  // 2.3 s later; "refused" when never back
  std::string strStateAfter;     // the state file's revision and console
};

// Makes gtest report a failing case by its name instead of by its bytes.
void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.szName; }

class RouterRestart : public ::testing::TestWithParam<RestartCase> {};

TEST_P(RouterRestart, AfterTheFinalAckTheConsoleGoesDownAndComesBackAsConfigured) {
  // No ports are passed, so the sim uses 23 and 69. Outside the namespace the test is skipped, not
  // failed.
  if (getenv("FIRMCAST_IN_NETNS") == nullptr) GTEST_SKIP() << "needs the private network namespace";
  const RestartCase& c = GetParam();
  CTempDir dir;
  CSimProcess sim;
  std::vector<std::string> vecArgs = {"--store-dir", dir.Path(), "--log", dir.File("log"), "--state",
                                      dir.File("state")};
  vecArgs.insert(vecArgs.end(), c.vecArgs.begin(), c.vecArgs.end());
  ASSERT_TRUE(sim.Start(vecArgs));
  EXPECT_EQ(LoginGreeting(23), c.strGreetingBefore);
  EXPECT_EQ(ReadState(dir.File("state"))["console"], "up");

  const std::string strImage = TestPattern(3000);
  // The outage of 2000 ms runs from about here, so the checks of the down state must follow
  // without delay. A slow step put in between could let the router come back first.
  TftpPutResult put = TftpPut(69, "exec", "octet", strImage);
  ASSERT_TRUE(put.bOk) << put.strError;
  EXPECT_TRUE(ReadFileBytes(dir.File("exec")) == strImage);

  if (c.strWhileDown == "refused") {
    EXPECT_TRUE(ConsoleRefuses(23));
    // TFTP is down too: a new request gets no answer.
    CUdpClient udp;
    udp.SendTo(69, Wrq("exec", "octet"));
    EXPECT_FALSE(udp.Receive(150)) << "a router that is down answers no TFTP";
  } else if (c.strWhileDown == "silent") {
    CConsoleClient client;
    ASSERT_TRUE(client.Connect(23));
    // The connection is accepted, unlike in the refused mode, but not even the opening TELNET
    // commands may arrive.
    client.ReadFor(150);
    EXPECT_EQ(client.Raw(), "");
  } else {
    EXPECT_EQ(LoginGreeting(23), c.strWhileDown);
  }

  // The final ACK is at least 2.3 s old after this sleep, whatever time the checks above took,
  // which is longer than the 2 s outage of the cases that come back.
  std::this_thread::sleep_for(std::chrono::milliseconds(2300));
  if (c.strGreetingAfter == "refused") {
    EXPECT_TRUE(ConsoleRefuses(23));
  } else {
    EXPECT_EQ(LoginGreeting(23), c.strGreetingAfter);
  }
  std::map<std::string, std::string> mapState = ReadState(dir.File("state"));
  EXPECT_EQ("revision=" + mapState["revision"] + " console=" + mapState["console"], c.strStateAfter);
  // Holds for each case, also for the router that never comes back: the image was written before
  // the restart.
  EXPECT_EQ(mapState["images_written"], "1");
  // Stopping the sim before the log is read makes sure that no more lines can be added to it.
  EXPECT_EQ(sim.Stop(), 0);

  // The log tells the story in order: the final ACK, then down, then up.
  const std::string strLog = ReadFileBytes(dir.File("log"));
  size_t nComplete = strLog.find("tftp write complete ");
  ASSERT_NE(nComplete, std::string::npos);
  size_t nDown = strLog.find("router down: restarting after the flash write");
  size_t nUp = strLog.find("router up: revision ");
  // The old greeting right after the write marks the case without a restart, where no down line
  // may exist. The router that comes back with its old revision does not land here, because its
  // strWhileDown is "refused".
  if (c.strWhileDown == kOldGreeting) {
    EXPECT_EQ(nDown, std::string::npos);
  } else {
    ASSERT_NE(nDown, std::string::npos);
    EXPECT_LT(nComplete, nDown);
    // Compares two truth values, so an up line is required when the router returns and forbidden
    // when it does not. As find gives the first match, an up line logged before the outage would
    // fail the order check below.
    EXPECT_EQ(nUp == std::string::npos, c.strGreetingAfter == "refused");
    if (nUp != std::string::npos) {
      EXPECT_LT(nDown, nUp);
    }
  }
}

// Unless told otherwise, a restart brings revision 3.02.15. With --no-revision the greeting hides
// it, but the state file still gives it. The router that never returns keeps 3.01.07 and the
// console state "gone", so the new revision takes effect on coming back, not on writing.
INSTANTIATE_TEST_SUITE_P(
    Cases, RouterRestart,
    ::testing::Values(
        RestartCase{"NoRestartByDefault", {}, kOldGreeting, kOldGreeting, kOldGreeting, "revision=3.01.07 console=up"},
        RestartCase{"BackWithTheBuiltInRevision",
                    {"--restart-after-flash", "2000"},
                    kOldGreeting,
                    "refused",
                    kNewGreeting,
                    "revision=3.02.15 console=up"},
        RestartCase{"BackWithTheRevisionGiven",
                    {"--restart-after-flash", "2000", "--revision-after-flash", "3.02.16", "--revision-no-space"},
                    "\r\nQUARNE ZBN30e Rev.3.01.07\r\n\r\nmyrouter> ",
                    "refused",
                    "\r\nQUARNE ZBN30e Rev.3.02.16\r\n\r\nmyrouter> ",
                    "revision=3.02.16 console=up"},
        RestartCase{"BackWithTheOldRevision",
                    {"--restart-after-flash", "2000", "--keep-revision-after-flash"},
                    kOldGreeting,
                    "refused",
                    kOldGreeting,
                    "revision=3.01.07 console=up"},
        RestartCase{"BackWithoutARevisionShown",
                    {"--restart-after-flash", "2000", "--no-revision"},
                    "\r\nQUARNE ZBN30e\r\n\r\nmyrouter> ",
                    "refused",
                    "\r\nQUARNE ZBN30e\r\n\r\nmyrouter> ",
                    "revision=3.02.15 console=up"},
        RestartCase{"SilentWhileDown",
                    {"--restart-after-flash", "2000", "--down-mode", "silent"},
                    kOldGreeting,
                    "silent",
                    kNewGreeting,
                    "revision=3.02.15 console=up"},
        RestartCase{"NeverBack",
                    {"--restart-after-flash", "never"},
                    kOldGreeting,
                    "refused",
                    "refused",
                    "revision=3.01.07 console=gone"}),
    [](const ::testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.szName); });

// An offline connection is accepted and then reset, so Connect succeeds and the fault shows only
// in the read that follows. Each attempt uses a new client, since --offline-connects counts
// connections.
TEST(RouterOffline, TheFirstConnectionsAreResetThenTheConsoleGreets) {
  if (getenv("FIRMCAST_IN_NETNS") == nullptr) GTEST_SKIP() << "needs the private network namespace";
  CTempDir dir;
  CSimProcess sim;
  ASSERT_TRUE(sim.Start({"--store-dir", dir.Path(), "--log", dir.File("log"), "--offline-connects", "2"}));
  for (int i = 0; i < 2; ++i) {
    CConsoleClient client;
    ASSERT_TRUE(client.Connect(23));
    client.ReadFor(1000);
    EXPECT_TRUE(client.PeerClosed()) << "attempt " << i;
    EXPECT_EQ(client.CloseError(), ECONNRESET) << "attempt " << i;
    EXPECT_EQ(client.Raw(), "") << "attempt " << i;
  }
  // The first login shows that the two resets are used up, the second that the console stays
  // reachable afterwards.
  EXPECT_EQ(LoginGreeting(23), kOldGreeting);
  EXPECT_EQ(LoginGreeting(23), kOldGreeting);
}

TEST(RouterOffline, RefusedForTheFirstMillisecondsThenServes) {
  if (getenv("FIRMCAST_IN_NETNS") == nullptr) GTEST_SKIP() << "needs the private network namespace";
  CTempDir dir;
  CSimProcess sim;
  ASSERT_TRUE(sim.Start({"--store-dir", dir.Path(), "--offline-for", "2000", "--state", dir.File("state")}));
  int64_t nReady = MonotonicMs();  // the 2 s began before the READY line
  // This check, the state file and the TFTP request below all have to finish inside the 2 s
  // offline time.
  EXPECT_TRUE(ConsoleRefuses(23));
  EXPECT_EQ(ReadState(dir.File("state"))["console"], "down");
  CUdpClient udp;
  udp.SendTo(69, Wrq("exec", "octet"));
  EXPECT_FALSE(udp.Receive(100));
  // Waits only for what is left of 2300 ms: if the checks took 150 ms, 2150 remain. If they took
  // longer than the whole span, the value is negative and the sleep is skipped.
  int64_t nWait = 2300 - (MonotonicMs() - nReady);
  if (nWait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(nWait));
  EXPECT_EQ(LoginGreeting(23), kOldGreeting);
  EXPECT_EQ(ReadState(dir.File("state"))["console"], "up");
}

// One log line: "<UTC time> <router> <event>".
struct LogLine {
  std::string strTime;
  std::string strRouter;
  std::string strEvent;
};

// Returns the lines in file order, which the test below relies on when it checks times and events.
std::vector<LogLine> ReadLog(const std::string& strPath) {
  std::vector<LogLine> vecLines;
  std::istringstream in(ReadFileBytes(strPath));
  std::string strLine;
  while (std::getline(in, strLine)) {
    size_t n1 = strLine.find(' ');
    // Only the first two spaces separate fields, so the event keeps its own. If there is no space
    // at all, n1 + 1 wraps to 0, which is a valid start for find, and the line is skipped below.
    size_t n2 = strLine.find(' ', n1 + 1);
    if (n1 == std::string::npos || n2 == std::string::npos) continue;
    vecLines.push_back({strLine.substr(0, n1), strLine.substr(n1 + 1, n2 - n1 - 1), strLine.substr(n2 + 1)});
  }
  return vecLines;
}

TEST(RouterRecords, TheSharedLogGivesEachRoutersSessionsAndTransfersInTimeOrder) {
  if (getenv("FIRMCAST_IN_NETNS") == nullptr) GTEST_SKIP() << "needs the private network namespace";
  CTempDir dir;
  CSimProcess sim;
  ASSERT_TRUE(sim.Start({"--store-dir", dir.Path(), "--log", dir.File("log"), "--state", dir.File("{addr}.state"),
                         "--transcript", dir.File("{addr}.typed"), "--fleet", "2", "--router", "127.0.1.2",
                         "--refuse", "tftp host none"}));
  // Router 1: a console session; router 2, afterwards: a session whose
  // clean-up is refused, then a transfer.
  {
    CConsoleClient client;
    ASSERT_TRUE(client.Connect(23, "127.0.1.1"));
    ASSERT_TRUE(client.ReadUntil("Password:"));
    // The whole dialogue goes out at once: empty login password, administrator with an empty
    // password, the host setting, then two exits. The first exit leaves the administrator level,
    // the second ends the session.
    client.Send("\radministrator\r\rtftp host 127.0.0.1\rexit\rexit\r");
    client.ReadFor(1000);
    EXPECT_TRUE(client.PeerClosed());
  }
  {
    CConsoleClient client;
    ASSERT_TRUE(client.Connect(23, "127.0.1.2"));
    ASSERT_TRUE(client.ReadUntil("Password:"));
    client.Send("\radministrator\r\rtftp host 127.0.0.1\rtftp host none\r");
    // Waiting for the refusal before the exits go out ties the error to the clean-up command.
    ASSERT_TRUE(client.ReadUntil("tftp host none\r\nError: Invalid parameter\r\nmyrouter# "));
    client.Send("exit\rexit\r");
    client.ReadFor(1000);
    EXPECT_TRUE(client.PeerClosed());
  }
  // Starts only after both sessions have closed, which fixes the order of events expected below.
  TftpPutResult put = TftpPut(69, "exec", "octet", TestPattern(5000), 300, 10, "127.0.1.2");
  ASSERT_TRUE(put.bOk) << put.strError;
  EXPECT_EQ(sim.Stop(), 0);

  // Each router's state: the TFTP host that the refusal left in place.
  EXPECT_EQ(ReadState(dir.File("127.0.1.1.state"))["tftp_host"], "127.0.0.1");
  EXPECT_EQ(ReadState(dir.File("127.0.1.2.state"))["tftp_host"], "127.0.0.1");
  EXPECT_EQ(ReadState(dir.File("127.0.1.2.state"))["images_written"], "1");
  EXPECT_EQ(ReadFileBytes(dir.File("127.0.1.2.typed")), "\radministrator\r\rtftp host 127.0.0.1\rtftp host none\rexit\rexit\r");

  // The events of interest, router by router, with time stamps that never go back.
  std::vector<LogLine> vecLog = ReadLog(dir.File("log"));
  std::vector<std::string> vecEvents;
  std::string strLastTime;
  for (const LogLine& line : vecLog) {
    ASSERT_EQ(line.strTime.size(), 24u) << line.strTime;  // 2026-12-15T22:08:46.123Z
    // The stamps have one fixed width and run from year to millisecond, so comparing them as text
    // compares the times. The first is held against an empty string and passes.
    EXPECT_GE(line.strTime, strLastTime);
    strLastTime = line.strTime;
    // An event counts when the line begins with one of these texts; rfind with position 0 tests
    // just that. "console reset" and "tftp transfer ended" are listed although neither is
    // expected, so that either one turning up breaks the comparison at the end.
    for (const char* szEvent : {"console accepted", "console closed", "console reset", "tftp write started",
                                "tftp write complete", "tftp transfer ended", "console: tftp host set to"}) {
      if (line.strEvent.rfind(szEvent, 0) == 0) vecEvents.push_back(line.strRouter + " " + szEvent);
    }
  }
  const std::vector<std::string> vecExpected = {
      "127.0.1.1 console accepted",   "127.0.1.1 console: tftp host set to", "127.0.1.1 console closed",
      "127.0.1.2 console accepted",   "127.0.1.2 console: tftp host set to", "127.0.1.2 console closed",
      "127.0.1.2 tftp write started", "127.0.1.2 tftp write complete"};
  EXPECT_EQ(vecEvents, vecExpected);
}

}  // namespace
