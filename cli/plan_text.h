// What a person reads of a router check's findings (its report line,
// fleet/report_line.h): the plan, the revision, the TFTP host and the
// console's answer time.
#pragma once

#include <string>

#include "fleet/report_line.h"

namespace cli {

// "plan: upgrade, revision 3.01.07, TFTP host none, console 2 ms"; a refusal
// or an unreachable router with its error line (strErrorLine, "error ...
// (0x...): ...") at the end.
std::string PlanText(const fleet::ReportLine& check, const std::string& strErrorLine);

}  // namespace cli
