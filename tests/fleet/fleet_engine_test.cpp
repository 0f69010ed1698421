// The fleet engine on its own: runs that the test drives (stand_in_launcher.h)
// on a clock the test moves, no process and no network. Each test reads what
// the report received and what the observer was told.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fleet/check_fleet.h"
#include "fleet/fleet_engine.h"
#include "fleet/observer_fan.h"
#include "fleet/upgrade_fleet.h"
#include "platform/general_errors.h"
#include "tests/fleet/stand_in_launcher.h"

using namespace fleet;
using namespace std::chrono_literals;
using fleet_test::CStandInLauncher;
using fleet_test::CTestClock;
using fleet_test::StandInRun;

namespace {

constexpr int ERR_CONSOLE_UNREACHABLE = 33041;  // the console could not be opened
constexpr int ERR_BAD_LOGIN = 33074;

class CTestWords final : public IFleetWords {
 public:
  std::string NotStartedMessage(RolloutStop why) const override {
    return "not started (" + std::to_string(static_cast<int>(why)) + ")";
  }
  std::string KilledMessage() const override { return "killed"; }
  std::string DiedMessage(const RunDeath& death) const override {
    const char* pszHow = death.how == RunDeath::How::Silent   ? "silent"
                         : death.how == RunDeath::How::Signal ? "signal"
                                                              : "status";
    return std::string("died: ") + pszHow + " " +
           (death.how == RunDeath::How::Silent ? std::to_string(death.dSilentSeconds) : std::to_string(death.nValue)) +
           (death.strLastErrorLine.empty() ? "" : ": " + death.strLastErrorLine);
  }
  std::string CannotStartMessage(const std::string& strWhy) const override { return "cannot start: " + strWhy; }
};

// Keeps every line; with nTaken >= 0 takes only that many, then fails.
class CTestSink final : public IReportSink {
 public:
  std::string Write(const ReportLine& line) override {
    m_vecTried.push_back(line);
    if (nTaken >= 0 && static_cast<int>(m_vecLines.size()) >= nTaken) return "No space left on device";
    m_vecLines.push_back(line);
    return "";
  }
  int nTaken = -1;
  std::vector<ReportLine> m_vecLines;
  std::vector<ReportLine> m_vecTried;
};

// Every event as a line of text, in order.
class CRecorder final : public IFleetObserver {
 public:
  explicit CRecorder(const std::vector<FleetJob>& vecJobs) : m_vecJobs(vecJobs) {}
  void RouterStarted(size_t n, int nTry) override { Add("started " + A(n) + " try " + std::to_string(nTry)); }
  void RouterWaiting(size_t n, const RouterEnd&, int nNextTry, int nTries, std::chrono::milliseconds delay) override {
    Add("waiting " + A(n) + " try " + std::to_string(nNextTry) + "/" + std::to_string(nTries) + " in " +
        std::to_string(delay.count()) + " ms");
  }
  void CleanupStarted(size_t n, const RouterEnd&) override { Add("cleanup " + A(n)); }
  void RouterEnded(size_t n, const RouterEnd& end) override {
    Add("ended " + A(n) + " " + ResultName(end.line.result));
  }
  void RolloutStopped(const RolloutStopInfo& stop) override {
    std::string s = "stopped " + std::to_string(static_cast<int>(stop.why)) + " by";
    for (size_t n : stop.vecStoppedBy) s += " " + A(n);
    Add(s + ", " + std::to_string(stop.nNotStarted) + " left out");
  }
  void FlashingAtStop(const std::vector<size_t>& vecRouters) override {
    std::string s = "flashing";
    for (size_t n : vecRouters) s += " " + A(n);
    Add(s);
  }
  void ReportSinkFailed(const std::string& strWhy) override { Add("report failed: " + strWhy); }
  void WavesPlanned(const std::vector<int>& vecWaveOf, int nWaves) override {
    std::string s = "waves " + std::to_string(nWaves) + ":";
    for (int n : vecWaveOf) s += " " + std::to_string(n);
    Add(s);
  }
  void WaveStarted(int nWave, int nWaves) override { Add("wave " + std::to_string(nWave) + "/" + std::to_string(nWaves)); }
  void RolloutWaiting(const RolloutWait& wait) override {
    const auto nSeconds = std::chrono::duration_cast<std::chrono::seconds>(wait.tWallUntil - m_wallStart).count();
    Add(std::string(wait.why == RolloutWait::Why::Window ? "window" : "soak of wave " + std::to_string(wait.nWave)) +
        " until +" + std::to_string(nSeconds) + " s");
  }
  void SoakCheckStarted(size_t n) override { Add("soak check " + A(n)); }
  void SoakChecked(size_t n, const SoakCheckEnd& end) override {
    Add("soak checked " + A(n) + (end.bPassed ? " passed" : " failed"));
  }
  IFleetClock::WallTime m_wallStart{};
  void FleetFinished(const FleetOutcome&) override { Add("finished"); }

  std::vector<std::string> vecEvents;
  int Count(const std::string& strPrefix) const {
    return static_cast<int>(std::count_if(vecEvents.begin(), vecEvents.end(),
                                          [&](const std::string& s) { return s.rfind(strPrefix, 0) == 0; }));
  }

 private:
  std::string A(size_t n) const { return m_vecJobs[n].strAddress; }
  void Add(const std::string& s) { vecEvents.push_back(s); }
  const std::vector<FleetJob>& m_vecJobs;
};

std::vector<FleetJob> Jobs(int nRouters) {
  std::vector<FleetJob> vec;
  for (int i = 1; i <= nRouters; ++i) vec.push_back({"10.0.0." + std::to_string(i), "pw", "", false, "", {}, {}});
  return vec;
}

ReportLine Line(const std::string& strAddress, Result result, int nCode = 0, ReportPhase phase = ReportPhase::Done) {
  ReportLine line;
  line.strAddress = strAddress;
  line.result = result;
  line.nCode = nCode;
  line.phase = phase;
  return line;
}

// The router's console could not be reached at all: tried again with --retry.
ReportLine Unreachable(const std::string& strAddress) {
  return Line(strAddress, Result::Failed, ERR_CONSOLE_UNREACHABLE, ReportPhase::Console);
}

class FleetEngine : public ::testing::Test {
 protected:
  void Make(int nRouters, bool bCheck = false) {
    m_vecJobs = Jobs(nRouters);
    m_pKind = bCheck ? std::unique_ptr<IFleetKind>(new CCheckFleet(m_settings.run))
                     : std::unique_ptr<IFleetKind>(new CUpgradeFleet(m_settings.run));
    m_pRecorder = std::make_unique<CRecorder>(m_vecJobs);
    m_pRecorder->m_wallStart = m_clock.WallNow();
    m_pEngine = std::make_unique<CFleetEngine>(m_vecJobs, m_settings,
                                               FleetParts{*m_pKind, m_launcher, *m_pRecorder, m_sink, m_words, m_clock});
    m_pEngine->Start();
  }
  StandInRun& Run(const std::string& strAddress) {
    std::shared_ptr<StandInRun> run = m_launcher.Latest(strAddress);
    EXPECT_TRUE(run) << strAddress << " never started";
    return *run;
  }
  void Ok(const std::string& strAddress) { CStandInLauncher::End(Run(strAddress), Line(strAddress, Result::Ok)); }
  // The report's line of the router (the last, and the only one).
  const ReportLine& LineOf(const std::string& strAddress) {
    static const ReportLine none;
    const ReportLine* pFound = nullptr;
    int nLines = 0;
    for (const ReportLine& line : m_sink.m_vecLines)
      if (line.strAddress == strAddress) pFound = &line, ++nLines;
    EXPECT_EQ(nLines, 1) << strAddress;
    return pFound ? *pFound : none;
  }
  std::vector<std::string> Started() const {
    std::vector<std::string> vec;
    for (const auto& run : m_launcher.Runs())
      vec.push_back(run->strAddress + (run->bCleanupOnly ? " cleanup" : run->bSoakCheck ? " soak" : ""));
    return vec;
  }
  // The report's lines of the router, in the order they came.
  std::vector<ReportLine> LinesOf(const std::string& strAddress) const {
    std::vector<ReportLine> vec;
    for (const ReportLine& line : m_sink.m_vecLines)
      if (line.strAddress == strAddress) vec.push_back(line);
    return vec;
  }
  // A fleet of its own for the next case of a table.
  void Reset() {
    m_pEngine.reset();
    m_pRecorder.reset();
    m_pKind.reset();
    m_launcher = CStandInLauncher();
    m_sink = CTestSink();
  }
  void Advance(std::chrono::milliseconds ms) {
    m_clock.Advance(ms);
    m_pEngine->OnTime();
  }

  FleetSettings m_settings;
  std::vector<FleetJob> m_vecJobs;
  CStandInLauncher m_launcher;
  CTestSink m_sink;
  CTestWords m_words;
  CTestClock m_clock;
  std::unique_ptr<IFleetKind> m_pKind;
  std::unique_ptr<CRecorder> m_pRecorder;
  std::unique_ptr<CFleetEngine> m_pEngine;
};

TEST_F(FleetEngine, TheJobLimitHoldsAndEveryRouterEndsOnceWithOneLine) {
  m_settings.rules.nJobs = 2;
  Make(5);
  EXPECT_EQ(Started(), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
  for (const char* psz : {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5"}) {
    EXPECT_LE(m_launcher.Running().size(), 2u);
    // What a run tells reaches the observer; the report only its end.
    CStandInLauncher::Say(Run(psz), ChildEvent::PERCENT, "", 150);
    CStandInLauncher::End(Run(psz), Line(psz, psz == std::string("10.0.0.3") ? Result::Failed : Result::Ok,
                                          psz == std::string("10.0.0.3") ? ERR_BAD_LOGIN : 0));
  }
  ASSERT_TRUE(m_pEngine->IsOver());
  EXPECT_EQ(m_sink.m_vecLines.size(), 5u);
  EXPECT_EQ(LineOf("10.0.0.3").nCode, ERR_BAD_LOGIN);
  EXPECT_EQ(LineOf("10.0.0.4").nTries, 1);
  const FleetOutcome& outcome = m_pEngine->Outcome();
  EXPECT_EQ(outcome.Count(ResultClass::Done), 4);
  EXPECT_EQ(outcome.Count(ResultClass::Failed), 1);
  EXPECT_FALSE(outcome.AllDone());
  EXPECT_EQ(m_pRecorder->Count("finished"), 1);
  EXPECT_EQ(m_pRecorder->vecEvents.back(), "finished");
}

// A canary that fails stops the rest before any of them starts; one that
// ends well lets them start only once every canary has.
TEST_F(FleetEngine, ACanaryFailingStopsTheRestAndNamesItself) {
  m_settings.rules.nJobs = 4;
  m_settings.rules.nCanary = 2;
  Make(5);
  EXPECT_EQ(Started(), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
  Ok("10.0.0.1");
  EXPECT_EQ(Started().size(), 2u) << "the rest waits for both canaries";
  CStandInLauncher::End(Run("10.0.0.2"), Line("10.0.0.2", Result::Failed, ERR_BAD_LOGIN, ReportPhase::Console));
  ASSERT_TRUE(m_pEngine->IsOver());
  EXPECT_EQ(Started().size(), 2u);
  for (const char* psz : {"10.0.0.3", "10.0.0.4", "10.0.0.5"}) {
    const ReportLine& line = LineOf(psz);
    EXPECT_EQ(line.result, Result::Interrupted);
    EXPECT_EQ(line.phase, ReportPhase::NotStarted);
    EXPECT_EQ(line.tftpHostAfter, HostAfter::Unchanged);
    EXPECT_EQ(line.nTries, 0);
    EXPECT_EQ(line.strMessage, m_words.NotStartedMessage(RolloutStop::CANARY));
  }
  EXPECT_EQ(m_pRecorder->Count("stopped " + std::to_string(static_cast<int>(RolloutStop::CANARY)) +
                               " by 10.0.0.2, 3 left out"),
            1);
  const FleetOutcome& outcome = m_pEngine->Outcome();
  EXPECT_EQ(outcome.stop, RolloutStop::CANARY);
  EXPECT_EQ(outcome.vecStoppedBy, (std::vector<size_t>{1}));
  EXPECT_EQ(outcome.nNotStarted, 3u);
  EXPECT_EQ(outcome.Count(ResultClass::Interrupted), 3);
}

// An unreachable router goes to the back of the queue and waits the delay,
// doubled for each further try; its line is written once, at its end.
TEST_F(FleetEngine, AnUnreachableRouterIsTriedAgainWithBackoff) {
  m_settings.rules.nJobs = 1;
  m_settings.rules.nRetries = 2;
  m_settings.rules.retryDelay = 100ms;
  Make(2);
  CStandInLauncher::End(Run("10.0.0.1"), Unreachable("10.0.0.1"));
  EXPECT_EQ(m_pRecorder->Count("waiting 10.0.0.1 try 2/3 in 100 ms"), 1);
  Ok("10.0.0.2");
  EXPECT_EQ(m_pEngine->NextDeadline(), m_clock.Now() + 100ms);
  Advance(99ms);
  EXPECT_EQ(Started().size(), 2u) << "tried again before its delay";
  Advance(1ms);
  ASSERT_EQ(Started().size(), 3u);
  EXPECT_EQ(Run("10.0.0.1").nTry, 2);
  CStandInLauncher::End(Run("10.0.0.1"), Unreachable("10.0.0.1"));
  EXPECT_EQ(m_pRecorder->Count("waiting 10.0.0.1 try 3/3 in 200 ms"), 1);
  Advance(199ms);
  EXPECT_EQ(Started().size(), 3u);
  Advance(1ms);
  ASSERT_EQ(Started().size(), 4u);
  EXPECT_TRUE(m_sink.m_vecLines.size() == 1u) << "a line before the router's end";
  Ok("10.0.0.1");
  ASSERT_TRUE(m_pEngine->IsOver());
  EXPECT_EQ(LineOf("10.0.0.1").result, Result::Ok);
  EXPECT_EQ(LineOf("10.0.0.1").nTries, 3);
  EXPECT_TRUE(m_pEngine->Outcome().AllDone());
}

// A run that says nothing for the silence limit is killed; its line says
// so, and the router beside it goes on.
TEST_F(FleetEngine, AHungRunIsKilledAtTheSilenceLimit) {
  m_settings.rules.nJobs = 2;
  m_settings.nSilenceLimitMs = 1000;
  Make(2);
  Advance(600ms);
  CStandInLauncher::Say(Run("10.0.0.1"), ChildEvent::STATUS, "sending");
  EXPECT_EQ(m_pEngine->NextDeadline(), m_clock.Now() + 400ms) << "the quieter run's limit";
  Advance(400ms);
  EXPECT_FALSE(Run("10.0.0.1").bKilled);
  EXPECT_TRUE(Run("10.0.0.2").bKilled);
  Advance(599ms);
  EXPECT_FALSE(Run("10.0.0.1").bKilled) << "killed although it spoke";
  CStandInLauncher::End(Run("10.0.0.2"), std::nullopt, true, SIGKILL);
  Ok("10.0.0.1");
  ASSERT_TRUE(m_pEngine->IsOver());
  EXPECT_EQ(LineOf("10.0.0.2").result, Result::Failed);
  EXPECT_EQ(LineOf("10.0.0.2").nCode, ERR_OTHER);
  EXPECT_EQ(LineOf("10.0.0.2").strMessage, "died: silent 1.000000");
  EXPECT_EQ(LineOf("10.0.0.1").result, Result::Ok);
}

// A run that dies without its line gets a clean-up alone when it may have
// set its router's TFTP host (in its transfer, or once it told the host it
// read), never while its router may write its flash ROM; the line tells
// what the clean-up achieved, and how the run died.
TEST_F(FleetEngine, ADeadRunGetsACleanupAloneOnlyWhenItMayHaveSetTheHost) {
  struct Case {
    const char* pszPhase;
    bool bToldHost;
    std::optional<HostAfter> cleanup;  // what the clean-up's line says; none: no clean-up
    ReportPhase phase;                 // of the router's line
    HostAfter hostAfter;
  };
  const Case cases[] = {
      {"transfer", false, HostAfter::None, ReportPhase::Transfer, HostAfter::None},
      {"transfer", false, HostAfter::Unknown, ReportPhase::Cleanup, HostAfter::Unknown},
      {"console", true, HostAfter::None, ReportPhase::Console, HostAfter::None},
      {"console", false, std::nullopt, ReportPhase::Console, HostAfter::Unchanged},
      {"flashing", false, std::nullopt, ReportPhase::Flashing, HostAfter::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pszPhase) + (c.bToldHost ? " host told" : ""));
    Reset();
    Make(1);
    StandInRun& run = Run("10.0.0.1");
    CStandInLauncher::Say(run, ChildEvent::REVISION, "3.01.07");
    CStandInLauncher::Say(run, ChildEvent::PHASE, c.pszPhase);
    if (c.bToldHost) CStandInLauncher::Say(run, ChildEvent::TFTP_HOST, "{\"mode\":\"any\",\"address\":\"\"}");
    CStandInLauncher::End(run, std::nullopt, true, SIGABRT, "something broke");
    if (c.cleanup) {
      ASSERT_EQ(Started(), (std::vector<std::string>{"10.0.0.1", "10.0.0.1 cleanup"}));
      EXPECT_EQ(m_pRecorder->Count("cleanup 10.0.0.1"), 1);
      EXPECT_TRUE(m_sink.m_vecLines.empty()) << "the line before its clean-up ended";
      ReportLine cleanup = Line("10.0.0.1", *c.cleanup == HostAfter::None ? Result::Ok : Result::Failed);
      cleanup.tftpHostAfter = *c.cleanup;
      CStandInLauncher::End(Run("10.0.0.1"), cleanup);
    } else {
      EXPECT_EQ(Started().size(), 1u) << "a clean-up where none may be";
    }
    ASSERT_TRUE(m_pEngine->IsOver());
    const ReportLine& line = LineOf("10.0.0.1");
    EXPECT_EQ(line.result, Result::Failed);
    EXPECT_EQ(line.nCode, ERR_OTHER);
    EXPECT_EQ(line.strMessage, "died: signal 6: something broke");
    EXPECT_EQ(line.phase, c.phase);
    EXPECT_EQ(line.tftpHostAfter, c.hostAfter);
    EXPECT_EQ(line.revisionBefore.value_or("-"), "3.01.07");
    EXPECT_EQ(line.tftpHostBefore.has_value(), c.bToldHost);
  }
}

// A line the engine writes itself carries the phases its run told, on the
// engine's clock: each phase from its line to the next, the clean-up alone
// after it as the clean-up; the verify step as verify, while the line's
// phase stays done; a phase name it does not know is passed over.
TEST_F(FleetEngine, ADeadRunsLineCarriesThePhasesItWentThrough) {
  m_settings.rules.nJobs = 2;
  Make(2);
  const WallTime t0 = m_clock.WallNow();
  auto say = [&](const char* pszAddress, const char* pszPhase, std::chrono::milliseconds after) {
    CStandInLauncher::Say(Run(pszAddress), ChildEvent::PHASE, pszPhase);
    Advance(after);
  };
  say("10.0.0.1", "console", 1000ms);
  say("10.0.0.2", "console", 0ms);
  say("10.0.0.1", "transfer", 2000ms);
  say("10.0.0.2", "transfer", 0ms);
  say("10.0.0.2", "flashing", 500ms);
  say("10.0.0.2", "done", 0ms);
  say("10.0.0.2", "verify", 0ms);
  say("10.0.0.2", "rebooting", 1500ms);
  // 10.0.0.1 dies in its transfer at 5 s: its clean-up alone takes 1 s.
  CStandInLauncher::End(Run("10.0.0.1"), std::nullopt, true, SIGKILL);
  // 10.0.0.2 dies in its verify step at 5 s: no clean-up after a flash write.
  CStandInLauncher::End(Run("10.0.0.2"), std::nullopt, false, 1);
  Advance(1000ms);
  ReportLine cleanup = Line("10.0.0.1", Result::Ok);
  cleanup.tftpHostAfter = HostAfter::None;
  CStandInLauncher::End(Run("10.0.0.1"), cleanup);
  ASSERT_TRUE(m_pEngine->IsOver());
  auto at = [&](int nMs) { return t0 + std::chrono::milliseconds(nMs); };
  EXPECT_EQ(LineOf("10.0.0.1").vecPhases,
            (std::vector<PhaseSpan>{{TimedPhase::Console, at(0), at(1000)},
                                    {TimedPhase::Transfer, at(1000), at(5000)},
                                    {TimedPhase::Cleanup, at(5000), at(6000)}}));
  EXPECT_EQ(LineOf("10.0.0.1").phase, ReportPhase::Transfer);
  EXPECT_EQ(LineOf("10.0.0.2").vecPhases,
            (std::vector<PhaseSpan>{{TimedPhase::Console, at(1000), at(3000)},
                                    {TimedPhase::Transfer, at(3000), at(3000)},
                                    {TimedPhase::Flashing, at(3000), at(3500)},
                                    {TimedPhase::Verify, at(3500), at(5000)}}));
  EXPECT_EQ(LineOf("10.0.0.2").phase, ReportPhase::Done);
  EXPECT_EQ(Started().size(), 3u) << "a clean-up after the verify";
}

// The first stop starts nothing more and passes itself on to the running
// runs, naming the routers that write their flash ROM; the second kills
// every run at once, and no clean-up follows.
TEST_F(FleetEngine, AStopDuringTheFlashWriteNamesTheFlashingAndASecondStopKills) {
  m_settings.rules.nJobs = 3;
  Make(5);
  CStandInLauncher::Say(Run("10.0.0.1"), ChildEvent::PHASE, "flashing");
  CStandInLauncher::Say(Run("10.0.0.2"), ChildEvent::PHASE, "transfer");
  CStandInLauncher::Say(Run("10.0.0.3"), ChildEvent::PHASE, "flashing");
  m_pEngine->Stop(SIGINT);
  EXPECT_EQ(m_pRecorder->Count("flashing 10.0.0.1 10.0.0.3"), 1);
  for (const char* psz : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) EXPECT_TRUE(Run(psz).bStopped) << psz;
  EXPECT_EQ(LineOf("10.0.0.4").strMessage, m_words.NotStartedMessage(RolloutStop::INTERRUPT));
  EXPECT_EQ(LineOf("10.0.0.5").phase, ReportPhase::NotStarted);
  // The transferring one stops as a single run does, with its own line.
  CStandInLauncher::End(Run("10.0.0.2"), Line("10.0.0.2", Result::Interrupted, 0, ReportPhase::Transfer));
  EXPECT_FALSE(m_pEngine->IsOver());
  m_pEngine->Stop(SIGTERM);
  EXPECT_TRUE(Run("10.0.0.1").bKilled);
  EXPECT_TRUE(Run("10.0.0.3").bKilled);
  CStandInLauncher::End(Run("10.0.0.1"), std::nullopt, true, SIGKILL);
  CStandInLauncher::End(Run("10.0.0.3"), std::nullopt, true, SIGKILL);
  ASSERT_TRUE(m_pEngine->IsOver());
  EXPECT_EQ(Started().size(), 3u) << "a run or a clean-up after the stop";
  for (const char* psz : {"10.0.0.1", "10.0.0.3"}) {
    EXPECT_EQ(LineOf(psz).result, Result::Interrupted);
    EXPECT_EQ(LineOf(psz).strMessage, "killed");
    EXPECT_EQ(LineOf(psz).phase, ReportPhase::Flashing);
    EXPECT_EQ(LineOf(psz).tftpHostAfter, HostAfter::Unknown);
  }
  const FleetOutcome& outcome = m_pEngine->Outcome();
  EXPECT_EQ(outcome.nStopSignal, SIGINT) << "the first stop's signal";
  EXPECT_EQ(outcome.stop, RolloutStop::INTERRUPT);
  EXPECT_EQ(outcome.Count(ResultClass::Interrupted), 5);
  EXPECT_EQ(outcome.nNotStarted, 2u);
}

// A line the report cannot take stops the starting: nothing starts after
// it, the running routers finish and their lines are still tried, and the
// outcome names every router without a line.
TEST_F(FleetEngine, AReportSinkThatFailsStopsTheStarting) {
  struct Case {
    int nTaken;                             // lines the report takes
    std::vector<std::string> vecStarted;    // every run
    std::vector<size_t> vecWithoutLine;     // in the order they ended
  };
  const Case cases[] = {
      {2, {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"}, {2, 4, 5, 3}},
      {0, {"10.0.0.1", "10.0.0.2"}, {0, 2, 3, 4, 5, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nTaken);
    Reset();
    m_sink.nTaken = c.nTaken;
    m_settings.rules.nJobs = 2;
    Make(6);
    // The routers end in the order they started, each once the next has started.
    for (size_t i = 0; i + 1 < c.vecStarted.size(); ++i) Ok(c.vecStarted[i]);
    EXPECT_EQ(m_pRecorder->Count("report failed: No space left on device"), 1);
    EXPECT_FALSE(m_pEngine->IsOver()) << "the last running router must finish";
    Ok(c.vecStarted.back());
    ASSERT_TRUE(m_pEngine->IsOver());
    EXPECT_EQ(Started(), c.vecStarted);
    const FleetOutcome& outcome = m_pEngine->Outcome();
    EXPECT_TRUE(outcome.bReportFailed);
    EXPECT_EQ(outcome.strReportError, "No space left on device");
    EXPECT_EQ(outcome.vecWithoutLine, c.vecWithoutLine);
    EXPECT_EQ(outcome.stop, RolloutStop::REPORT_LOST);
    EXPECT_EQ(m_sink.m_vecTried.size(), 6u) << "every router's line is tried";
    EXPECT_EQ(outcome.nNotStarted, 6 - c.vecStarted.size());
  }
}

TEST_F(FleetEngine, ARunThatCannotStartEndsWithItsLineAndTheRestGoOn) {
  m_launcher.RefuseToStart("10.0.0.1");
  Make(2);
  Ok("10.0.0.2");
  ASSERT_TRUE(m_pEngine->IsOver());
  EXPECT_EQ(LineOf("10.0.0.1").nCode, ERR_OTHER);
  EXPECT_EQ(LineOf("10.0.0.1").strMessage, "cannot start: No such file or directory");
  EXPECT_EQ(m_pEngine->Outcome().Count(ResultClass::Failed), 1);
}

// A check fleet: every plan is the check's success and is counted; a check
// changes nothing, so a dead one gets no clean-up; its lines are a check's.
TEST_F(FleetEngine, TheCheckKindCountsPlansAndNeverCleansUp) {
  m_settings.rules.nJobs = 3;
  Make(3, true);
  ReportLine refuse = Line("10.0.0.1", Result::Ok, 32896);
  refuse.kind = LineKind::Check;
  refuse.plan = Plan::Refuse;
  ReportLine unreachable = Line("10.0.0.2", Result::Failed, 33073);
  unreachable.kind = LineKind::Check;
  unreachable.plan = Plan::Unreachable;
  CStandInLauncher::End(Run("10.0.0.1"), refuse);
  CStandInLauncher::End(Run("10.0.0.2"), unreachable);
  CStandInLauncher::Say(Run("10.0.0.3"), ChildEvent::PHASE, "transfer");
  CStandInLauncher::End(Run("10.0.0.3"), std::nullopt, false, 1);
  ASSERT_TRUE(m_pEngine->IsOver());
  EXPECT_EQ(Started().size(), 3u);
  const auto& checks = static_cast<const CCheckFleet&>(*m_pKind);
  EXPECT_EQ(checks.Count(Plan::Refuse), 1);
  EXPECT_EQ(checks.Count(Plan::Unreachable), 1);
  EXPECT_EQ(LineOf("10.0.0.3").kind, LineKind::Check);
  EXPECT_EQ(LineOf("10.0.0.3").strMessage, "died: status 1");
  const FleetOutcome& outcome = m_pEngine->Outcome();
  EXPECT_EQ(outcome.Count(ResultClass::Done), 2);
  EXPECT_EQ(outcome.Count(ResultClass::Failed), 1);
}

// The soak's check of a router, as its check child ends: planned as the
// router stands.
ReportLine SoakLine(const std::string& strAddress, Plan plan) {
  ReportLine line = Line(strAddress, plan == Plan::Unreachable ? Result::Failed : Result::Ok,
                         plan == Plan::Unreachable ? ERR_CONSOLE_UNREACHABLE : 0);
  line.kind = LineKind::Check;
  line.plan = plan;
  line.revision = plan == Plan::Skip ? std::optional<std::string>("3.02.15") : std::nullopt;
  return line;
}

// Waves with a soak: the first wave alone, its soak waited out on the
// engine's clock, its routers checked again through the launcher; the
// checks' lines go to the report beside the routers' own, and a router the
// soak finds gone holds every later wave.
TEST_F(FleetEngine, AWavesSoakChecksItsRoutersAndARouterGoneStopsTheNext) {
  for (bool bGone : {false, true}) {
    SCOPED_TRACE(bGone ? "gone" : "still there");
    Reset();
    m_settings.rules.nJobs = 4;
    m_settings.rules.vecWaves = {{1, false}, {100, true}};
    m_settings.rules.soak = 60s;
    Make(3);
    EXPECT_EQ(Started(), (std::vector<std::string>{"10.0.0.1"}));
    Ok("10.0.0.1");
    EXPECT_EQ(Started().size(), 1u) << "the next wave before the soak";
    EXPECT_EQ(m_pEngine->NextDeadline(), m_clock.Now() + 60s);
    Advance(59s);
    EXPECT_EQ(Started().size(), 1u);
    Advance(1s);
    ASSERT_EQ(Started(), (std::vector<std::string>{"10.0.0.1", "10.0.0.1 soak"}));
    CStandInLauncher::End(Run("10.0.0.1"), SoakLine("10.0.0.1", bGone ? Plan::Unreachable : Plan::Skip));
    std::vector<ReportLine> vecFirst = LinesOf("10.0.0.1");
    ASSERT_EQ(vecFirst.size(), 2u);
    EXPECT_EQ(vecFirst[0].result, Result::Ok);  // its upgrade's line stands
    EXPECT_EQ(vecFirst[1].kind, LineKind::Check);
    EXPECT_EQ(vecFirst[0].wave, 1);
    EXPECT_EQ(vecFirst[1].wave, 1);
    const std::string strSoak = "soak checked 10.0.0.1 " + std::string(bGone ? "failed" : "passed");
    EXPECT_EQ(m_pRecorder->Count(strSoak), 1);
    EXPECT_EQ(m_pRecorder->Count("soak of wave 1 until +60 s"), 1);
    if (!bGone) {
      EXPECT_EQ(Started(), (std::vector<std::string>{"10.0.0.1", "10.0.0.1 soak", "10.0.0.2", "10.0.0.3"}));
      Ok("10.0.0.2");
      Ok("10.0.0.3");
      ASSERT_TRUE(m_pEngine->IsOver());
      EXPECT_EQ(LineOf("10.0.0.3").wave, 2);
      EXPECT_EQ(m_pRecorder->Count("wave 2/2"), 1);
      EXPECT_TRUE(m_pEngine->Outcome().AllDone()) << "a soak's line is no router's end";
      continue;
    }
    ASSERT_TRUE(m_pEngine->IsOver());
    EXPECT_EQ(Started().size(), 2u);
    for (const char* psz : {"10.0.0.2", "10.0.0.3"}) {
      EXPECT_EQ(LineOf(psz).phase, ReportPhase::NotStarted);
      EXPECT_EQ(LineOf(psz).stop, StopCause::WaveGate);
      EXPECT_EQ(LineOf(psz).wave, 2);
    }
    EXPECT_FALSE(vecFirst[0].stop) << "only a router left out has a stop";
    const FleetOutcome& outcome = m_pEngine->Outcome();
    EXPECT_EQ(outcome.stop, RolloutStop::WAVE_GATE);
    ASSERT_TRUE(outcome.waveGate);
    EXPECT_EQ(outcome.waveGate->vecSoakFailed, (std::vector<size_t>{0}));
    EXPECT_EQ(outcome.waveGate->nWave, 1);
    EXPECT_EQ(outcome.vecStoppedBy, (std::vector<size_t>{0}));
    EXPECT_EQ(outcome.Count(ResultClass::Done), 1);
    EXPECT_EQ(outcome.nNotStarted, 2u);
  }
}

// --start-at: nothing starts before the window opens, the engine's deadline
// is its opening (the host sleeps till then), and a stop meanwhile ends the
// rollout at once with every router left out.
TEST_F(FleetEngine, TheWindowsOpeningIsWaitedForAndAStopEndsTheWait) {
  for (bool bStop : {true, false}) {
    SCOPED_TRACE(bStop ? "stopped" : "opened");
    Reset();
    m_settings.rules.tStartAt = m_clock.WallNow() + 90s;
    Make(2);
    EXPECT_TRUE(Started().empty());
    EXPECT_EQ(m_pEngine->NextDeadline(), m_clock.Now() + 90s);
    EXPECT_EQ(m_pRecorder->Count("window until +90 s"), 1);
    Advance(30s);
    EXPECT_TRUE(Started().empty());
    if (!bStop) {
      Advance(60s);
      EXPECT_EQ(Started(), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
      continue;
    }
    m_pEngine->Stop(SIGINT);
    ASSERT_TRUE(m_pEngine->IsOver());
    EXPECT_TRUE(Started().empty());
    for (const char* psz : {"10.0.0.1", "10.0.0.2"}) {
      EXPECT_EQ(LineOf(psz).phase, ReportPhase::NotStarted);
      EXPECT_EQ(LineOf(psz).stop, StopCause::Interrupt);
      EXPECT_FALSE(LineOf(psz).wave);
    }
    EXPECT_EQ(m_pEngine->Outcome().nStopSignal, SIGINT);
    EXPECT_EQ(m_pEngine->Outcome().nNotStarted, 2u);
  }
}

// Refused by policy (a newer revision, another model) is no failure of the
// rollout: --max-failures 1 is not tripped by two of them, and a wave
// that needs all its routers done passes with them. A refused password is.
TEST_F(FleetEngine, RefusalsByPolicyTripNoLimitAndFailNoGate) {
  m_settings.rules.nJobs = 1;
  m_settings.rules.nMaxFailures = 1;
  m_settings.rules.vecWaves = {{2, false}, {100, true}};
  Make(5);
  CStandInLauncher::End(Run("10.0.0.1"), Line("10.0.0.1", Result::Refused, 32896, ReportPhase::Console));
  CStandInLauncher::End(Run("10.0.0.2"), Line("10.0.0.2", Result::Refused, 33085, ReportPhase::Console));
  ASSERT_EQ(Started().size(), 3u) << "the next wave";
  CStandInLauncher::End(Run("10.0.0.3"), Line("10.0.0.3", Result::Failed, ERR_BAD_LOGIN, ReportPhase::Console));
  ASSERT_TRUE(m_pEngine->IsOver());
  EXPECT_EQ(Started().size(), 3u);
  const FleetOutcome& outcome = m_pEngine->Outcome();
  EXPECT_EQ(outcome.stop, RolloutStop::FAILURE_LIMIT);
  EXPECT_EQ(outcome.vecStoppedBy, (std::vector<size_t>{2}));
  EXPECT_EQ(outcome.Count(ResultClass::Refused), 2);
  EXPECT_EQ(LineOf("10.0.0.5").stop, StopCause::FailureLimit);
  EXPECT_FALSE(outcome.AllDone());
}

// behind=: the routers behind a router start first, and it waits until
// every one of them has ended (a retry still to come included).
TEST_F(FleetEngine, ARouterWaitsForTheRoutersBehindIt) {
  m_settings.rules.nJobs = 4;
  m_settings.rules.tRetryUntil = m_clock.WallNow() + 1h;
  m_settings.rules.retryDelay = 5s;
  m_vecJobs = Jobs(3);
  std::vector<FleetJob> vecJobs = Jobs(3);
  vecJobs[1].strBehind = "10.0.0.1";
  vecJobs[2].strBehind = "10.0.0.1";
  m_vecJobs = vecJobs;
  m_pKind = std::make_unique<CUpgradeFleet>(m_settings.run);
  m_pRecorder = std::make_unique<CRecorder>(m_vecJobs);
  m_pEngine = std::make_unique<CFleetEngine>(m_vecJobs, m_settings,
                                             FleetParts{*m_pKind, m_launcher, *m_pRecorder, m_sink, m_words, m_clock});
  m_pEngine->Start();
  EXPECT_EQ(Started(), (std::vector<std::string>{"10.0.0.2", "10.0.0.3"}));
  Ok("10.0.0.2");
  CStandInLauncher::End(Run("10.0.0.3"), Unreachable("10.0.0.3"));
  EXPECT_EQ(m_pRecorder->Count("waiting 10.0.0.3 try 2/0 in 5000 ms"), 1) << "tried until a time: no count";
  EXPECT_EQ(Started().size(), 2u) << "the front before its last leaf";
  Advance(5s);
  EXPECT_EQ(Started(), (std::vector<std::string>{"10.0.0.2", "10.0.0.3", "10.0.0.3"}));
  Ok("10.0.0.3");
  EXPECT_EQ(Started().back(), "10.0.0.1");
  Ok("10.0.0.1");
  EXPECT_TRUE(m_pEngine->IsOver());
  EXPECT_TRUE(m_pEngine->Outcome().AllDone());
}

// The fan hands every event of the observer's to each observer behind it, in
// the order they were added: a front end that shows the rollout in several
// ways misses none of them.
TEST(ObserverFan, EveryEventReachesEveryObserver) {
  struct CRecorder final : IFleetObserver {
    std::vector<std::string> vecSeen;
    void RouterStarted(size_t, int) override { vecSeen.push_back("started"); }
    void RouterProgressed(size_t, const RouterProgress&) override { vecSeen.push_back("progressed"); }
    void RouterWaiting(size_t, const RouterEnd&, int, int, std::chrono::milliseconds) override {
      vecSeen.push_back("waiting");
    }
    void CleanupStarted(size_t, const RouterEnd&) override { vecSeen.push_back("cleanup"); }
    void RouterEnded(size_t, const RouterEnd&) override { vecSeen.push_back("ended"); }
    void RolloutStopped(const RolloutStopInfo&) override { vecSeen.push_back("stopped"); }
    void FlashingAtStop(const std::vector<size_t>&) override { vecSeen.push_back("flashing"); }
    void ReportSinkFailed(const std::string&) override { vecSeen.push_back("sink"); }
    void WavesPlanned(const std::vector<int>&, int) override { vecSeen.push_back("waves"); }
    void WaveStarted(int, int) override { vecSeen.push_back("wave"); }
    void RolloutWaiting(const RolloutWait&) override { vecSeen.push_back("rollout-waiting"); }
    void SoakCheckStarted(size_t) override { vecSeen.push_back("soak-started"); }
    void SoakChecked(size_t, const SoakCheckEnd&) override { vecSeen.push_back("soak-checked"); }
    void FleetFinished(const FleetOutcome&) override { vecSeen.push_back("finished"); }
  };
  CRecorder first, second;
  CObserverFan fan;
  fan.Add(first);
  fan.Add(second);
  IFleetObserver& observer = fan;
  const RouterEnd end;
  observer.RouterStarted(0, 1);
  observer.RouterProgressed(0, RouterProgress{});
  observer.RouterWaiting(0, end, 2, 3, std::chrono::milliseconds(100));
  observer.CleanupStarted(0, end);
  observer.RouterEnded(0, end);
  observer.RolloutStopped(RolloutStopInfo{});
  observer.FlashingAtStop({0});
  observer.ReportSinkFailed("full");
  observer.WavesPlanned({1, 2}, 2);
  observer.WaveStarted(1, 2);
  observer.RolloutWaiting(RolloutWait{});
  observer.SoakCheckStarted(0);
  observer.SoakChecked(0, SoakCheckEnd{});
  observer.FleetFinished(FleetOutcome{});
  const std::vector<std::string> vecAll = {"started", "progressed", "waiting", "cleanup", "ended", "stopped",
                                           "flashing", "sink", "waves", "wave", "rollout-waiting", "soak-started",
                                           "soak-checked", "finished"};
  EXPECT_EQ(first.vecSeen, vecAll);
  EXPECT_EQ(second.vecSeen, vecAll);
}

}  // namespace
