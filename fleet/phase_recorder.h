// The phases of one run as they come and go, for its report line: whoever
// watches the run (the single run's front end, a fleet reading its child's
// phase lines) says which phase the run is in whenever that may have
// changed, with the time; each phase gets the time it began and ended.
#pragma once

#include <optional>
#include <vector>

#include "fleet/report_line.h"

namespace fleet {

class CPhaseRecorder {
 public:
  // The run is in phase now (nullopt: in none, e.g. over). A phase told
  // again goes on; a phase the run comes back to keeps its first beginning
  // and ends again later (a line holds each phase once).
  void Observe(std::optional<TimedPhase> phase, WallTime tNow);
  // The phase the run is in, as last told.
  std::optional<TimedPhase> Current() const { return m_current; }
  // Every phase so far, in the order they began; one still going on ends
  // at tNow.
  std::vector<PhaseSpan> Spans(WallTime tNow) const;

 private:
  std::vector<PhaseSpan> m_vecSpans;
  std::optional<TimedPhase> m_current;
};

}  // namespace fleet
