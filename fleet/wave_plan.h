// A rollout in waves (--waves, --canary): the wave of each router, when
// the next wave may begin, and the gate each wave must pass before it does.
// A wave begins once the one before it is over and its gate holds: its
// share of routers ok, skipped or verified (--wave-success; a router
// refused by policy counts neither way) and, after the soak (--soak), each
// of those still answering with the new revision when checked again. The
// last wave has no gate: nothing waits for it. Pure logic on the plan's
// clock, driven by the rollout's plan (rollout_plan.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "fleet/wave_list.h"

namespace fleet {

// How one router ended for good, as far as the rollout cares.
enum class RouterOutcome {
  GOOD,         // ok, skipped or verified
  REFUSED,      // refused by policy (a newer revision, another model): no failure of the rollout
  FAILED,       // any other result
  UNREACHABLE,  // failed: its console could not be reached (may be tried again)
};

// A wave's gate that did not hold.
struct WaveGateVerdict {
  int nWave = 0;   // from 1
  int nWaves = 0;
  int nGood = 0;    // its routers done (after a soak: and still so when checked)
  int nJudged = 0;  // its routers less those refused by policy
  int nNeededPercent = 100;
  bool bSoak = false;                 // its soak's checks decided it
  std::vector<size_t> vecSoakFailed;  // the routers the soak found gone or on the old revision
};

class CWavePlan {
 public:
  using Clock = std::chrono::steady_clock;

  // No waves: every router belongs to none, and nothing waits.
  CWavePlan() = default;
  // The waves cut from the steps over the routers in their start order.
  CWavePlan(const std::vector<size_t>& vecOrder, const std::vector<WaveStep>& vecSteps, int nSuccessPercent,
            std::chrono::milliseconds soak);

  bool IsOn() const { return !m_vecWaves.empty(); }
  int Waves() const { return static_cast<int>(m_vecWaves.size()); }
  // The router's wave, from 1 (0: no waves).
  int WaveOf(size_t nRouter) const { return m_vecWaveOf.empty() ? 0 : m_vecWaveOf[nRouter]; }
  // The wave going now, from 1 (0: no waves).
  int Current() const { return IsOn() ? m_nCurrent + 1 : 0; }
  // Its wave is going (not soaking).
  bool MayStart(size_t nRouter) const;
  // The router ended for good. True: its wave's gate can no longer hold.
  bool Ended(size_t nRouter, RouterOutcome outcome, Clock::time_point tNow);
  // While a wave soaks: when its checks begin.
  std::optional<Clock::time_point> SoakEnds() const;
  // A router of the soaked wave to check now, counted as checking.
  std::optional<size_t> NextSoakCheck(Clock::time_point tNow);
  // Its check ended. True: the soak's checks made the gate fail.
  bool SoakChecked(size_t nRouter, bool bPassed);
  // The rollout stopped: no wave begins, no soak goes on.
  void Stop();
  // The current wave's gate, as it stands; its share may be judged at any
  // time (the verdict of a stopped wave once its routers have ended).
  WaveGateVerdict Verdict() const;
  // The routers of the current wave that failed, in the order they ended.
  const std::vector<size_t>& WaveFailures() const { return m_vecFailed; }

 private:
  enum class Stage { Going, Soaking, Checking, Over };
  struct Wave {
    int nMembers = 0;
    int nEnded = 0, nGood = 0, nRefused = 0;
  };

  // Whether so many good routers make the share the current wave needs of
  // those it judges (its refused ones are not judged).
  bool GateHolds(long long nGood) const;
  bool GateCannotHold() const;
  void Advance(Clock::time_point tNow);
  void NextWave();

  std::vector<int> m_vecWaveOf;
  std::vector<Wave> m_vecWaves;
  int m_nSuccessPercent = 100;
  std::chrono::milliseconds m_soak{0};
  size_t m_nCurrent = 0;
  Stage m_stage = Stage::Going;
  std::vector<size_t> m_vecGood;    // the current wave's routers done, to be checked after its soak
  std::vector<size_t> m_vecFailed;  // the current wave's failures
  Clock::time_point m_tSoakEnds{};
  std::deque<size_t> m_queueChecks;
  int m_nChecking = 0;
  std::vector<size_t> m_vecSoakFailed;
};

}  // namespace fleet
