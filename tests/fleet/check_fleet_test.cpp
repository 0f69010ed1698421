// The check fleet's own parts: the check's report line, the child's command
// line, what the parent reads of a child's line, and the summary per plan.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/check_fleet.h"
#include "cli/cli_language.h"
#include "fleet/report_line.h"

using namespace cli;

namespace {

// Builds a check's line with no plan, revision, TFTP host or round trip, so each test adds only
// what its case needs. Left as it is, it stands for a check that never reached a plan.
fleet::ReportLine Base(fleet::Result result, int nCode, const std::string& strMessage) {
  fleet::ReportLine r;
  r.kind = fleet::LineKind::Check;
  r.strAddress = "127.0.1.4";
  r.result = result;
  r.nCode = nCode;
  r.strMessage = strMessage;
  // Fixed times, 250 ms apart, keep the written line the same on every run.
  fleet::SetTimes(r, std::chrono::system_clock::time_point(std::chrono::milliseconds(1'765'000'000'000)),
                 std::chrono::system_clock::time_point(std::chrono::milliseconds(1'765'000'000'250)));
  return r;
}

TEST(CheckFleet, TheChildIsACheckWithThePasswordsOnItsStandardInput) {
  FleetJob job;
  job.strAddress = "127.0.1.2";
  job.strLogin = "secret";
  job.bSeparateAdmin = true;
  // The whole vector is compared, so the login set above would fail the test if it turned up among
  // the arguments.
  EXPECT_EQ(CCheckFleet(false, false).ChildArguments("/bin/zb", job),
            (std::vector<std::string>{"/bin/zb", "check", "127.0.1.2", "--separate-admin", "--child"}));
  job.bSeparateAdmin = false;
  EXPECT_EQ(CCheckFleet(true, true).ChildArguments("/bin/zb", job),
            (std::vector<std::string>{"/bin/zb", "check", "127.0.1.2", "--force", "--allow-downgrade", "--child"}));
  // Only a fleet given a timeout passes one on; the two commands above have no such option.
  EXPECT_EQ(CCheckFleet(false, false, 7).ChildArguments("/bin/zb", job),
            (std::vector<std::string>{"/bin/zb", "check", "127.0.1.2", "--connect-timeout=7", "--child"}));
}

TEST(CheckFleet, EachPlanIsReadShownAndCounted) {
  using fleet::Plan;
  using fleet::Result;
  // The expected texts below are English, so the language is set before anything is shown.
  SetCliLanguage(UiLanguage::ENGLISH);
  CCheckFleet fleet(false, false);
  struct Case {
    Plan plan;
    Result result;
    int nCode;
    std::string strShown;  // the result column
  };
  // Upgrade stands twice so that its count, 2, differs from the others. Every row carries the
  // message "why", but it shows only beside a nonzero code: 32896 gives "error 32896 (0x8080):
  // why".
  const std::vector<Case> cases = {
      {Plan::Upgrade, Result::Ok, 0, "plan: upgrade, revision 3.01.07, TFTP host 192.168.0.7, console 4 ms"},
      {Plan::Upgrade, Result::Ok, 0, "plan: upgrade, revision 3.01.07, TFTP host 192.168.0.7, console 4 ms"},
      {Plan::Skip, Result::Ok, 0, "plan: skip, revision 3.01.07, TFTP host 192.168.0.7, console 4 ms"},
      {Plan::Refuse, Result::Ok, 32896, "plan: refuse, revision 3.01.07, TFTP host 192.168.0.7, console 4 ms, error 32896 (0x8080): why"},
      {Plan::Unreachable, Result::Failed, 33073, "plan: unreachable, error 33073 (0x8131): why"},
  };
  for (const Case& c : cases) {
    fleet::ReportLine check = Base(c.result, c.nCode, "why");
    check.plan = c.plan;
    // An unreachable router told nothing about itself, so its column holds just the plan and the
    // error.
    if (c.plan != Plan::Unreachable) {
      check.revision = "3.01.07";
      check.tftpHost = fleet::TftpHostSetting{"address", "192.168.0.7"};
      check.rttMs = 4;
    }
    // Starts as RUNNING for each case, so an OK afterwards can only come from ReadReport.
    RouterPhase phase = RouterPhase::RUNNING;
    std::string strShown;
    ASSERT_TRUE(fleet.ReadReport(fleet::WriteReportLine(check), phase, strShown)) << fleet::PlanName(c.plan);
    // Every plan is the check's success: the router could be planned.
    EXPECT_EQ(phase, RouterPhase::OK) << fleet::PlanName(c.plan);
    EXPECT_EQ(strShown, c.strShown);
  }
  // An interrupted check has no plan and counts for none.
  RouterPhase phase = RouterPhase::RUNNING;
  std::string strShown;
  ASSERT_TRUE(fleet.ReadReport(fleet::WriteReportLine(Base(Result::Interrupted, 0, "Interrupted")), phase, strShown));
  EXPECT_EQ(phase, RouterPhase::INTERRUPTED);
  // An upgrade's line, a line without a plan, and no line at all are no check's report.
  for (const std::string& strLine :
       {std::string("{\"address\":\"127.0.1.4\",\"result\":\"ok\",\"code\":0}"),
        fleet::WriteReportLine(Base(Result::Failed, 33073, "x")), std::string()}) {
    // The second line is a check's by kind and failed with the unreachable case's code, yet
    // without a plan it is refused.
    EXPECT_FALSE(fleet.ReadReport(strLine, phase, strShown)) << strLine;
  }
  // One fleet object read all the lines above, so these counts also prove that the interrupted and
  // the refused lines added nothing.
  EXPECT_EQ(fleet.Summary(), "plans: upgrade 2  skip 1  refuse 1  unreachable 1");
  SetCliLanguage(UiLanguage::JAPANESE);
  // The words are chosen when Summary is called: the same counts come out in the new language with
  // no line read again.
  EXPECT_EQ(fleet.Summary(), "計画: 更新 2  スキップ 1  拒否 1  応答なし 1");
}

}  // namespace
