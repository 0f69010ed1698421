// The live outputs on their own: routers' ends told as the engine tells
// them, on a clock the test moves, the outputs written to a scratch folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fleet/live_outputs.h"
#include "fleet/router_end.h"
#include "tests/fleet/stand_in_launcher.h"

using namespace fleet;
using namespace std::chrono_literals;
using fleet_test::CTestClock;

namespace {

// A folder of the test's own, gone with it.
class CScratch {
 public:
  CScratch() {
    std::string strTemplate = (std::filesystem::temp_directory_path() / "live-outputs-XXXXXX").string();
    m_strPath = ::mkdtemp(strTemplate.data()) != nullptr ? strTemplate : "";
  }
  ~CScratch() { std::filesystem::remove_all(m_strPath); }
  std::string File(const std::string& strName) const { return m_strPath + "/" + strName; }

 private:
  std::string m_strPath;
};

std::string Read(const std::string& strPath) {
  std::ifstream in(strPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Plain words; the page says how far the rollout is while it goes, and
// when it was made. The failures to write are kept.
class CWords final : public ILiveOutputsWords, public IRolloutNotices {
 public:
  HtmlWords PageWords(const RolloutSummary&, const CReportHistory& history, WallTime tNow,
                      const std::optional<LiveProgress>& progress) const override {
    HtmlWords w;
    w.strLang = "en";
    w.strTitle = "Rollout";
    w.vecLead.push_back(std::to_string(history.LineCount()) + " lines");
    if (progress) w.vecLead.push_back("live " + std::to_string(progress->nEnded) + "/" + std::to_string(progress->nRouters));
    w.strFooter = "made " + IsoUtc(tNow);
    w.resultMeaning = [](Result result) { return std::string(ResultName(result)); };
    w.planMeaning = [](Plan plan) { return std::string(PlanName(plan)); };
    w.className = [](ResultClass) { return std::string("c"); };
    w.phaseName = [](TimedPhase phase) { return std::string(TimedPhaseName(phase)); };
    w.stopName = [](StopCause cause) { return std::string(StopCauseName(cause)); };
    w.trustName = [](Trust trust) { return std::string(TrustName(trust)); };
    w.formatTime = [](WallTime t) { return IsoUtc(t); };
    w.formatClock = [](WallTime t) { return IsoUtc(t).substr(11, 8); };
    return w;
  }
  void OutputFailed(const ReportOutput& output, const OutputFailure& failure) override {
    vecFailed.push_back(output.strPath + ": " + std::to_string(static_cast<int>(failure.failure)));
  }
  void HookFailed(const HookFailure&) override {}
  std::vector<std::string> vecFailed;
};

class LiveOutputs : public ::testing::Test {
 protected:
  std::vector<ReportOutput> Outputs(const std::vector<std::pair<OutputKind, std::string>>& vecAsked) {
    std::vector<ReportOutput> vec;
    for (const auto& [kind, strName] : vecAsked) vec.push_back({kind, m_dir.File(strName), std::nullopt});
    return vec;
  }
  RouterEnd End(int nRouter, Result result = Result::Ok) {
    ReportLine line;
    line.strAddress = "10.0.0." + std::to_string(nRouter);
    line.result = result;
    line.phase = ReportPhase::Done;
    line.tftpHostAfter = HostAfter::ThisPc;
    line.revisionBefore = "3.01.07";
    SetTimes(line, m_clock.WallNow() - 30s, m_clock.WallNow());
    line.vecPhases = {{TimedPhase::Console, line.tStarted, line.tStarted + 2s},
                      {TimedPhase::Transfer, line.tStarted + 2s, line.tEnded}};
    line.site = nRouter % 2 == 0 ? std::optional<std::string>("tokyo") : std::nullopt;
    m_strReport += WriteReportLine(line) + "\n";
    return EndOfLine(line, EndCause::Report);
  }
  std::string Metric(const std::string& strName) {
    const std::string strMetrics = Read(m_dir.File("m.prom"));
    const std::size_t n = strMetrics.find("\n" + strName + " ");
    if (n == std::string::npos) return "";
    return strMetrics.substr(n + strName.size() + 2, strMetrics.find('\n', n + 1) - n - strName.size() - 2);
  }

  CScratch m_dir;
  CTestClock m_clock;
  CWords m_words;
  std::string m_strReport;  // the lines as the report file holds them
};

// The first write at once; then at most one a gap, however many routers end
// in it; the final one at the end without waiting; nothing after it.
TEST_F(LiveOutputs, RewritesAtMostOnceAGapAndOnceMoreAtTheEnd) {
  CLiveOutputs live(Outputs({{OutputKind::Html, "r.html"}, {OutputKind::Metrics, "m.prom"}}), CReportHistory(), {},
                    50, m_words, m_words, m_clock);
  const auto t0 = m_clock.Now();
  EXPECT_EQ(live.NextDeadline(), t0);
  live.OnTime();
  EXPECT_EQ(live.Rewrites(), 1);
  EXPECT_EQ(Metric("zb_firmcast_routers"), "0");
  EXPECT_NE(Read(m_dir.File("r.html")).find("live 0/50"), std::string::npos);
  EXPECT_EQ(live.NextDeadline(), std::nullopt) << "a deadline with nothing to write";

  m_clock.Advance(100ms);
  for (int n = 1; n <= 20; ++n) live.RouterEnded(n - 1, End(n));
  EXPECT_EQ(live.NextDeadline(), t0 + CLiveOutputs::REWRITE_GAP);
  m_clock.Advance(899ms);
  live.OnTime();
  EXPECT_EQ(live.Rewrites(), 1) << "rewritten before the gap was over";
  m_clock.Advance(1ms);
  live.OnTime();
  EXPECT_EQ(live.Rewrites(), 2);
  EXPECT_EQ(Metric("zb_firmcast_routers"), "20");
  EXPECT_NE(Read(m_dir.File("r.html")).find("live 20/50"), std::string::npos);

  // The rest end together, and the rollout with them: the final write does
  // not wait for the gap.
  m_clock.Advance(10ms);
  for (int n = 21; n <= 50; ++n) live.RouterEnded(n - 1, End(n, n == 33 ? Result::Failed : Result::Ok));
  live.FleetFinished(FleetOutcome{});
  EXPECT_EQ(live.Rewrites(), 3);
  EXPECT_EQ(Metric("zb_firmcast_routers"), "50");
  EXPECT_EQ(Read(m_dir.File("r.html")).find("live "), std::string::npos) << "the final page says it is live";
  EXPECT_EQ(live.NextDeadline(), std::nullopt);
  m_clock.Advance(5s);
  live.OnTime();
  EXPECT_EQ(live.Rewrites(), 3);
  EXPECT_TRUE(m_words.vecFailed.empty());
}

// A resume's outputs start from the earlier report's lines; the final ones
// are the files the report command's writing makes of the whole report
// (the earlier lines and the ones appended), byte for byte.
TEST_F(LiveOutputs, TheFinalOutputsAreTheReportsOwnAndAResumeShowsTheWholeHistory) {
  m_strReport = R"({"address":"10.0.0.99","result":"failed","code":33074,"message":"no","started":"2026-12-15T01:00:00.000Z","ended":"2026-12-15T01:00:05.000Z","seconds":5,"tries":1,"site":"osaka","format":4,"phase":"console","tftp_host_after":"unchanged","revision_before":"3.01.07"})"
                "\n\n";
  m_strReport += R"({"address":"10.0.0.1","result":"interrupted","code":0,"message":"x","phase":"transfer","tftp_host_after":"none","started":"2026-12-15T01:00:00.000Z","ended":"2026-12-15T01:00:09.000Z","format":4})"
                 "\n";
  const std::string strSeed = m_strReport;
  auto rules = [] {
    HistoryRules r;
    r.isBuiltIn = [](std::string_view strRevision) { return strRevision == "3.02.15"; };
    return r;
  };
  CReportHistory seeded(rules());
  seeded.AddReportText(strSeed, 0);
  const std::vector<std::pair<OutputKind, std::string>> kinds = {
      {OutputKind::Html, "r.html"}, {OutputKind::Inventory, "i.csv"}, {OutputKind::Junit, "j.xml"}, {OutputKind::Metrics, "m.prom"}};
  CLiveOutputs live(Outputs(kinds), seeded, {0, 4}, 3, m_words, m_words, m_clock);
  live.OnTime();
  EXPECT_NE(Read(m_dir.File("i.csv")).find("\"10.0.0.99\""), std::string::npos) << "the earlier report is not shown";
  m_clock.Advance(2s);
  live.RouterEnded(0, End(1));
  live.RouterEnded(1, End(2, Result::Refused));
  live.RouterEnded(2, End(3, Result::Skipped));
  live.FleetFinished(FleetOutcome{});

  CReportHistory whole(rules());
  whole.AddReportText(m_strReport, 0);
  std::vector<std::pair<OutputKind, std::string>> again;
  for (const auto& [kind, strName] : kinds) again.push_back({kind, "again-" + strName});
  const WallTime tNow = m_clock.WallNow();
  ASSERT_TRUE(WriteReportOutputs(Outputs(again), whole, [&](const RolloutSummary& summary) {
                return m_words.PageWords(summary, whole, tNow, std::nullopt);
              }).empty());
  for (const auto& [kind, strName] : kinds) EXPECT_EQ(Read(m_dir.File(strName)), Read(m_dir.File("again-" + strName))) << strName;
  const std::string strInventory = Read(m_dir.File("i.csv"));
  for (const char* psz : {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.99"})
    EXPECT_NE(strInventory.find(std::string("\"") + psz + "\""), std::string::npos) << psz;
  EXPECT_EQ(Metric("zb_firmcast_routers"), "4");
}

// An output that cannot be written is told once, however often it is
// tried; the others are written all the same.
TEST_F(LiveOutputs, AnOutputThatCannotBeWrittenIsToldOnceAndTheOthersAreWritten) {
  CLiveOutputs live(Outputs({{OutputKind::Junit, "no-such-folder/j.xml"}, {OutputKind::Metrics, "m.prom"}}),
                    CReportHistory(), {}, 3, m_words, m_words, m_clock);
  live.OnTime();
  for (int n = 1; n <= 3; ++n) {
    m_clock.Advance(2s);
    live.RouterEnded(n - 1, End(n));
    live.OnTime();
  }
  live.FleetFinished(FleetOutcome{});
  EXPECT_EQ(live.Rewrites(), 5);
  ASSERT_EQ(m_words.vecFailed.size(), 1u);
  EXPECT_NE(m_words.vecFailed[0].find("no-such-folder/j.xml"), std::string::npos);
  EXPECT_EQ(Metric("zb_firmcast_routers"), "3");
}

}  // namespace
