// What a rollout came to, for whoever drives it: how many routers ended in
// each class of result, how many were never started, why the rollout
// stopped starting them (and, for a wave's gate, how that wave did),
// whether its record is whole, and the signal that stopped it. The front end's exit status and summary are made from this
// alone.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "fleet/report_line.h"
#include "fleet/results.h"
#include "fleet/rollout_plan.h"

namespace fleet {

struct FleetOutcome {
  std::array<int, RESULT_CLASSES> counts{};  // indexed by ResultClass
  size_t nNotStarted = 0;                    // counted as interrupted too
  RolloutStop stop = RolloutStop::NONE;
  std::vector<size_t> vecStoppedBy;  // the routers whose failures stopped it
  // The wave whose gate stopped it (stop CANARY or WAVE_GATE).
  std::optional<WaveGateVerdict> waveGate;
  // A report line could not be written: why (the first time), and every
  // router whose line is missing, in the order they ended.
  bool bReportFailed = false;
  std::string strReportError;
  std::vector<size_t> vecWithoutLine;
  // The signal of the first stop from outside (0: none).
  int nStopSignal = 0;

  int Count(ResultClass resultClass) const { return counts[static_cast<size_t>(resultClass)]; }
  void Add(ResultClass resultClass) { ++counts[static_cast<size_t>(resultClass)]; }
  int Routers() const;
  // Every router ended done.
  bool AllDone() const { return Count(ResultClass::Done) == Routers(); }
};

// The outcome of a single router's run: its result's class and the signal
// that stopped it (0: none).
FleetOutcome SingleRunOutcome(ResultClass resultClass, int nStopSignal);
// The same from the run's line: the signal counts when the line says the
// run was interrupted (a run past its time limit, or one that ended well
// after a signal, was not stopped by it).
FleetOutcome SingleRunOutcome(const ReportLine& line, int nStopSignal);

// The stop as the lines of the routers it left out name it (INTERRUPT for
// NONE: only a stop leaves a router out).
StopCause StopCauseOf(RolloutStop why);

}  // namespace fleet
