// The real hook launcher with real processes (sh, cat, sleep) and a small
// poll() loop of the test's own: the input through a pipe without blocking,
// however large and whether or not the hook reads it; the exit with the
// last line of standard error; a kill that ends the hook's whole group; a
// command that cannot start.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fleet/hook_process.h"

using namespace fleet;

namespace {

class CExitCatcher final : public IHookListener {
 public:
  void OnHookExit(const HookExit& exit) override { this->exit = exit; }
  std::optional<HookExit> exit;
};

// Drives the hook as a host loop would, until it has ended (at most 20 s).
void DriveToEnd(IHook& hook, CExitCatcher& catcher) {
  const auto tGiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!catcher.exit && std::chrono::steady_clock::now() < tGiveUp) {
    std::vector<pollfd> vecFds;
    hook.Descriptors(vecFds);
    ASSERT_FALSE(vecFds.empty());
    ASSERT_GE(poll(vecFds.data(), vecFds.size(), 1000), 0);
    for (const pollfd& p : vecFds)
      if (p.revents != 0 && hook.OnReady(p.fd, p.revents)) break;
  }
  ASSERT_TRUE(catcher.exit.has_value()) << "the hook did not end";
}

std::string Read(const std::string& strPath) {
  std::ifstream in(strPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class HookProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    // The host's own rule: a reader that goes away must not end it.
    signal(SIGPIPE, SIG_IGN);
    std::string strTemplate = (std::filesystem::temp_directory_path() / "hook-process-XXXXXX").string();
    ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
    m_strDir = strTemplate;
  }
  void TearDown() override { std::filesystem::remove_all(m_strDir); }
  std::string m_strDir;
};

TEST_F(HookProcess, TheInputArrivesWholeAndTheExitTellsItsLastErrorLine) {
  // Far more than a pipe holds: written as the hook reads it.
  std::string strInput;
  while (strInput.size() < 300000) strInput += "{\"event\":\"router-ended\",\"n\":" + std::to_string(strInput.size()) + "}\n";
  const std::string strOut = m_strDir + "/in.json";
  CHookProcessLauncher launcher({"sh", "-c", "cat >\"$0\"; echo noise >&2; echo 'mail: no route' >&2; exit 3", strOut});
  CExitCatcher catcher;
  std::string strWhy;
  std::unique_ptr<IHook> hook = launcher.Start(strInput, catcher, strWhy);
  ASSERT_TRUE(hook) << strWhy;
  DriveToEnd(*hook, catcher);
  EXPECT_FALSE(catcher.exit->bSignaled);
  EXPECT_EQ(catcher.exit->nValue, 3);
  EXPECT_EQ(catcher.exit->strLastErrorLine, "mail: no route");
  EXPECT_EQ(Read(strOut), strInput);
}

TEST_F(HookProcess, AHookThatReadsNothingEndsWell) {
  CHookProcessLauncher launcher({"true"});
  CExitCatcher catcher;
  std::string strWhy;
  std::unique_ptr<IHook> hook = launcher.Start(std::string(500000, 'x'), catcher, strWhy);
  ASSERT_TRUE(hook) << strWhy;
  DriveToEnd(*hook, catcher);
  EXPECT_FALSE(catcher.exit->bSignaled);
  EXPECT_EQ(catcher.exit->nValue, 0);
}

TEST_F(HookProcess, AKillEndsTheHookAndAllItStarted) {
  const std::string strPidFile = m_strDir + "/sleeper";
  CHookProcessLauncher launcher({"sh", "-c", "sleep 60 & echo $! >\"$0\"; wait", strPidFile});
  CExitCatcher catcher;
  std::string strWhy;
  std::unique_ptr<IHook> hook = launcher.Start("{}\n", catcher, strWhy);
  ASSERT_TRUE(hook) << strWhy;
  for (int i = 0; i < 200 && Read(strPidFile).empty(); ++i) ::usleep(10000);
  const pid_t nSleeper = std::atoi(Read(strPidFile).c_str());
  ASSERT_GT(nSleeper, 0);
  hook->Kill();
  DriveToEnd(*hook, catcher);
  EXPECT_TRUE(catcher.exit->bSignaled);
  EXPECT_EQ(catcher.exit->nValue, SIGKILL);
  // The sleeper went with it (gone, or a zombie no one has reaped yet).
  std::string strState = "R";
  for (int i = 0; i < 200; ++i) {
    std::ifstream stat("/proc/" + std::to_string(nSleeper) + "/stat");
    std::string strPid, strName;
    if (!(stat >> strPid >> strName >> strState)) strState = "gone";
    if (strState == "gone" || strState == "Z") break;
    ::usleep(10000);
  }
  EXPECT_TRUE(strState == "gone" || strState == "Z") << strState;
}

TEST_F(HookProcess, ACommandThatCannotStartSaysWhyAndRunnableProgramsAreKnown) {
  CHookProcessLauncher launcher({m_strDir + "/no-such-hook"});
  CExitCatcher catcher;
  std::string strWhy;
  EXPECT_EQ(launcher.Start("{}\n", catcher, strWhy), nullptr);
  EXPECT_EQ(strWhy, "No such file or directory");
  EXPECT_TRUE(IsRunnableProgram("sh"));
  EXPECT_TRUE(IsRunnableProgram("/bin/sh"));
  EXPECT_FALSE(IsRunnableProgram(m_strDir + "/no-such-hook"));
  EXPECT_FALSE(IsRunnableProgram("/etc/passwd")) << "a file that is no program";
  EXPECT_FALSE(IsRunnableProgram(m_strDir)) << "a folder";
  EXPECT_FALSE(IsRunnableProgram("no-such-hook-anywhere"));
  EXPECT_FALSE(IsRunnableProgram(""));
}

}  // namespace
