/*
 * Supplies what a fleet run needs to know about checks: the command line of each child, the
 * meaning of its report line and the closing tally. ReadReport alone adds to the tally, so Summary
 * covers just the reports read before it is called.
 */
#include "cli/check_fleet.h"

#include "cli/cli_language.h"
#include "cli/error_line.h"
#include "cli/fleet_protocol.h"
#include "cli/fleet_texts.h"
#include "cli/plan_text.h"

namespace cli {

std::vector<std::string> CCheckFleet::ChildArguments(const std::string& strProgram, const FleetJob& job) const {
  std::vector<std::string> vecArgs = {strProgram, "check", job.strAddress};
  if (job.bSeparateAdmin) vecArgs.push_back("--separate-admin");
  // The revision options as an upgrade's child gets them; nothing to verify.
  for (std::string& strOption : RevisionChildOptions(m_bForce, m_bAllowDowngrade, 0, false))
    vecArgs.push_back(std::move(strOption));
  // Zero or a negative value passes no option.
  if (m_nConnectTimeoutSeconds > 0)
    for (std::string& strOption : ConnectChildOptions(m_nConnectTimeoutSeconds)) vecArgs.push_back(std::move(strOption));
  vecArgs.push_back(CHILD_OPTION);
  return vecArgs;
}

// Returns false for a line that cannot be read, has another result or lacks a plan; phase,
// strResult and the tally then stay untouched. An interrupted check returns true but is not
// counted.
bool CCheckFleet::ReadReport(const std::string& strReport, RouterPhase& phase, std::string& strResult) {
  fleet::ReportLine check;
  fleet::ReadFault fault{};
  if (!fleet::ReadReportLine(strReport, check, fault)) return false;
  if (check.result == fleet::Result::Interrupted) {
    phase = RouterPhase::INTERRUPTED;
    strResult = TEXT_RESULT_INTERRUPTED;
    return true;
  }
  if ((check.result != fleet::Result::Ok && check.result != fleet::Result::Failed) || !check.plan) return false;
  const std::string strErrorLine = check.nCode != 0 ? FormatErrorLine(check.nCode, check.strMessage) : std::string();
  // Safe to dereference because a missing plan returned above. A plan's first report starts from
  // 0, and reading the same report twice would count it twice.
  ++m_counts[*check.plan];
  // Every plan is the check's success: the router could be planned.
  phase = RouterPhase::OK;
  strResult = PlanText(check, strErrorLine);
  return true;
}

fleet::ReportLine CCheckFleet::ReportWithoutChild(const fleet::ReportLine& report) const {
  fleet::ReportLine check = report;
  check.kind = fleet::LineKind::Check;
  return check;
}

// Uses find because operator[] would insert an entry, which a const method cannot do; a plan not
// met yet gives 0.
int CCheckFleet::Count(fleet::Plan plan) const {
  auto it = m_counts.find(plan);
  return it == m_counts.end() ? 0 : it->second;
}

std::string CCheckFleet::Summary() const {
  // All four plans are shown, zeros included: three upgrades and one refusal give "upgrade 3  skip
  // 0  refuse 1  unreachable 0".
  std::string s = Tr("計画: 更新 ", "plans: upgrade ") + std::to_string(Count(fleet::Plan::Upgrade)) +
                  Tr("  スキップ ", "  skip ") + std::to_string(Count(fleet::Plan::Skip)) + Tr("  拒否 ", "  refuse ") +
                  std::to_string(Count(fleet::Plan::Refuse)) + Tr("  応答なし ", "  unreachable ") +
                  std::to_string(Count(fleet::Plan::Unreachable));
  return s;
}

}  // namespace cli
