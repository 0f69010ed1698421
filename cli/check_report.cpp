/*
 * Renders the outcome of one router check twice from the same findings: as a JSON object for
 * machines and as a translated sentence for people. The JSON keeps the plan's raw word, while the
 * sentence puts it through PlanName.
 */
#include "cli/check_report.h"

#include <cstdio>

#include "cli/cli_language.h"

namespace cli {

namespace {

std::string PlanName(const std::string& strPlan) {
  if (strPlan == PLAN_UPGRADE) return Tr("更新", "upgrade");
  if (strPlan == PLAN_SKIP) return Tr("スキップ", "skip");
  if (strPlan == PLAN_REFUSE) return Tr("拒否", "refuse");
  if (strPlan == PLAN_UNREACHABLE) return Tr("応答なし", "unreachable");
  return Tr("計画なし", "no plan");
}

}  // namespace

std::string CheckReportJson(const RunReport& r, const CheckFindings& f) {
  char szSeconds[32];
  // Three decimals at all times, so 1.5 is written 1.500, as a bare number without quotes.
  std::snprintf(szSeconds, sizeof szSeconds, "%.3f", r.dSeconds);
  return "{\"address\":" + JsonQuote(r.strAddress) + ",\"result\":" + JsonQuote(r.strResult) +
         ",\"code\":" + std::to_string(r.nCode) + ",\"message\":" + JsonQuote(r.strMessage) +
         ",\"started\":" + JsonQuote(IsoUtc(r.tStarted)) + ",\"ended\":" + JsonQuote(IsoUtc(r.tEnded)) +
         ",\"seconds\":" + szSeconds + ",\"plan\":" + (f.strPlan.empty() ? "null" : JsonQuote(f.strPlan)) +
         ",\"revision\":" + (f.revision ? JsonQuote(*f.revision) : "null") +
         ",\"tftp_host\":" + TftpHostJson(f.tftpHost) +
         ",\"rtt_ms\":" + (f.rttMs ? std::to_string(*f.rttMs) : "null") +
         ",\"format\":" + std::to_string(REPORT_FORMAT) + "}";
}

std::string PlanText(const CheckFindings& f, const std::string& strErrorLine) {
  // The error line last: a table that cuts the line cuts it only.
  std::string s = Tr("計画: ", "plan: ") + PlanName(f.strPlan);
  // An unreachable router or an empty plan drops the details, even if some are set.
  if (f.strPlan != PLAN_UNREACHABLE && !f.strPlan.empty()) {
    // A missing revision is still mentioned as unknown; a missing TFTP host or console time adds
    // nothing.
    s += Tr("、版 ", ", revision ") + (f.revision ? *f.revision : std::string(Tr("不明", "unknown")));
    // Only the mode "address" prints the stored address; another mode prints its own word.
    if (f.tftpHost)
      s += Tr("、TFTP ホスト ", ", TFTP host ") +
           (f.tftpHost->strMode == "address" ? f.tftpHost->strAddress : f.tftpHost->strMode);
    if (f.rttMs) s += Tr("、コンソール応答 ", ", console ") + std::to_string(*f.rttMs) + " ms";
  }
  if (!strErrorLine.empty()) s += Tr("、", ", ") + strErrorLine;
  return s;
}

}  // namespace cli
