// What a person reads of a rollout in plain lines (not on a terminal): the
// engine driven by runs the test tells what to say (stand_in_launcher.h),
// shown by the command line's view, on a clock the test moves.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_language.h"
#include "cli/exit_status.h"
#include "cli/fleet_texts.h"
#include "cli/fleet_view.h"
#include "cli/plan_text.h"
#include "fleet/fleet_engine.h"
#include "fleet/check_fleet.h"
#include "fleet/upgrade_fleet.h"
#include "tests/fleet/stand_in_launcher.h"

using namespace cli;
using namespace std::chrono_literals;
using fleet::ChildEvent;
using fleet::ReportLine;
using fleet::Result;
using fleet_test::CStandInLauncher;

namespace {

class CLinesSink final : public fleet::IReportSink {
 public:
  std::string Write(const ReportLine&) override { return nTaken-- > 0 ? "" : "No space left on device"; }
  int nTaken = 1000;
};

ReportLine Line(const std::string& strAddress, Result result, int nCode = 0, const std::string& strMessage = "") {
  ReportLine line;
  line.strAddress = strAddress;
  line.result = result;
  line.nCode = nCode;
  line.strMessage = strMessage;
  line.phase = nCode == 33041 ? fleet::ReportPhase::Console : fleet::ReportPhase::Done;
  return line;
}

class FleetView : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCliLanguage(UiLanguage::JAPANESE);
    char szPath[] = "/tmp/fleet-view-XXXXXX";
    m_nFd = mkstemp(szPath);
    ASSERT_GE(m_nFd, 0);
    unlink(szPath);
  }
  void TearDown() override { close(m_nFd); }

  // The view of an upgrade (or a check) fleet: plain lines, or the live
  // table (its file is no terminal: 80 x 24).
  void Make(const std::vector<std::string>& vecAddresses, bool bQuiet = false, bool bLive = false, bool bCheck = false) {
    for (const std::string& a : vecAddresses) m_vecJobs.push_back({a, "pw", "", false, "", {}, {}});
    const FleetViewSetup setup{m_settings, m_nFd, bQuiet, bCheck ? &m_checks : nullptr};
    if (bLive) m_pView = std::make_unique<CLiveTable>(setup, m_vecJobs);
    else m_pView = std::make_unique<CPlainLines>(setup, m_vecJobs);
    fleet::IFleetKind& kind = bCheck ? static_cast<fleet::IFleetKind&>(m_checks) : m_kind;
    m_pEngine = std::make_unique<fleet::CFleetEngine>(
        m_vecJobs, m_settings, fleet::FleetParts{kind, m_launcher, *m_pView, m_sink, m_words, m_clock});
    m_pEngine->Start();
  }
  // What the output holds after the last frame of the live table.
  std::vector<std::string> BelowTheTable() const {
    std::vector<std::string> vec;
    for (const std::string& l : Shown()) {
      if (l.find("\x1b[") != std::string::npos) vec.clear();
      else vec.push_back(l);
    }
    return vec;
  }
  fleet_test::StandInRun& Run(const std::string& strAddress) { return *m_launcher.Latest(strAddress); }
  std::vector<std::string> Shown() const {
    std::string strText(static_cast<size_t>(lseek(m_nFd, 0, SEEK_END)), '\0');
    EXPECT_EQ(pread(m_nFd, strText.data(), strText.size(), 0), static_cast<ssize_t>(strText.size()));
    std::vector<std::string> vec;
    std::istringstream in(strText);
    for (std::string l; std::getline(in, l);) vec.push_back(l);
    return vec;
  }
  bool HasLine(const std::string& strLine) const {
    for (const std::string& l : Shown())
      if (l == strLine) return true;
    return false;
  }
  // The elapsed time cut off the summary.
  static std::string WithoutElapsed(const std::string& strLine) { return strLine.substr(0, strLine.find("  経過 ")); }

  fleet::FleetSettings m_settings;
  fleet::CUpgradeFleet m_kind{m_settings.run};
  fleet::CCheckFleet m_checks{m_settings.run};
  CStandInLauncher m_launcher;
  CLinesSink m_sink;
  CFleetWords m_words;
  fleet_test::CTestClock m_clock;
  std::vector<fleet::FleetJob> m_vecJobs;
  std::unique_ptr<CFleetView> m_pView;
  std::unique_ptr<fleet::CFleetEngine> m_pEngine;
  int m_nFd = -1;
};

TEST_F(FleetView, EachChangeIsALineWithItsAddressAndTheSummaryIsLast) {
  m_settings.rules.nJobs = 1;
  Make({"10.0.0.1", "10.0.0.2"});
  CStandInLauncher::Say(Run("10.0.0.1"), ChildEvent::STATUS, "ファイルを送信しています...");
  for (int p = 0; p <= 100; p += 5) CStandInLauncher::Say(Run("10.0.0.1"), ChildEvent::PERCENT, "", p);
  CStandInLauncher::Say(Run("10.0.0.1"), ChildEvent::FLASH, "", 0);
  CStandInLauncher::Say(Run("10.0.0.1"), ChildEvent::FLASH, "", 12);  // within the same 30 s
  CStandInLauncher::Say(Run("10.0.0.1"), ChildEvent::FLASH, "", 31);
  m_clock.Advance(1500ms);
  CStandInLauncher::End(Run("10.0.0.1"), Line("10.0.0.1", Result::Ok));
  CStandInLauncher::End(Run("10.0.0.2"), Line("10.0.0.2", Result::Failed, 33074, "指定されたﾛｸﾞｲﾝﾊﾟｽﾜｰﾄﾞが無効です"));
  ASSERT_TRUE(m_pEngine->IsOver());
  const std::vector<std::string> vecExpected = {
      "10.0.0.1: 開始しました",
      "10.0.0.1: ファイルを送信しています...",
      "10.0.0.1: 10%", "10.0.0.1: 20%", "10.0.0.1: 30%", "10.0.0.1: 40%", "10.0.0.1: 50%",
      "10.0.0.1: 60%", "10.0.0.1: 70%", "10.0.0.1: 80%", "10.0.0.1: 90%", "10.0.0.1: 100%",
      "10.0.0.1: 書き込み待ち 0/180 s",
      "10.0.0.1: 書き込み待ち 31/180 s",
      "10.0.0.1: 成功 (1.5 秒)",
      "10.0.0.2: 開始しました",
      "10.0.0.2: error 33074 (0x8132): 指定されたﾛｸﾞｲﾝﾊﾟｽﾜｰﾄﾞが無効です",
  };
  std::vector<std::string> vecShown = Shown();
  ASSERT_EQ(vecShown.size(), vecExpected.size() + 1);
  for (size_t i = 0; i < vecExpected.size(); ++i) EXPECT_EQ(vecShown[i], vecExpected[i]);
  EXPECT_EQ(WithoutElapsed(vecShown.back()), "全体: 成功 1  失敗 1  実行中 0  待機中 0");
}

// A verified router's last status is its run's own words; its end is not
// the same line again but the time it took, and the live table keeps the
// words as its result.
TEST_F(FleetView, AVerifiedRoutersWordsAreShownOnce) {
  m_settings.rules.nJobs = 1;
  Make({"10.0.0.1"});
  const std::string strProven = "ルータは新しい版 3.02.15 で動いています";
  CStandInLauncher::Say(Run("10.0.0.1"), ChildEvent::STATUS, strProven);
  m_clock.Advance(2500ms);
  CStandInLauncher::End(Run("10.0.0.1"), Line("10.0.0.1", Result::Verified, 0, strProven));
  ASSERT_TRUE(m_pEngine->IsOver());
  const std::vector<std::string> vecShown = Shown();
  ASSERT_EQ(vecShown.size(), 4u) << testing::PrintToString(vecShown);
  EXPECT_EQ(vecShown[1], "10.0.0.1: " + strProven);
  EXPECT_EQ(vecShown[2], "10.0.0.1: 成功 (2.5 秒)");
}

// A timed-out router and an interrupted one are failures of the rollout,
// and the summary names them apart.
TEST_F(FleetView, TheSummaryNamesTimedOutAndInterruptedApart) {
  m_settings.rules.nJobs = 3;
  Make({"10.0.0.1", "10.0.0.2", "10.0.0.3"});
  CStandInLauncher::End(Run("10.0.0.1"), Line("10.0.0.1", Result::Timeout, 0, "制限時間 (3 秒) を過ぎたので中断します"));
  CStandInLauncher::End(Run("10.0.0.2"), Line("10.0.0.2", Result::Interrupted));
  CStandInLauncher::End(Run("10.0.0.3"), Line("10.0.0.3", Result::Skipped, 0, "既に 3.02.15 です"));
  ASSERT_TRUE(m_pEngine->IsOver());
  EXPECT_TRUE(HasLine("10.0.0.1: 制限時間 (3 秒) を過ぎたので中断します"));
  EXPECT_TRUE(HasLine("10.0.0.2: 中断"));
  // A router left current says so in its own words, not as an upgrade.
  EXPECT_TRUE(HasLine("10.0.0.3: 既に 3.02.15 です"));
  EXPECT_EQ(WithoutElapsed(Shown().back()), "全体: 成功 1  失敗 0  時間切れ 1  中断 1  実行中 0  待機中 0");
  EXPECT_EQ(ExitStatusOf(m_pEngine->Outcome()), EXIT_FAILED);
}

TEST_F(FleetView, ACanaryThatFailsIsNamedAfterTheSummary) {
  m_settings.rules.nJobs = 4;
  m_settings.rules.nCanary = 2;
  Make({"10.0.0.1", "10.0.0.2", "10.0.1.1", "10.0.2.1"});
  CStandInLauncher::End(Run("10.0.0.1"), Line("10.0.0.1", Result::Ok));
  CStandInLauncher::End(Run("10.0.0.2"), Line("10.0.0.2", Result::Failed, 33074, "指定されたﾛｸﾞｲﾝﾊﾟｽﾜｰﾄﾞが無効です"));
  ASSERT_TRUE(m_pEngine->IsOver());
  std::vector<std::string> vecShown = Shown();
  ASSERT_GE(vecShown.size(), 3u);
  EXPECT_EQ(vecShown[vecShown.size() - 2], "全体: カナリアのルータがうまく終わらなかったので止めました。開始しなかったルータ 2 台");
  EXPECT_EQ(vecShown.back(), "10.0.0.2: ロールアウトを止めたルータ: error 33074 (0x8132): 指定されたﾛｸﾞｲﾝﾊﾟｽﾜｰﾄﾞが無効です");
  EXPECT_TRUE(HasLine("10.0.1.1: 未開始"));
}

// After a lost line the summary says the record is incomplete, and which
// routers have no line.
TEST_F(FleetView, AReportThatLostLinesIsNamedWithTheRoutersWithoutOne) {
  m_settings.rules.nJobs = 1;
  m_sink.nTaken = 1;
  Make({"10.0.0.1", "10.0.0.2", "10.0.0.3"});
  CStandInLauncher::End(Run("10.0.0.1"), Line("10.0.0.1", Result::Ok));
  CStandInLauncher::End(Run("10.0.0.2"), Line("10.0.0.2", Result::Ok));
  ASSERT_TRUE(m_pEngine->IsOver());
  EXPECT_EQ(m_launcher.Runs().size(), 2u);
  std::vector<std::string> vecShown = Shown();
  ASSERT_GE(vecShown.size(), 3u);
  EXPECT_EQ(WithoutElapsed(vecShown[vecShown.size() - 3]), "全体: 成功 2  失敗 0  中断 1  実行中 0  待機中 0");
  EXPECT_EQ(vecShown[vecShown.size() - 2], "全体: レポートにルータの行を書けなかったので止めました。開始しなかったルータ 1 台");
  EXPECT_EQ(vecShown.back(), "全体: レポートは不完全です。行のないルータ: 10.0.0.2, 10.0.0.3");
  EXPECT_EQ(ExitStatusOf(m_pEngine->Outcome()), EXIT_FAILED);
}

TEST_F(FleetView, ARetryAndACleanupSayWhatTheyDo) {
  m_settings.rules.nJobs = 2;
  m_settings.rules.nRetries = 2;
  m_settings.rules.retryDelay = 0ms;
  Make({"10.0.0.12", "10.0.0.8"});
  CStandInLauncher::End(Run("10.0.0.12"), Line("10.0.0.12", Result::Failed, 33041, "no console"));
  EXPECT_TRUE(HasLine("10.0.0.12: 応答なし。0 秒後に再試行 (2/3)"));
  CStandInLauncher::Say(Run("10.0.0.8"), ChildEvent::PHASE, "transfer");
  CStandInLauncher::End(Run("10.0.0.8"), std::nullopt, true, SIGABRT, "something broke");
  EXPECT_TRUE(HasLine("10.0.0.8: " + std::string(TEXT_CLEANUP_AFTER_DEATH)));
}

TEST_F(FleetView, QuietShowsOnlyTheFailuresAndTheSummary) {
  m_settings.rules.nJobs = 2;
  Make({"10.0.0.1", "10.0.0.2"}, true);
  CStandInLauncher::Say(Run("10.0.0.1"), ChildEvent::STATUS, "ファイルを送信しています...");
  CStandInLauncher::End(Run("10.0.0.1"), Line("10.0.0.1", Result::Ok));
  CStandInLauncher::End(Run("10.0.0.2"), Line("10.0.0.2", Result::Failed, 33074, "x"));
  std::vector<std::string> vecShown = Shown();
  ASSERT_EQ(vecShown.size(), 2u);
  EXPECT_EQ(vecShown[0], "10.0.0.2: error 33074 (0x8132): x");
  EXPECT_EQ(WithoutElapsed(vecShown[1]), "全体: 成功 1  失敗 1  実行中 0  待機中 0");
}

// The live table's last frame cuts long lines: below it each failure in
// full, then the routers still writing their flash ROM when the fleet was
// stopped (the warning the frames drew over), then the summary, last.
TEST_F(FleetView, BelowTheLiveTableTheFailuresTheFlashingRoutersAndTheSummary) {
  m_settings.rules.nJobs = 3;
  Make({"10.0.0.1", "10.0.0.2", "10.0.0.3"}, false, true);
  CStandInLauncher::Say(Run("10.0.0.1"), ChildEvent::PHASE, "flashing");
  CStandInLauncher::End(Run("10.0.0.2"), Line("10.0.0.2", Result::Failed, 33074, "指定されたﾛｸﾞｲﾝﾊﾟｽﾜｰﾄﾞが無効です"));
  m_pEngine->Stop(SIGINT);
  CStandInLauncher::End(Run("10.0.0.1"), Line("10.0.0.1", Result::Interrupted));
  CStandInLauncher::End(Run("10.0.0.3"), Line("10.0.0.3", Result::Interrupted));
  ASSERT_TRUE(m_pEngine->IsOver());
  const std::vector<std::string> vecBelow = BelowTheTable();
  ASSERT_EQ(vecBelow.size(), 3u) << testing::PrintToString(Shown());
  EXPECT_EQ(vecBelow[0], "10.0.0.2: error 33074 (0x8132): 指定されたﾛｸﾞｲﾝﾊﾟｽﾜｰﾄﾞが無効です");
  EXPECT_EQ(vecBelow[1], "全体: " + FlashingRoutersText({"10.0.0.1"}));
  EXPECT_EQ(WithoutElapsed(vecBelow[2]), "全体: 成功 0  失敗 1  中断 2  実行中 0  待機中 0");
}

// After a check of a fleet every router not planned upgrade is named below
// the table, with its plan and why; the planned ones are not.
TEST_F(FleetView, BelowACheckTheRoutersNotPlannedUpgrade) {
  m_settings.rules.nJobs = 3;
  Make({"10.0.0.1", "10.0.0.2", "10.0.0.3"}, false, true, true);
  auto check = [](const std::string& strAddress, fleet::Plan plan, int nCode, const std::string& strMessage) {
    ReportLine line = Line(strAddress, plan == fleet::Plan::Unreachable ? Result::Failed : Result::Ok, nCode, strMessage);
    line.kind = fleet::LineKind::Check;
    line.plan = plan;
    return line;
  };
  const ReportLine skip = check("10.0.0.1", fleet::Plan::Skip, 0, "ルータが応答しました");
  const ReportLine up = check("10.0.0.2", fleet::Plan::Upgrade, 0, "ルータが応答しました");
  const ReportLine down = check("10.0.0.3", fleet::Plan::Unreachable, 32900, "ﾙｰﾀのｺﾝｿｰﾙへの接続を拒否されました");
  CStandInLauncher::End(Run("10.0.0.1"), skip);
  CStandInLauncher::End(Run("10.0.0.2"), up);
  CStandInLauncher::End(Run("10.0.0.3"), down);
  ASSERT_TRUE(m_pEngine->IsOver());
  const std::vector<std::string> vecBelow = BelowTheTable();
  ASSERT_EQ(vecBelow.size(), 4u) << testing::PrintToString(Shown());
  EXPECT_EQ(vecBelow[0], "10.0.0.1: " + PlanText(skip, ""));
  EXPECT_EQ(vecBelow[1], "10.0.0.3: " + PlanText(down, "error 32900 (0x8084): ﾙｰﾀのｺﾝｿｰﾙへの接続を拒否されました"));
  EXPECT_EQ(WithoutElapsed(vecBelow[2]), "全体: 成功 3  失敗 0  実行中 0  待機中 0");
  EXPECT_EQ(vecBelow[3], "全体: " + PlanCountsText(1, 1, 0, 1));
  // The table of a check has no bar.
  for (const std::string& l : Shown()) EXPECT_EQ(l.find("[--"), std::string::npos) << l;
}

ReportLine SoakCheckLine(const std::string& strAddress) {
  ReportLine line = Line(strAddress, Result::Ok);
  line.kind = fleet::LineKind::Check;
  line.plan = fleet::Plan::Skip;
  line.revision = "3.02.15";
  return line;
}

// A rollout in waves that waits for its window and soaks its first wave:
// each wait is a line with its countdown, each wave's start one, each soak's
// check one per router; refusals are counted apart from failures.
TEST_F(FleetView, TheWindowTheWavesAndTheSoakEachSayWhatTheyWaitFor) {
  m_settings.rules.nJobs = 4;
  m_settings.rules.vecWaves = {{1, false}, {100, true}};
  m_settings.rules.soak = 90s;
  m_settings.rules.tStartAt = m_clock.WallNow() + 1h + 23min + 45s;
  Make({"10.0.0.1", "10.0.0.2", "10.0.0.3"});
  std::vector<std::string> vecShown = Shown();
  ASSERT_EQ(vecShown.size(), 1u);
  EXPECT_EQ(vecShown[0].rfind("全体: 開始を待っています: ", 0), 0u) << vecShown[0];
  EXPECT_NE(vecShown[0].find(" に開始 (あと 1:23:45)"), std::string::npos) << vecShown[0];
  m_clock.Advance(1h + 23min + 45s);
  m_pEngine->OnTime();
  CStandInLauncher::End(Run("10.0.0.1"), Line("10.0.0.1", Result::Ok));
  m_clock.Advance(90s);
  m_pEngine->OnTime();
  CStandInLauncher::End(Run("10.0.0.1"), SoakCheckLine("10.0.0.1"));
  CStandInLauncher::End(Run("10.0.0.2"), Line("10.0.0.2", Result::Refused, 32896, "newer"));
  CStandInLauncher::End(Run("10.0.0.3"), Line("10.0.0.3", Result::Ok));
  ASSERT_TRUE(m_pEngine->IsOver());
  vecShown = Shown();
  const std::vector<std::string> vecExpected = {
      "全体: ウェーブ 1/2 を始めます: ルータ 1 台",
      "10.0.0.1: 開始しました",
      "10.0.0.1: 成功 (0.0 秒)",
      "全体: ウェーブ 1 の様子見: あと 1:30 でそのルータをもう一度確かめます",
      "10.0.0.1: 様子見の後の確認",
      "10.0.0.1: 様子見の後の確認: 版 3.02.15",
      "全体: ウェーブ 2/2 を始めます: ルータ 2 台",
      "10.0.0.2: 開始しました",
      "10.0.0.3: 開始しました",
      "10.0.0.2: error 32896 (0x8080): newer",
      "10.0.0.3: 成功 (0.0 秒)",
  };
  ASSERT_EQ(vecShown.size(), vecExpected.size() + 2) << vecShown.back();
  for (size_t i = 0; i < vecExpected.size(); ++i) EXPECT_EQ(vecShown[i + 1], vecExpected[i]);
  EXPECT_EQ(WithoutElapsed(vecShown.back()), "全体: 成功 2  拒否 1  失敗 0  実行中 0  待機中 0");
}

}  // namespace
