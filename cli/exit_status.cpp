#include "cli/exit_status.h"

namespace cli {

int ExitStatusOf(const fleet::FleetOutcome& outcome) {
  if (outcome.nStopSignal != 0) return ExitForSignal(outcome.nStopSignal);
  return outcome.AllDone() && !outcome.bReportFailed ? EXIT_OK : EXIT_FAILED;
}

}  // namespace cli
