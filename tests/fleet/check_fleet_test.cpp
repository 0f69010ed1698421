// The check fleet's own parts: the check's report line, the child's command
// line, what the parent reads of a child's line, and the summary per plan.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/check_fleet.h"
#include "cli/check_report.h"
#include "cli/cli_language.h"
#include "cli/fleet_report.h"
#include "cli/run_report.h"

using namespace cli;

namespace {

RunReport Base(const std::string& strResult, int nCode, const std::string& strMessage) {
  RunReport r;
  r.strAddress = "127.0.1.4";
  r.strResult = strResult;
  r.nCode = nCode;
  r.strMessage = strMessage;
  SetReportTimes(r, std::chrono::system_clock::time_point(std::chrono::milliseconds(1'765'000'000'000)),
                 std::chrono::system_clock::time_point(std::chrono::milliseconds(1'765'000'000'250)));
  return r;
}

TEST(CheckReport, TheLineCarriesThePlanAndFindingsAndNullWhereUnknown) {
  CheckFindings f;
  f.strPlan = PLAN_UPGRADE;
  f.revision = "3.01.07";
  f.tftpHost = TftpHostSetting{"address", "192.168.0.7"};
  f.rttMs = 4;
  EXPECT_EQ(CheckReportJson(Base("ok", 0, "A router answered"), f),
            "{\"address\":\"127.0.1.4\",\"result\":\"ok\",\"code\":0,\"message\":\"A router answered\","
            "\"started\":\"2025-12-06T05:46:40.000Z\",\"ended\":\"2025-12-06T05:46:40.250Z\",\"seconds\":0.250,"
            "\"plan\":\"upgrade\",\"revision\":\"3.01.07\",\"tftp_host\":{\"mode\":\"address\",\"address\":\"192.168.0.7\"},"
            "\"rtt_ms\":4,\"format\":" +
                std::to_string(REPORT_FORMAT) + "}");
  const std::string strNothing = CheckReportJson(Base("failed", 33073, "x"), CheckFindings{});
  EXPECT_NE(strNothing.find("\"plan\":null,\"revision\":null,\"tftp_host\":null,\"rtt_ms\":null,"), std::string::npos)
      << strNothing;
}

TEST(CheckFleet, TheChildIsACheckWithThePasswordsOnItsStandardInput) {
  FleetJob job;
  job.strAddress = "127.0.1.2";
  job.strLogin = "secret";
  job.bSeparateAdmin = true;
  EXPECT_EQ(CCheckFleet(false, false).ChildArguments("/bin/zb", job),
            (std::vector<std::string>{"/bin/zb", "check", "127.0.1.2", "--separate-admin", "--child"}));
  job.bSeparateAdmin = false;
  EXPECT_EQ(CCheckFleet(true, true).ChildArguments("/bin/zb", job),
            (std::vector<std::string>{"/bin/zb", "check", "127.0.1.2", "--force", "--allow-downgrade", "--child"}));
  EXPECT_EQ(CCheckFleet(false, false, 7).ChildArguments("/bin/zb", job),
            (std::vector<std::string>{"/bin/zb", "check", "127.0.1.2", "--connect-timeout=7", "--child"}));
}

TEST(CheckFleet, EachPlanIsReadShownAndCounted) {
  SetCliLanguage(UiLanguage::ENGLISH);
  CCheckFleet fleet(false, false);
  struct Case {
    std::string strPlan;
    std::string strResult;
    int nCode;
    std::string strShown;  // the result column
  };
  const std::vector<Case> cases = {
      {PLAN_UPGRADE, "ok", 0, "plan: upgrade, revision 3.01.07, TFTP host 192.168.0.7, console 4 ms"},
      {PLAN_UPGRADE, "ok", 0, "plan: upgrade, revision 3.01.07, TFTP host 192.168.0.7, console 4 ms"},
      {PLAN_SKIP, "ok", 0, "plan: skip, revision 3.01.07, TFTP host 192.168.0.7, console 4 ms"},
      {PLAN_REFUSE, "ok", 32896, "plan: refuse, revision 3.01.07, TFTP host 192.168.0.7, console 4 ms, error 32896 (0x8080): why"},
      {PLAN_UNREACHABLE, "failed", 33073, "plan: unreachable, error 33073 (0x8131): why"},
  };
  for (const Case& c : cases) {
    CheckFindings f;
    f.strPlan = c.strPlan;
    f.revision = "3.01.07";
    f.tftpHost = TftpHostSetting{"address", "192.168.0.7"};
    f.rttMs = 4;
    if (c.strPlan == PLAN_UNREACHABLE) f = CheckFindings{c.strPlan, std::nullopt, std::nullopt, std::nullopt};
    RouterPhase phase = RouterPhase::RUNNING;
    std::string strShown;
    ASSERT_TRUE(fleet.ReadReport(CheckReportJson(Base(c.strResult, c.nCode, "why"), f), phase, strShown)) << c.strPlan;
    // Every plan is the check's success: the router could be planned.
    EXPECT_EQ(phase, RouterPhase::OK) << c.strPlan;
    EXPECT_EQ(strShown, c.strShown);
  }
  // An interrupted check has no plan and counts for none.
  RouterPhase phase = RouterPhase::RUNNING;
  std::string strShown;
  ASSERT_TRUE(fleet.ReadReport(CheckReportJson(Base("interrupted", 0, "Interrupted"), {}), phase, strShown));
  EXPECT_EQ(phase, RouterPhase::INTERRUPTED);
  // An upgrade's line, a line without a plan, and no line at all are no check's report.
  for (const std::string& strLine :
       {std::string("{\"address\":\"127.0.1.4\",\"result\":\"ok\",\"code\":0}"),
        CheckReportJson(Base("failed", 33073, "x"), {}), std::string()}) {
    EXPECT_FALSE(fleet.ReadReport(strLine, phase, strShown)) << strLine;
  }
  EXPECT_EQ(fleet.Summary(), "plans: upgrade 2  skip 1  refuse 1  unreachable 1");
  SetCliLanguage(UiLanguage::JAPANESE);
  EXPECT_EQ(fleet.Summary(), "計画: 更新 2  スキップ 1  拒否 1  応答なし 1");
}

TEST(CheckFleet, AnObjectFieldIsFoundAtTheTopLevelOnly) {
  const std::string s =
      "{\"message\":\"a \\\"tftp_host\\\":{ inside\",\"inner\":{\"tftp_host\":{\"mode\":\"any\"}},"
      "\"tftp_host\":{\"mode\":\"address\",\"address\":\"1.2.3.4\"},\"x\":null}";
  EXPECT_EQ(JsonObjectField(s, "tftp_host").value_or("-"), "{\"mode\":\"address\",\"address\":\"1.2.3.4\"}");
  EXPECT_FALSE(JsonObjectField(s, "x"));
  EXPECT_FALSE(JsonObjectField(s, "missing"));
  EXPECT_FALSE(JsonObjectField("{\"tftp_host\":{\"mode\":\"any\"", "tftp_host"));
}

}  // namespace
