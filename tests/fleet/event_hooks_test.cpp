// The event hooks on their own: the rollout's events told as the engine
// tells them, hooks the test drives (each ends when the test says, through
// its descriptor, as a process would), on a clock the test moves.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fleet/event_hooks.h"
#include "fleet/router_end.h"
#include "tests/fleet/stand_in_launcher.h"

using namespace fleet;
using namespace std::chrono_literals;
using fleet_test::CTestClock;
using Json = nlohmann::json;

namespace {

struct StandInHook {
  std::string strInput;
  int nFd = -1;  // its descriptor, as the host would watch it
  IHookListener* pListener = nullptr;
  bool bKilled = false;
  std::optional<HookExit> exit;  // set by the test: told at the next readiness
};

class CStandInHooks final : public IHookLauncher {
 public:
  std::unique_ptr<IHook> Start(const std::string& strInput, IHookListener& listener, std::string& strWhy) override {
    if (bRefuse) {
      strWhy = "No such file or directory";
      return nullptr;
    }
    auto hook = std::make_shared<StandInHook>(StandInHook{strInput, 1000 + static_cast<int>(vecHooks.size()), &listener, false, std::nullopt});
    vecHooks.push_back(hook);
    return std::make_unique<CHook>(hook);
  }
  std::vector<std::shared_ptr<StandInHook>> vecHooks;
  bool bRefuse = false;

 private:
  class CHook final : public IHook {
   public:
    explicit CHook(std::shared_ptr<StandInHook> hook) : m_hook(std::move(hook)) {}
    void Descriptors(std::vector<pollfd>& vecFds) const override { vecFds.push_back({m_hook->nFd, POLLIN, 0}); }
    bool OnReady(int nFd, short) override {
      if (nFd != m_hook->nFd) return false;
      if (m_hook->exit) m_hook->pListener->OnHookExit(*m_hook->exit);
      return true;
    }
    void Kill() override { m_hook->bKilled = true; }

   private:
    std::shared_ptr<StandInHook> m_hook;
  };
};

class CReporter final : public IRolloutNotices {
 public:
  void OutputFailed(const ReportOutput&, const OutputFailure&) override {}
  void HookFailed(const HookFailure& f) override {
    const char* pszHow = f.how == HookFailure::How::Status   ? "status"
                         : f.how == HookFailure::How::Signal ? "signal"
                         : f.how == HookFailure::How::TimedOut ? "timed out"
                                                               : "cannot start";
    vecFailed.push_back(f.strEvent + " " + f.strAddress + ": " + pszHow + " " + std::to_string(f.nValue) + " " +
                        f.strDetail);
  }
  std::vector<std::string> vecFailed;
};

std::vector<FleetJob> Jobs(int nRouters) {
  std::vector<FleetJob> vec;
  for (int i = 1; i <= nRouters; ++i) vec.push_back({"10.0.0." + std::to_string(i), "s3cretPw", "adm1nPw", true, "", {}, {}});
  return vec;
}

class EventHooks : public ::testing::Test {
 protected:
  void Make(int nRouters) {
    m_vecJobs = Jobs(nRouters);
    m_pHooks = std::make_unique<CEventHooks>(m_launcher, m_reporter, m_clock, m_vecJobs,
                                             [](const FleetOutcome& outcome) { return outcome.AllDone() ? 0 : 1; });
  }
  void Ended(int nRouter, Result result = Result::Ok) {
    ReportLine line;
    line.strAddress = m_vecJobs[static_cast<size_t>(nRouter)].strAddress;
    line.result = result;
    m_outcome.Add(InfoOf(result).resultClass);
    m_pHooks->RouterEnded(static_cast<size_t>(nRouter), EndOfLine(line, EndCause::Report));
  }
  // The hook ends as the test says; the host sees its descriptor ready.
  void Exit(size_t nHook, int nValue, bool bSignaled = false, const std::string& strLine = "") {
    StandInHook& hook = *m_launcher.vecHooks.at(nHook);
    hook.exit = HookExit{bSignaled, nValue, strLine};
    EXPECT_TRUE(m_pHooks->OnReady(hook.nFd, POLLIN));
  }
  Json Input(size_t nHook) const { return Json::parse(m_launcher.vecHooks.at(nHook)->strInput); }
  size_t Running() const {
    std::vector<pollfd> vecFds;
    m_pHooks->Descriptors(vecFds);
    return vecFds.size();
  }

  std::vector<FleetJob> m_vecJobs;
  CStandInHooks m_launcher;
  CReporter m_reporter;
  CTestClock m_clock;
  FleetOutcome m_outcome;
  std::unique_ptr<CEventHooks> m_pHooks;
};

// Every router's end reaches a hook, in order, with its line; no more than
// the limit run at once, the rest wait and start as places free up. A hook
// that fails, is killed by something else, or runs over its time (ended
// then) is told with its event and router; one that ends well is not.
TEST_F(EventHooks, EachEventRunsAHookAFewAtATimeAndFailuresAreTold) {
  Make(7);
  for (int n = 0; n < 7; ++n) Ended(n, n == 2 ? Result::Failed : Result::Ok);
  ASSERT_EQ(m_launcher.vecHooks.size(), CEventHooks::MAX_RUNNING);
  EXPECT_EQ(Running(), 4u);
  for (size_t n = 0; n < 4; ++n) {
    const Json event = Input(n);
    EXPECT_EQ(event["event"], "router-ended");
    EXPECT_EQ(event["report"]["address"], m_vecJobs[n].strAddress);
    EXPECT_EQ(event["report"]["result"], n == 2 ? "failed" : "ok");
  }
  EXPECT_EQ(m_pHooks->NextDeadline(), m_clock.Now() + CEventHooks::TIME_LIMIT);
  m_clock.Advance(1s);
  Exit(0, 0);
  ASSERT_EQ(m_launcher.vecHooks.size(), 5u) << "a place freed up, the next waiting hook did not start";
  EXPECT_EQ(Input(4)["report"]["address"], "10.0.0.5");
  Exit(1, 1, false, "sendmail: cannot connect");
  Exit(2, SIGSEGV, true);
  EXPECT_EQ(m_launcher.vecHooks.size(), 7u);
  // The fourth hangs: ended at its time limit, and told as such.
  m_clock.Advance(CEventHooks::TIME_LIMIT - 1s - 1ms);
  m_pHooks->OnTime();
  EXPECT_FALSE(m_launcher.vecHooks[3]->bKilled);
  m_clock.Advance(1ms);
  m_pHooks->OnTime();
  EXPECT_TRUE(m_launcher.vecHooks[3]->bKilled);
  Exit(3, SIGKILL, true);
  for (size_t n = 4; n < 7; ++n) Exit(n, 0);
  EXPECT_TRUE(m_pHooks->IsIdle());
  EXPECT_EQ(m_reporter.vecFailed,
            (std::vector<std::string>{"router-ended 10.0.0.2: status 1 sendmail: cannot connect",
                                      "router-ended 10.0.0.3: signal 11 ", "router-ended 10.0.0.4: timed out 9 "}));
  EXPECT_EQ(m_pHooks->Started(), 7u);
  EXPECT_EQ(m_pHooks->Failed(), 3u);
  // No event carries a password.
  for (const auto& hook : m_launcher.vecHooks) {
    EXPECT_EQ(hook->strInput.find("s3cretPw"), std::string::npos);
    EXPECT_EQ(hook->strInput.find("adm1nPw"), std::string::npos);
  }
}

// The rollout's stop names why and who; its end, which goes before the
// events still waiting, counts every result and says the exit status. What
// is still waiting may start for a while after the end, then is dropped.
TEST_F(EventHooks, TheStopAndTheEndAreEventsAndTheEndWaitsOnlySoLong) {
  Make(6);
  for (int n = 0; n < 4; ++n) Ended(n);  // four hooks that hang
  RolloutStopInfo stop;
  stop.why = RolloutStop::CANARY;
  stop.vecStoppedBy = {1};
  stop.nNotStarted = 2;
  m_pHooks->RolloutStopped(stop);
  Ended(4, Result::Interrupted);
  Ended(5, Result::Interrupted);
  m_outcome.nNotStarted = 2;
  m_outcome.stop = RolloutStop::CANARY;
  m_pHooks->FleetFinished(m_outcome);
  const auto tEnd = m_clock.Now();
  Exit(0, 0);
  const Json finished = Input(4);
  EXPECT_EQ(finished["event"], "rollout-finished");
  EXPECT_EQ(finished["routers"], 6);
  EXPECT_EQ(finished["counts"]["ok"], 4);
  EXPECT_EQ(finished["counts"]["interrupted"], 2);
  EXPECT_EQ(finished["counts"]["verify-timeout"], 0) << "every result is counted";
  EXPECT_EQ(finished["not_started"], 2);
  EXPECT_EQ(finished["stop"], "canary");
  EXPECT_EQ(finished["report_complete"], true);
  EXPECT_EQ(finished["exit_status"], 1);
  Exit(1, 0);
  EXPECT_EQ(Input(5), Json::parse(R"({"event":"rollout-stopped","why":"canary","not_started":2,"stopped_by":["10.0.0.2"]})"));
  // Two ends wait; the hooks before them hang until their limit, which is
  // the end's grace too: the waiting ones never start.
  EXPECT_EQ(m_pHooks->NextDeadline(), tEnd + CEventHooks::TIME_LIMIT);
  m_clock.Advance(CEventHooks::END_GRACE);
  m_pHooks->OnTime();
  for (size_t n : {2, 3, 4, 5}) Exit(n, SIGKILL, true);
  EXPECT_EQ(m_launcher.vecHooks.size(), 6u);
  EXPECT_EQ(m_pHooks->Dropped(), 2u);
  EXPECT_TRUE(m_pHooks->IsIdle());
  EXPECT_EQ(m_pHooks->NextDeadline(), std::nullopt);
}

// A command that cannot start is told for each event and holds up nothing;
// a program that ends at once ends its hooks and drops the rest, telling
// no failure of theirs.
TEST_F(EventHooks, ACommandThatCannotStartAndAnEndAtOnce) {
  Make(3);
  m_launcher.bRefuse = true;
  Ended(0);
  Ended(1);
  EXPECT_EQ(m_reporter.vecFailed, (std::vector<std::string>{"router-ended 10.0.0.1: cannot start 0 No such file or directory",
                                                            "router-ended 10.0.0.2: cannot start 0 No such file or directory"}));
  EXPECT_TRUE(m_pHooks->IsIdle());
  m_launcher.bRefuse = false;
  Ended(2);
  m_pHooks->FleetFinished(m_outcome);
  ASSERT_EQ(m_launcher.vecHooks.size(), 2u);
  m_pHooks->EndNow();
  EXPECT_TRUE(m_launcher.vecHooks[0]->bKilled && m_launcher.vecHooks[1]->bKilled);
  Exit(0, SIGKILL, true);
  Exit(1, SIGKILL, true);
  EXPECT_TRUE(m_pHooks->IsIdle());
  EXPECT_EQ(m_reporter.vecFailed.size(), 2u) << "a hook ended with the program told as failed";
  m_pHooks->RolloutStopped(RolloutStopInfo{});
  EXPECT_EQ(m_launcher.vecHooks.size(), 2u);
  EXPECT_EQ(m_pHooks->Dropped(), 1u);
}

}  // namespace
