// The exit statuses of zb-firmcast-cli, as its manual page documents them,
// and the one rule that makes them from what a run or a rollout came to.
#pragma once

#include "fleet/fleet_outcome.h"

namespace cli {

inline constexpr int EXIT_OK = 0;             // every router is done (ok, skipped, verified; a check: planned)
inline constexpr int EXIT_FAILED = 1;         // a router is not done, or the report is incomplete
inline constexpr int EXIT_USAGE = 2;          // wrong usage, a refused file, no way to ask for passwords
inline constexpr int EXIT_INTERRUPTED = 130;  // Ctrl-C (SIGINT)

// The status of a run stopped by a signal (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT): 128 + its number, as a shell reports it.
inline constexpr int ExitForSignal(int nSignal) { return 128 + nSignal; }

// For a single run and a fleet alike, upgrade and check: 128 + the signal
// when the program itself was stopped by one; else 0 only when every
// router is done and the report holds every line; else 1 (a failure, a
// refusal, a timeout, an interrupted run, a router not started, a line the
// report did not take).
inline int ExitStatusOf(const fleet::FleetOutcome& outcome) {
  if (outcome.nStopSignal != 0) return ExitForSignal(outcome.nStopSignal);
  return outcome.AllDone() && !outcome.bReportFailed ? EXIT_OK : EXIT_FAILED;
}

}  // namespace cli
