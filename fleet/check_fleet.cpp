#include "fleet/check_fleet.h"

namespace fleet {

std::vector<std::string> CCheckFleet::ChildArguments(const std::string& strProgram, const RunRequest& request) const {
  // The revision options as an upgrade's child gets them; nothing to verify.
  std::vector<std::string> vecOptions = RevisionChildOptions(m_options.bForce, m_options.bAllowDowngrade, 0, false);
  if (m_options.nConnectTimeoutSeconds > 0)
    for (std::string& strOption : ConnectChildOptions(m_options.nConnectTimeoutSeconds))
      vecOptions.push_back(std::move(strOption));
  return CheckChildArguments(strProgram, request.job.strAddress, request.job.bSeparateAdmin, vecOptions);
}

std::optional<RouterEnd> CCheckFleet::ReadReport(const std::string& strReport) {
  ReportLine check;
  ReadFault fault{};
  if (!ReadReportLine(strReport, check, fault)) return std::nullopt;
  RouterEnd end;
  end.line = check;
  if (check.result == Result::Interrupted) {
    end.resultClass = ResultClass::Interrupted;
    return end;
  }
  if ((check.result != Result::Ok && check.result != Result::Failed) || !check.plan) return std::nullopt;
  ++m_counts[*check.plan];
  end.resultClass = ResultClass::Done;
  end.forPlan = RouterOutcome::GOOD;
  return end;
}

ReportLine CCheckFleet::LineWithoutRun(const ReportLine& line) const {
  ReportLine check = line;
  check.kind = LineKind::Check;
  check.vecPhases.clear();  // a check's line times no phases
  return check;
}

int CCheckFleet::Count(Plan plan) const {
  auto it = m_counts.find(plan);
  return it == m_counts.end() ? 0 : it->second;
}

}  // namespace fleet
