#include "fleet/fleet_outcome.h"

#include <numeric>

namespace fleet {

int FleetOutcome::Routers() const { return std::accumulate(counts.begin(), counts.end(), 0); }

FleetOutcome SingleRunOutcome(ResultClass resultClass, int nStopSignal) {
  FleetOutcome outcome;
  outcome.Add(resultClass);
  outcome.nStopSignal = nStopSignal;
  return outcome;
}

FleetOutcome SingleRunOutcome(const ReportLine& line, int nStopSignal) {
  return SingleRunOutcome(InfoOf(line.result).resultClass, line.result == Result::Interrupted ? nStopSignal : 0);
}

}  // namespace fleet
