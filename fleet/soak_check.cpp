/*
 * Turns a check's report into pass or fail; an unreadable report, another kind or no plan leaves
 * it failed, without a line.
 */
#include "fleet/soak_check.h"

namespace fleet {

SoakCheckEnd ReadSoakCheck(const std::string& strReport) {
  SoakCheckEnd end;
  ReportLine line;
  ReadFault fault{};
  if (!ReadReportLine(strReport, line, fault) || line.kind != LineKind::Check || !line.plan) return end;
  end.bPassed = *line.plan == Plan::Skip;
  end.line = std::move(line);
  return end;
}

}  // namespace fleet
