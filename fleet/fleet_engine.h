// The fleet engine: one rollout of many routers, for whoever drives it.
// The host loop owns the waiting, as with libuv or curl's multi interface:
// the engine hands out the descriptors it wants watched and its next
// deadline, is told when they are ready and when time has passed, and is
// told of a stop (the first stops the rollout gracefully, the second ends
// every run at once). It takes no signal, never blocks and starts no
// thread. It says when it is over and what the rollout came to.
//
// Each router ends once, with one report line given to the sink: a try
// ends, and the router either waits for its next try or ends. A run that
// died without its line gets a clean-up alone first when the kind asks for
// one. After a wave's soak each of its routers that ended well is checked
// again, and that check's line goes to the sink too. A line the sink cannot
// take stops the starting, as a stop does.
#pragma once

#include <poll.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fleet/fleet_clock.h"
#include "fleet/fleet_kind.h"
#include "fleet/fleet_observer.h"
#include "fleet/fleet_outcome.h"
#include "fleet/fleet_settings.h"
#include "fleet/fleet_words.h"
#include "fleet/report_sink.h"
#include "fleet/rollout_plan.h"
#include "fleet/run_launcher.h"

namespace fleet {

// What the engine works with; each must outlive it.
struct FleetParts {
  IFleetKind& kind;
  IRunLauncher& launcher;
  IFleetObserver& observer;
  IReportSink& sink;
  const IFleetWords& words;
  const IFleetClock& clock;
};

class CFleetEngine {
 public:
  using TimePoint = IFleetClock::TimePoint;

  CFleetEngine(std::vector<FleetJob> vecJobs, const FleetSettings& settings, const FleetParts& parts);
  ~CFleetEngine();
  CFleetEngine(const CFleetEngine&) = delete;
  CFleetEngine& operator=(const CFleetEngine&) = delete;

  // Starts the first routers.
  void Start();
  // Appends the descriptors to watch (with the events to watch for).
  void Descriptors(std::vector<pollfd>& vecFds) const;
  // When the engine must be told of the time without any descriptor ready.
  std::optional<TimePoint> NextDeadline() const;
  // A descriptor it handed out is ready.
  void OnReady(int nFd, short nEvents);
  // Time has passed (any time: a deadline, or the host's own).
  void OnTime();
  // A stop from outside, with its signal (for the outcome; 0: none).
  void Stop(int nSignal);

  bool IsOver() const { return m_bFinished; }
  const FleetOutcome& Outcome() const { return m_outcome; }
  const std::vector<FleetJob>& Jobs() const { return m_vecJobs; }

 private:
  struct Router;
  class CRunListener;
  class CCall;

  // Runs of a router
  void StartTry(size_t nRouter);
  bool StartCleanup(size_t nRouter, const RouterEnd& deadRun);
  void StartSoakCheck(size_t nRouter);
  void EndSoakCheck(size_t nRouter, SoakCheckEnd end);
  void OnRunEvent(size_t nRouter, const ChildEvent& event);
  void OnRunAlive(size_t nRouter);
  void OnRunExit(size_t nRouter, const RunExit& exit);
  void Retire(Router& r);
  // Lines without a run's
  RouterEnd DeadRunEnd(size_t nRouter, const RunExit& exit) const;
  RouterEnd AfterCleanupEnd(size_t nRouter);
  RouterEnd EngineEnd(size_t nRouter, ReportLine line, EndCause cause) const;
  // The one end path
  void EndTry(size_t nRouter, RouterEnd end);
  void EndRouter(size_t nRouter, RouterEnd end);
  void SetLineOfFleet(size_t nRouter, ReportLine& line) const;
  void LineLost(size_t nRouter, const std::string& strWhy);
  // The rollout
  void Pump();
  void TellStop();
  void TellRollout();
  void KillHungRuns();
  // When a run that has told nothing since is killed; none for a router
  // without a run, or one already being killed.
  std::optional<TimePoint> SilentAt(const Router& r) const;
  // How long the router's try has taken so far.
  std::chrono::milliseconds TookSoFar(const Router& r) const;
  void Finish();

  std::vector<FleetJob> m_vecJobs;
  const FleetSettings& m_settings;
  FleetParts m_parts;
  CRolloutPlan m_plan;
  std::vector<std::unique_ptr<Router>> m_vecRouters;
  // Runs that ended, kept until no call of theirs is on the stack.
  std::vector<std::unique_ptr<IRun>> m_vecRetired;
  FleetOutcome m_outcome;
  int m_nStops = 0;
  int m_nDepth = 0;
  bool m_bStarted = false;
  bool m_bStopTold = false;
  bool m_bWindowTold = false;
  int m_nWaveTold = 0;  // the waves and soaks the observer was told of
  int m_nSoakTold = 0;
  bool m_bFinished = false;
};

}  // namespace fleet
