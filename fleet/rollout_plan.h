// The order in which a fleet's routers start, and when the rollout stops
// starting them: the job limit, the start window (when it opens and when it
// closes), the waves and their gates (a canary is a first wave whose gate
// asks every router to end well), a router whose console could not be
// reached tried again later (--retry, --retry-until), the routers behind
// another started before it, the failure limit and the limit per site.
// Pure logic on a clock the caller gives: the fleet loop asks it which
// router to start (or check after a wave's soak) now, tells it how each run
// ended, and sleeps until NextWake(). The rules are what the front end read
// from its options, once.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fleet/wave_list.h"
#include "fleet/wave_plan.h"

namespace fleet {

// The longest wait before a retry, however often the delay was doubled.
inline constexpr std::chrono::hours MAX_RETRY_WAIT{24};
// The shortest wait between two tries of one router when retries end at a
// time (--retry-until) rather than after a number of them.
inline constexpr std::chrono::seconds MIN_TIMED_RETRY_WAIT{1};

inline constexpr int DEFAULT_JOBS = 4;
inline constexpr std::chrono::seconds DEFAULT_RETRY_DELAY{30};
inline constexpr int DEFAULT_WAVE_SUCCESS_PERCENT = 100;

struct RolloutRules {
  int nJobs = DEFAULT_JOBS;
  int nCanary = 0;   // the first N routers run alone first: the waves N, 100 %; 0: no canary
  int nRetries = 0;  // further tries of a router whose console could not be reached
  std::chrono::milliseconds retryDelay{DEFAULT_RETRY_DELAY};  // before its first retry; doubled for each further one
  int nMaxFailures = 0;         // stop starting at this many failures; 0: no limit
  int nMaxFailuresPercent = 0;  // or at this share of the fleet (1..100); 0: not given
  int nPerSite = 0;             // at most this many routers of one site at once; 0: no limit
  // No router starts at or after this moment (as the user named it, on
  // the wall clock; the plan keeps it on its own clock).
  std::optional<std::chrono::system_clock::time_point> tStopStarting;
  // No router starts before this moment (the same).
  std::optional<std::chrono::system_clock::time_point> tStartAt;
  // The waves (empty: none, or the canary's); the share of each wave's
  // routers that must end well for the next to begin; the wait after a
  // wave before its routers are checked again (0: no soak).
  std::vector<WaveStep> vecWaves;
  int nWaveSuccessPercent = DEFAULT_WAVE_SUCCESS_PERCENT;
  std::chrono::milliseconds soak{0};
  // An unreachable router is tried again until this moment (on the wall
  // clock), or for this long from the window's opening; with nRetries as
  // well, whichever ends first.
  std::optional<std::chrono::system_clock::time_point> tRetryUntil;
  std::optional<std::chrono::milliseconds> retryFor;
};

// Why the rollout stopped starting routers.
enum class RolloutStop {
  NONE,
  CANARY,
  WAVE_GATE,  // a wave's gate did not hold (its share done, or its soak)
  FAILURE_LIMIT,
  TIME,
  INTERRUPT,    // a stop from outside (Ctrl-C, a signal)
  REPORT_LOST,  // a router's report line could not be written
};

class CRolloutPlan {
 public:
  using Clock = std::chrono::steady_clock;

  // One site name per router in the file's order ("": no site; such a
  // router is held by no site's limit), and the router each sits behind
  // (network_shape.h; empty: none does). tNow and tWallNow are one moment
  // on the plan's clock and on the wall clock: the start window is put on
  // the plan's clock there, so that a change of the wall clock later does
  // not move it.
  CRolloutPlan(std::vector<std::string> vecSites, const RolloutRules& rules, Clock::time_point tNow = {},
               std::chrono::system_clock::time_point tWallNow = {},
               std::vector<std::optional<size_t>> vecFront = {});

  // The router to start now, counted as running and as one more try; none
  // when nothing may start now. Passing the end of the start window stops
  // the rollout here.
  std::optional<size_t> NextToStart(Clock::time_point tNow);
  // The router ended. True: it waits to be tried again (no report line
  // yet); false: this was its last run.
  bool Ended(size_t nRouter, RouterOutcome outcome, Clock::time_point tNow);
  // After a wave's soak: a router of it to check again now, counted as
  // running; and how its check went.
  std::optional<size_t> NextSoakCheck(Clock::time_point tNow);
  void SoakChecked(size_t nRouter, bool bPassed);
  // Ctrl-C (or another stopping signal): nothing more starts.
  void Interrupt() { StopStarting(RolloutStop::INTERRUPT); }
  // Nothing more starts, for this reason (the first reason stays).
  void StopStarting(RolloutStop why);

  // When the loop must look again without any other event: the window's
  // opening, the earliest retry, a soak's end or the window's end, if one
  // lies ahead.
  std::optional<Clock::time_point> NextWake(Clock::time_point tNow) const;
  // Once the rollout has stopped, the routers that will not run (again),
  // in the file's order, each given once: never started, or waiting to be
  // tried again (Tries() > 0).
  std::vector<size_t> TakeAbandoned();
  // Nothing runs and nothing more will start.
  bool IsOver() const;

  int Tries(size_t nRouter) const { return m_vecTries[nRouter]; }
  // The wait before the retry that follows try nTry (1, 2, ...): the
  // delay, doubled for each try after the first, at most MAX_RETRY_WAIT.
  std::chrono::milliseconds RetryDelay(int nTry) const;
  // How long the router waits for its next try from tNow (0: it does not).
  std::chrono::milliseconds RetryWait(size_t nRouter, Clock::time_point tNow) const;
  // How many tries a router gets at most (0: as many as fit before the
  // retries' end time).
  int TriesAllowed() const;
  int Running() const { return m_nRunning; }
  bool IsWaitingForRetry(size_t nRouter) const;
  RolloutStop Stop() const { return m_stop; }
  // The routers whose failures stopped the rollout (a failed canary or
  // wave, the failures that reached the limit, the routers a soak found
  // gone), in the order they ended.
  const std::vector<size_t>& StoppedBy() const { return m_vecStoppedBy; }
  int Failures() const { return m_nFailures; }

  // The start window's opening on the plan's clock, while it lies ahead.
  std::optional<Clock::time_point> OpensAt(Clock::time_point tNow) const;
  // The waves: none (Waves() 0), a canary's or the user's.
  const CWavePlan& WavePlan() const { return m_waves; }
  // The wave's gate that stopped the rollout (CANARY or WAVE_GATE), if one did.
  std::optional<WaveGateVerdict> GateVerdict() const;

 private:
  struct Waiting {
    size_t nRouter;
    Clock::time_point tReady;  // not before this moment (a retry's delay)
  };

  bool MayStartNow(const Waiting& w, Clock::time_point tNow) const;
  bool FailureLimitReached() const;
  bool MayRetry(size_t nRouter, Clock::time_point tNow) const;
  Clock::time_point RetryTime(size_t nRouter, Clock::time_point tNow) const;
  // The router counted in (+1) or out (-1) of the open routers behind each
  // one it sits behind, however far in front.
  void CountBehind(size_t nRouter, int nDelta);
  void GateFailed(std::vector<size_t> vecBy);

  std::vector<std::string> m_vecSites;
  RolloutRules m_rules;
  std::optional<Clock::time_point> m_tStopStarting;  // the window's end on the plan's clock
  std::optional<Clock::time_point> m_tStartAt;       // its opening
  std::optional<Clock::time_point> m_tRetryUntil;
  std::deque<Waiting> m_queue;
  std::vector<int> m_vecTries;
  std::map<std::string, int> m_mapRunningPerSite;
  // The router each sits behind, and how many routers behind each have not
  // ended for good (it starts only at 0).
  std::vector<std::optional<size_t>> m_vecFront;
  std::vector<int> m_vecOpenBehind;
  CWavePlan m_waves;
  bool m_bGateStopped = false;
  int m_nRunning = 0;
  int m_nFailures = 0;
  RolloutStop m_stop = RolloutStop::NONE;
  std::vector<size_t> m_vecStoppedBy;
  std::vector<size_t> m_vecFailed;
};

}  // namespace fleet
