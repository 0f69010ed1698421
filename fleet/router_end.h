// How one try of a router ended, and so the router if it is not tried
// again: its report line, what that means for the rollout and the outcome,
// and whose line it is (the run's own, or one the engine made for a run
// that left none).
#pragma once

#include <chrono>

#include "fleet/report_line.h"
#include "fleet/rollout_plan.h"

namespace fleet {

enum class EndCause {
  Report,         // the run's own line
  Died,           // the run ended without one (crashed, killed, silent too long)
  Killed,         // stopped at once by the second stop
  CouldNotStart,  // its process could not be started
  NotStarted,     // the rollout stopped before its turn
};

struct RouterEnd {
  ReportLine line;
  ResultClass resultClass = ResultClass::Failed;
  RouterOutcome forPlan = RouterOutcome::FAILED;
  EndCause cause = EndCause::Report;
  std::chrono::milliseconds took{0};  // the try, on the engine's clock
};

// A line's meaning for the rollout: its result's class, and done, refused
// by policy, failed, or failed because the console could not be reached at
// all.
RouterEnd EndOfLine(const ReportLine& line, EndCause cause);

}  // namespace fleet
