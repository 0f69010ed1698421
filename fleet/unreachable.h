// A run that failed because the router's console could not be reached at
// all (refused, reset, no answer, no route) before any login: a rollout
// may try it again later (--retry).
#pragma once

#include "fleet/report_line.h"

namespace fleet {

bool IsUnreachable(const ReportLine& line);

}  // namespace fleet
