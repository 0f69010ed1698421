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

StopCause StopCauseOf(RolloutStop why) {
  switch (why) {
    case RolloutStop::CANARY: return StopCause::Canary;
    case RolloutStop::WAVE_GATE: return StopCause::WaveGate;
    case RolloutStop::FAILURE_LIMIT: return StopCause::FailureLimit;
    case RolloutStop::TIME: return StopCause::Window;
    case RolloutStop::REPORT_LOST: return StopCause::ReportLost;
    case RolloutStop::INTERRUPT:
    case RolloutStop::NONE: break;
  }
  return StopCause::Interrupt;
}

}  // namespace fleet
