// What the engine tells whoever shows the rollout (a live table, plain
// lines, a web page, hooks): every event, as it happens. Routers are named
// by their place in the engine's jobs. Each event does nothing unless the
// observer wants it.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "fleet/fleet_clock.h"
#include "fleet/fleet_outcome.h"
#include "fleet/router_end.h"
#include "fleet/soak_check.h"

namespace fleet {

// A running router as its run last told.
struct RouterProgress {
  std::string strStatus;   // the run's status text (UTF-8)
  int nPercent = 0;        // 0..100
  int nFlashSeconds = -1;  // seconds waited for the flash write, -1 outside it
  ReportPhase phase = ReportPhase::Console;
};

struct RolloutStopInfo {
  RolloutStop why = RolloutStop::NONE;
  std::vector<size_t> vecStoppedBy;  // the routers whose failures stopped it
  size_t nNotStarted = 0;            // the routers it leaves out
};

// The whole rollout waits: for the start window to open (--start-at), or
// for a wave's soak to end, when its routers are checked again.
struct RolloutWait {
  enum class Why { Window, Soak } why = Why::Window;
  IFleetClock::TimePoint tUntil{};     // on the engine's clock
  IFleetClock::WallTime tWallUntil{};  // the same moment on the wall clock
  IFleetClock::TimePoint tTold{};      // when the wait began, on the engine's clock
  int nWave = 0;                       // the wave that soaks
};

// An event added here is handed on by CObserverFan (observer_fan.h), whose
// test names every event.
class IFleetObserver {
 public:
  virtual ~IFleetObserver() = default;
  virtual void RouterStarted(size_t /*nRouter*/, int /*nTry*/) {}
  virtual void RouterProgressed(size_t /*nRouter*/, const RouterProgress& /*progress*/) {}
  // A try ended and the router waits to be tried again (nTries: at most
  // so many in all; 0: as many as fit before --retry-until).
  virtual void RouterWaiting(size_t /*nRouter*/, const RouterEnd& /*lastTry*/, int /*nNextTry*/, int /*nTries*/,
                             std::chrono::milliseconds /*delay*/) {}
  // Its run died without its line: a clean-up alone runs in its place.
  virtual void CleanupStarted(size_t /*nRouter*/, const RouterEnd& /*deadRun*/) {}
  // The router's end, with the line that was given to the report.
  virtual void RouterEnded(size_t /*nRouter*/, const RouterEnd& /*end*/) {}
  // Nothing more starts; told once, before the routers left out end.
  virtual void RolloutStopped(const RolloutStopInfo& /*stop*/) {}
  // At the first stop: the routers writing their flash ROM then.
  virtual void FlashingAtStop(const std::vector<size_t>& /*vecRouters*/) {}
  // The report took a line no longer (told once).
  virtual void ReportSinkFailed(const std::string& /*strWhy*/) {}
  // A rollout in waves: the wave of each router (from 1), told once first.
  virtual void WavesPlanned(const std::vector<int>& /*vecWaveOf*/, int /*nWaves*/) {}
  // The wave's routers may start (its gate before it held).
  virtual void WaveStarted(int /*nWave*/, int /*nWaves*/) {}
  virtual void RolloutWaiting(const RolloutWait& /*wait*/) {}
  // A router of a soaked wave is checked again, and what its check found.
  virtual void SoakCheckStarted(size_t /*nRouter*/) {}
  virtual void SoakChecked(size_t /*nRouter*/, const SoakCheckEnd& /*end*/) {}
  virtual void FleetFinished(const FleetOutcome& /*outcome*/) {}
};

}  // namespace fleet
