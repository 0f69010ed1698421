// router-sim serving a fleet: several routers on their own loopback
// addresses in one process, each with its own faults, password and files,
// all on the well-known ports inside the private network namespace.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim_harness.h"

using namespace simtest;

namespace {

int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TEST(SimFleet, EachAddressIsARouterWithItsOwnFaultsAndFiles) {
  if (getenv("FIRMCAST_IN_NETNS") == nullptr) GTEST_SKIP() << "needs the private network namespace";
  CTempDir dir;
  CSimProcess sim;
  ASSERT_TRUE(sim.Start({"--store-dir", dir.Path(), "--log", dir.File("log"), "--transcript",
                         dir.File("{addr}.typed"), "--login-password", "pw", "--fleet", "4",
                         "--router", "127.0.1.1", "--tftp-delay-final-ack", "400",
                         "--router", "127.0.1.2", "--login-password", "other",
                         "--router", "127.0.1.3", "--tftp-error-at", "3:Flash busy",
                         "--router", "127.0.1.4", "--console-silent", "--tftp-silent"}));
  EXPECT_EQ(sim.ReadyLine(), "READY telnet=23 tftp=69 routers=4");

  // One console session per router at a time, but the routers are apart:
  // while 127.0.1.1 holds a session, 127.0.1.2 answers at once.
  CConsoleClient first, second, silent;
  ASSERT_TRUE(first.Connect(23, "127.0.1.1"));
  ASSERT_TRUE(first.ReadUntil("Password:"));
  first.Send("pw\r");
  EXPECT_TRUE(first.ReadUntil("myrouter> "));
  ASSERT_TRUE(second.Connect(23, "127.0.1.2"));
  ASSERT_TRUE(second.ReadUntil("Password:"));
  second.Take();
  second.Send("pw\r");  // the others' password is wrong here
  ASSERT_TRUE(second.ReadUntil("Password:"));
  EXPECT_EQ(second.Take(), "\r\nPassword:");
  ASSERT_TRUE(silent.Connect(23, "127.0.1.4"));
  silent.Send("pw\r");
  silent.ReadFor(200);
  EXPECT_EQ(silent.Text(), "");

  // TFTP: the answers leave from each router's own address and port 69.
  const std::string strImage = TestPattern(20000);
  int64_t nStart = MonotonicMs();
  TftpPutResult r1 = TftpPut(69, "exec", "octet", strImage, 300, 10, "127.0.1.1");
  ASSERT_TRUE(r1.bOk) << r1.strError;
  EXPECT_GE(MonotonicMs() - nStart, 400);  // the slow flash write
  for (const Datagram& d : r1.vecReplies) {
    EXPECT_EQ(d.strFromAddr, "127.0.1.1");
    EXPECT_EQ(d.nFromPort, 69);
  }
  TftpPutResult r2 = TftpPut(69, "exec", "octet", strImage, 300, 10, "127.0.1.2");
  ASSERT_TRUE(r2.bOk) << r2.strError;
  TftpPutResult r3 = TftpPut(69, "exec", "octet", strImage, 300, 10, "127.0.1.3");
  EXPECT_EQ(r3.strError, "Flash busy");
  TftpPutResult r4 = TftpPut(69, "exec", "octet", strImage, 100, 2, "127.0.1.4");
  EXPECT_FALSE(r4.bOk);
  EXPECT_TRUE(r4.vecReplies.empty());

  EXPECT_TRUE(ReadFileBytes(dir.File("127.0.1.1/exec")) == strImage);
  EXPECT_TRUE(ReadFileBytes(dir.File("127.0.1.2/exec")) == strImage);
  EXPECT_FALSE(FileExists(dir.File("127.0.1.3/exec")));
  EXPECT_FALSE(FileExists(dir.File("127.0.1.4/exec")));
  EXPECT_EQ(ReadFileBytes(dir.File("127.0.1.1.typed")), "pw\r");
  EXPECT_EQ(ReadFileBytes(dir.File("127.0.1.2.typed")), "pw\r");
  EXPECT_EQ(ReadFileBytes(dir.File("127.0.1.4.typed")), "pw\r");
  first.Close();
  second.Close();
  silent.Close();
  EXPECT_EQ(sim.Stop(), 0);

  // One shared log; every line names its router after the time stamp.
  const std::string strLog = ReadFileBytes(dir.File("log"));
  for (const char* szAddress : {"127.0.1.1", "127.0.1.2", "127.0.1.3", "127.0.1.4"})
    EXPECT_NE(strLog.find(std::string("Z ") + szAddress + " ready\n"), std::string::npos) << szAddress;
  EXPECT_NE(strLog.find("Z 127.0.1.3 "), std::string::npos);
}

TEST(SimFleet, PickedPortsAreSharedAndSessionLimitsEndTheProcess) {
  CTempDir dir;
  CSimProcess sim;
  ASSERT_TRUE(sim.Start({"--store-dir", dir.Path(), "--telnet-port", "0", "--tftp-port", "0", "--max-sessions", "1",
                         "--fleet", "2"}));
  ASSERT_NE(sim.TelnetPort(), 0);
  EXPECT_EQ(sim.ReadyLine(), "READY telnet=" + std::to_string(sim.TelnetPort()) +
                                 " tftp=" + std::to_string(sim.TftpPort()) + " routers=2");
  for (const char* szAddress : {"127.0.1.1", "127.0.1.2"}) {
    {
      CConsoleClient client;
      ASSERT_TRUE(client.Connect(sim.TelnetPort(), szAddress)) << szAddress;
      ASSERT_TRUE(client.ReadUntil("Password:")) << szAddress;
    }
    if (std::string(szAddress) == "127.0.1.1") {
      EXPECT_FALSE(sim.WaitExit(200)) << "one router still serves";
    }
  }
  std::optional<int> status = sim.WaitExit(3000);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

}  // namespace
