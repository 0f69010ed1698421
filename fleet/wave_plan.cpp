/*
 * Tracks which wave of a rollout may start and judges each wave but the last before the next
 * begins. Ended counts the routers' outcomes; once a wave is complete, the plan either goes
 * straight on or soaks. NextSoakCheck then hands out the good routers one by one, and SoakChecked
 * takes each answer until the gate can be judged. The stage ties these together, and the counts
 * and lists of failures belong to the current wave.
 */
#include "fleet/wave_plan.h"

namespace fleet {

CWavePlan::CWavePlan(const std::vector<size_t>& vecOrder, const std::vector<WaveStep>& vecSteps, int nSuccessPercent,
                     std::chrono::milliseconds soak)
    : m_vecWaveOf(vecOrder.size(), 0), m_nSuccessPercent(nSuccessPercent), m_soak(soak) {
  size_t nBegin = 0;
  for (size_t nEnd : WaveEnds(vecSteps, vecOrder.size())) {
    m_vecWaves.emplace_back().nMembers = static_cast<int>(nEnd - nBegin);
    // The wave is already appended, so the size is its number from 1. The order must hold router
    // indexes below its own length.
    for (size_t i = nBegin; i < nEnd; ++i) m_vecWaveOf[vecOrder[i]] = static_cast<int>(m_vecWaves.size());
    nBegin = nEnd;
  }
}

bool CWavePlan::MayStart(size_t nRouter) const {
  return !IsOn() || (m_stage == Stage::Going && WaveOf(nRouter) == Current());
}

bool CWavePlan::GateHolds(long long nGood) const {
  const Wave& w = m_vecWaves[m_nCurrent];
  // Whole numbers avoid rounding: at 90 % of 19 judged routers 1710 is needed, so 17 good fail and
  // 18 pass. With every router refused, 0 >= 0 holds.
  return nGood * 100 >= static_cast<long long>(m_nSuccessPercent) * (w.nMembers - w.nRefused);
}

bool CWavePlan::GateCannotHold() const {
  // Even if every router of the wave still to end ends well.
  const Wave& w = m_vecWaves[m_nCurrent];
  // With 10 members, 1 refused and 2 failed, at most 7 can be good; at 90 % that is 700 against
  // 810, so the wave is lost early.
  return !GateHolds(w.nMembers - w.nRefused - static_cast<long long>(m_vecFailed.size()));
}

bool CWavePlan::Ended(size_t nRouter, RouterOutcome outcome, Clock::time_point tNow) {
  if (!IsOn() || m_stage == Stage::Over || WaveOf(nRouter) != Current()) return false;
  Wave& w = m_vecWaves[m_nCurrent];
  ++w.nEnded;
  if (outcome == RouterOutcome::GOOD) {
    ++w.nGood;
    m_vecGood.push_back(nRouter);
  } else if (outcome == RouterOutcome::REFUSED) {
    ++w.nRefused;
  } else {
    // Unreachable counts as failed here, so it must be reported only once it is final.
    m_vecFailed.push_back(nRouter);
  }
  const bool bLast = m_nCurrent + 1 == m_vecWaves.size();
  if (!bLast && GateCannotHold()) {
    m_stage = Stage::Over;
    return true;
  }
  // With all routers ended, the best case above is the real count, so a wave that is not the last
  // has passed its gate here.
  if (w.nEnded == w.nMembers) Advance(tNow);
  return false;
}

void CWavePlan::Advance(Clock::time_point tNow) {
  if (m_nCurrent + 1 == m_vecWaves.size()) {
    m_stage = Stage::Over;
    return;
  }
  // With no good router, as when all were refused, there is nothing to check after a soak.
  if (m_soak.count() > 0 && !m_vecGood.empty()) {
    m_stage = Stage::Soaking;
    m_tSoakEnds = tNow + m_soak;
    return;
  }
  NextWave();
}

void CWavePlan::NextWave() {
  // Callers make sure that a further wave exists: the last one ends in Advance and never soaks.
  ++m_nCurrent;
  m_stage = Stage::Going;
  m_vecGood.clear();
  m_vecFailed.clear();
  m_vecSoakFailed.clear();
}

std::optional<CWavePlan::Clock::time_point> CWavePlan::SoakEnds() const {
  if (m_stage != Stage::Soaking) return std::nullopt;
  return m_tSoakEnds;
}

std::optional<size_t> CWavePlan::NextSoakCheck(Clock::time_point tNow) {
  // The soak ends on the first call at or after its time, not by itself.
  if (m_stage == Stage::Soaking && tNow >= m_tSoakEnds) {
    m_stage = Stage::Checking;
    m_queueChecks.assign(m_vecGood.begin(), m_vecGood.end());
  }
  if (m_stage != Stage::Checking || m_queueChecks.empty()) return std::nullopt;
  const size_t nRouter = m_queueChecks.front();
  m_queueChecks.pop_front();
  ++m_nChecking;
  return nRouter;
}

bool CWavePlan::SoakChecked(size_t nRouter, bool bPassed) {
  // Counted down before the stage is looked at, because checks already handed out may still end
  // after Stop.
  --m_nChecking;
  if (m_stage != Stage::Checking) return false;
  if (!bPassed) m_vecSoakFailed.push_back(nRouter);
  // Judging waits for the last check under way, so the verdict names every router that failed one.
  if (!m_queueChecks.empty() || m_nChecking > 0) return false;
  const Wave& w = m_vecWaves[m_nCurrent];
  if (!GateHolds(w.nGood - static_cast<long long>(m_vecSoakFailed.size()))) {
    m_stage = Stage::Over;
    return true;
  }
  NextWave();
  return false;
}

void CWavePlan::Stop() {
  m_stage = Stage::Over;
  m_queueChecks.clear();
}

WaveGateVerdict CWavePlan::Verdict() const {
  WaveGateVerdict verdict;
  if (!IsOn()) return verdict;
  const Wave& w = m_vecWaves[m_nCurrent];
  verdict.nWave = Current();
  verdict.nWaves = Waves();
  // Routers lost in the soak were counted good when they ended, so they are taken off here.
  verdict.nGood = w.nGood - static_cast<int>(m_vecSoakFailed.size());
  verdict.nJudged = w.nMembers - w.nRefused;
  verdict.nNeededPercent = m_nSuccessPercent;
  verdict.bSoak = !m_vecSoakFailed.empty();
  verdict.vecSoakFailed = m_vecSoakFailed;
  return verdict;
}

}  // namespace fleet
