// Two run sessions alive at once in one process, each with its own owner
// window and run, against two simulated routers with different passwords,
// upgraded one after the other: each router gets the whole image from its
// own run, and nothing of one session leaks into the other.
#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/message_loop.h"
#include "platform/window.h"
#include "run/run_session.h"
#include "run/run_view.h"
#include "run/upgrade_run.h"
#include "tests/app/app_harness.h"

namespace {

class CRunOwner final : public CWnd, public IRunView {
 public:
  CRunOwner() { CreateHandle(); }
  ~CRunOwner() override { DestroyHandle(); }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    LRESULT result = 0;
    if (run.HandleMessage(message, wParam, lParam, result)) return result;
    if (message == WM_TIMER) {
      run.OnTimer(static_cast<UINT_PTR>(wParam));
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }

  void ShowTftpState(std::int16_t) override {}
  void ShowPercent(std::int16_t) override {}
  void EnableInputs(bool) override {}
  void ReportError(int nCode, const char*) override { errors.push_back(nCode); }
  void RunSucceeded() override { ++successes; }
  void RunEnded() override { ended = true; }

  // Runs the upgrade of one router to its end on the current loop.
  void Upgrade(const ConnectParams& params) {
    ended = false;
    ASSERT_EQ(run.Begin(params, false), 0);
    while (!ended) ::AfxPumpMessage();
  }

  CRunSession session;
  CUpgradeRun run{*this, *this, session};
  std::vector<int> errors;
  int successes = 0;
  bool ended = false;
};

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(RunSessions, TwoSessionsInOneProcessUpgradeTwoRoutersOneAfterTheOther) {
  apptest::RouterSim first({"--bind", "127.0.1.1", "--login-password", "one", "--admin-password", "one"});
  apptest::RouterSim second({"--bind", "127.0.1.2", "--login-password", "two", "--admin-password", "two"});
  ASSERT_TRUE(first.Ready());
  ASSERT_TRUE(second.Ready());

  platform::ManualClock clock;
  platform::MessageLoop loop(&clock);
  loop.SetAutoAdvance(true, 300);
  CRunOwner a;
  CRunOwner b;

  a.Upgrade(ConnectParams{"127.0.1.1", "one", ""});
  ASSERT_TRUE(a.errors.empty()) << a.errors[0];
  EXPECT_EQ(a.successes, 1);
  EXPECT_EQ(a.session.Tftp().GetBytesDone(), 983040);
  // The second session has not moved.
  EXPECT_EQ(b.session.Tftp().GetBytesDone(), 0);
  EXPECT_EQ(b.session.Console().GetLanguage(), CRouterConsole().GetLanguage());
  EXPECT_FALSE(second.HasStored("exec"));

  b.Upgrade(ConnectParams{"127.0.1.2", "two", ""});
  ASSERT_TRUE(b.errors.empty()) << b.errors[0];
  EXPECT_EQ(b.successes, 1);
  EXPECT_EQ(b.session.Tftp().GetBytesDone(), 983040);
  // The first session's facts are its own still.
  EXPECT_EQ(a.session.Tftp().GetBytesDone(), 983040);
  EXPECT_EQ(a.run.GetConnectParams().address, "127.0.1.1");
  EXPECT_EQ(b.run.GetConnectParams().address, "127.0.1.2");

  // Each router got the whole image once, and its own password, and only
  // its own session's commands.
  const std::string image = apptest::ImageBytes();
  EXPECT_TRUE(first.Stored("exec") == image);
  EXPECT_TRUE(second.Stored("exec") == image);
  for (const apptest::RouterSim* sim : {&first, &second}) {
    const std::string typed = sim->Transcript();
    EXPECT_EQ(Count(typed, "show tftp\r"), 1u) << typed;
    EXPECT_EQ(Count(typed, "tftp host "), 1u) << typed;
    EXPECT_EQ(Count(typed, "tftp host none"), 0u) << typed;
  }
  EXPECT_NE(first.Transcript().find("one\r"), std::string::npos);
  EXPECT_EQ(first.Transcript().find("two\r"), std::string::npos);
  EXPECT_NE(second.Transcript().find("two\r"), std::string::npos);
  EXPECT_EQ(second.Transcript().find("one\r"), std::string::npos);
}

}  // namespace
