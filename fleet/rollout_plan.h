// The order in which a fleet's routers start, and when the rollout stops
// starting them: the job limit, the canary routers first and alone, a router
// whose console could not be reached tried again later (--retry), the
// failure limit, the end of the start window and the limit per site. Pure
// logic on a clock the caller gives: the fleet loop asks it which router to
// start now, tells it how each run ended, and sleeps until NextWake().
// The rules are what the front end read from its options, once.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fleet {

// The longest wait before a retry, however often the delay was doubled.
inline constexpr std::chrono::hours MAX_RETRY_WAIT{24};

inline constexpr int DEFAULT_JOBS = 4;
inline constexpr std::chrono::seconds DEFAULT_RETRY_DELAY{30};

struct RolloutRules {
  int nJobs = DEFAULT_JOBS;
  int nCanary = 0;   // the first N routers run alone first; 0: no canary
  int nRetries = 0;  // further tries of a router whose console could not be reached
  std::chrono::milliseconds retryDelay{DEFAULT_RETRY_DELAY};  // before its first retry; doubled for each further one
  int nMaxFailures = 0;         // stop starting at this many failures; 0: no limit
  int nMaxFailuresPercent = 0;  // or at this share of the fleet (1..100); 0: not given
  int nPerSite = 0;             // at most this many routers of one site at once; 0: no limit
  // No router starts at or after this moment (as the user named it, on
  // the wall clock; the plan keeps it on its own clock).
  std::optional<std::chrono::system_clock::time_point> tStopStarting;
};

// How one run of a router ended, as far as the plan cares.
enum class RouterOutcome {
  GOOD,         // ok, skipped or verified
  FAILED,       // any other result
  UNREACHABLE,  // failed: its console could not be reached (may be tried again)
};

// Why the rollout stopped starting routers.
enum class RolloutStop {
  NONE,
  CANARY,
  FAILURE_LIMIT,
  TIME,
  INTERRUPT,    // a stop from outside (Ctrl-C, a signal)
  REPORT_LOST,  // a router's report line could not be written
};

class CRolloutPlan {
 public:
  using Clock = std::chrono::steady_clock;

  // One site name per router in the file's order ("": no site; such a
  // router is held by no site's limit). tNow and tWallNow are one moment
  // on the plan's clock and on the wall clock: the start window's end is
  // put on the plan's clock there, so that a change of the wall clock
  // later does not move it.
  CRolloutPlan(std::vector<std::string> vecSites, const RolloutRules& rules, Clock::time_point tNow = {},
               std::chrono::system_clock::time_point tWallNow = {});

  // The router to start now, counted as running and as one more try; none
  // when nothing may start now. Passing the end of the start window stops
  // the rollout here.
  std::optional<size_t> NextToStart(Clock::time_point tNow);
  // The router's run ended. True: it waits to be tried again (no report
  // line yet); false: this was its last run.
  bool Ended(size_t nRouter, RouterOutcome outcome, Clock::time_point tNow);
  // Ctrl-C (or another stopping signal): nothing more starts.
  void Interrupt() { StopStarting(RolloutStop::INTERRUPT); }
  // Nothing more starts, for this reason (the first reason stays).
  void StopStarting(RolloutStop why);

  // When the loop must look again without any other event: the earliest
  // retry or the end of the start window, if one lies ahead.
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
  int Running() const { return m_nRunning; }
  bool IsWaitingForRetry(size_t nRouter) const;
  RolloutStop Stop() const { return m_stop; }
  // The routers whose failures stopped the rollout (a failed canary, the
  // failures that reached the limit), in the order they ended.
  const std::vector<size_t>& StoppedBy() const { return m_vecStoppedBy; }
  int Failures() const { return m_nFailures; }

 private:
  struct Waiting {
    size_t nRouter;
    Clock::time_point tReady;  // not before this moment (a retry's delay)
  };

  bool MayStartNow(const Waiting& w, Clock::time_point tNow) const;
  bool FailureLimitReached() const;

  std::vector<std::string> m_vecSites;
  RolloutRules m_rules;
  std::optional<Clock::time_point> m_tStopStarting;  // the window's end on the plan's clock
  std::deque<Waiting> m_queue;
  std::vector<int> m_vecTries;
  std::map<std::string, int> m_mapRunningPerSite;
  int m_nRunning = 0;
  int m_nCanaryLeft = 0;  // canary routers that have not ended for good
  int m_nFailures = 0;
  RolloutStop m_stop = RolloutStop::NONE;
  std::vector<size_t> m_vecStoppedBy;
  std::vector<size_t> m_vecFailed;
};

}  // namespace fleet
