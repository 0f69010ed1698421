// The check of a router after its wave's soak (--soak): a login that reads
// the revision and changes nothing (a check's child without revision
// options). The router passes when it answered and runs the built-in
// revision: its check planned "skip". Its line goes into the report as a
// check's line; the router's own line keeps its upgrade's result.
#pragma once

#include <optional>
#include <string>

#include "fleet/report_line.h"

namespace fleet {

struct SoakCheckEnd {
  std::optional<ReportLine> line;  // the check's line, when it planned
  bool bPassed = false;
};

// From the check's report ("" or no check's line: it did not pass).
SoakCheckEnd ReadSoakCheck(const std::string& strReport);

}  // namespace fleet
