/*
 * Decides which router may start at a given moment and when starting ends. Routers wait in a
 * queue; NextToStart takes out the first one that nothing holds back and counts it as running, and
 * Ended either queues it again or closes its account with the waves, the failure count and the
 * routers in front of it. Soak checks take a job slot in the same way, through NextSoakCheck and
 * SoakChecked. The first reason to stop is kept, and what is left in the queue is then handed over
 * by TakeAbandoned.
 */
#include "fleet/rollout_plan.h"

#include <algorithm>

#include "fleet/fleet_clock.h"
#include "fleet/network_shape.h"

namespace fleet {

// The sizes are taken from m_vecSites, not from the moved parameter, and this holds because
// m_vecSites is declared before the members sized by it.
CRolloutPlan::CRolloutPlan(std::vector<std::string> vecSites, const RolloutRules& rules, Clock::time_point tNow,
                           std::chrono::system_clock::time_point tWallNow, std::vector<std::optional<size_t>> vecFront)
    : m_vecSites(std::move(vecSites)),
      m_rules(rules),
      m_vecTries(m_vecSites.size(), 0),
      m_vecFront(std::move(vecFront)),
      m_vecOpenBehind(m_vecSites.size(), 0) {
  // Carries a wall clock moment over by its distance from tWallNow: ten minutes after it becomes
  // tNow plus ten minutes, and a moment already past lands before tNow.
  const auto onPlanClock = [&](std::chrono::system_clock::time_point tWall) {
    return tNow + std::chrono::duration_cast<Clock::duration>(tWall - tWallNow);
  };
  if (m_rules.tStopStarting) m_tStopStarting = onPlanClock(*m_rules.tStopStarting);
  if (m_rules.tStartAt) m_tStartAt = onPlanClock(*m_rules.tStartAt);
  if (m_rules.tRetryUntil) m_tRetryUntil = onPlanClock(*m_rules.tRetryUntil);
  // With a window opening in one hour and retries for two, tries end three hours from now; a given
  // end time that comes sooner wins.
  if (m_rules.retryFor) {
    // A length of time counts from the window's opening.
    const Clock::time_point tUntil = std::max(m_tStartAt.value_or(tNow), tNow) + *m_rules.retryFor;
    m_tRetryUntil = m_tRetryUntil ? std::min(*m_tRetryUntil, tUntil) : tUntil;
  }
  // An empty list becomes one "behind nobody" entry for each router, as CountBehind looks routers
  // up by index.
  m_vecFront.resize(m_vecSites.size());
  const std::vector<size_t> vecOrder = StartOrder(m_vecFront);
  // The earliest possible time makes a first try ready at once; only retries carry a delay.
  for (size_t n : vecOrder) m_queue.push_back({n, Clock::time_point::min()});
  for (size_t i = 0; i < m_vecFront.size(); ++i) CountBehind(i, +1);
  std::vector<WaveStep> vecSteps = m_rules.vecWaves;
  // The user's waves win over a canary. A canary of 3 becomes a wave of 3 routers, then one of 100
  // %.
  if (vecSteps.empty() && m_rules.nCanary > 0) vecSteps = {{m_rules.nCanary, false}, {100, true}};
  if (!vecSteps.empty()) m_waves = CWavePlan(vecOrder, vecSteps, m_rules.nWaveSuccessPercent, m_rules.soak);
  // With no job slot at all, nothing could ever start.
  m_rules.nJobs = std::max(1, m_rules.nJobs);
}

bool CRolloutPlan::IsWaitingForRetry(size_t nRouter) const {
  // A router not tried yet is in the queue too, but waits for its first start.
  if (m_vecTries[nRouter] == 0) return false;
  return std::any_of(m_queue.begin(), m_queue.end(), [&](const Waiting& w) { return w.nRouter == nRouter; });
}

bool CRolloutPlan::MayStartNow(const Waiting& w, Clock::time_point tNow) const {
  if (w.tReady > tNow) return false;
  // A wave waits for the one before it; a router for those behind it.
  if (!m_waves.MayStart(w.nRouter) || m_vecOpenBehind[w.nRouter] > 0) return false;
  const std::string& strSite = m_vecSites[w.nRouter];
  if (m_rules.nPerSite > 0 && !strSite.empty()) {
    auto it = m_mapRunningPerSite.find(strSite);
    if (it != m_mapRunningPerSite.end() && it->second >= m_rules.nPerSite) return false;
  }
  return true;
}

std::optional<size_t> CRolloutPlan::NextToStart(Clock::time_point tNow) {
  if (m_stop != RolloutStop::NONE || m_queue.empty()) return std::nullopt;
  // Comes before the job limit, so the window's end stops the rollout even while all slots are
  // taken.
  if (m_tStopStarting && tNow >= *m_tStopStarting) {
    StopStarting(RolloutStop::TIME);
    return std::nullopt;
  }
  if (m_tStartAt && tNow < *m_tStartAt) return std::nullopt;
  if (m_nRunning >= m_rules.nJobs) return std::nullopt;
  // A router held back does not block those after it: the search goes on to the first one that may
  // start.
  for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
    if (!MayStartNow(*it, tNow)) continue;
    // Copied first, as erasing the entry ends the iterator's validity.
    const size_t nRouter = it->nRouter;
    m_queue.erase(it);
    ++m_nRunning;
    ++m_vecTries[nRouter];
    if (!m_vecSites[nRouter].empty()) ++m_mapRunningPerSite[m_vecSites[nRouter]];
    return nRouter;
  }
  return std::nullopt;
}

std::chrono::milliseconds CRolloutPlan::RetryDelay(int nTry) const {
  const std::chrono::milliseconds longest = MAX_RETRY_WAIT;
  std::chrono::milliseconds delay = std::min(m_rules.retryDelay, longest);
  // A delay of 30 s gives 30, 60 and 120 s after tries 1, 2 and 3, and the full 24 hours from try
  // 13 on. Capping at each step also keeps the doubling from overflowing.
  for (int i = 1; i < nTry && delay < longest; ++i) delay = std::min(delay * 2, longest);
  return delay;
}

std::chrono::milliseconds CRolloutPlan::RetryWait(size_t nRouter, Clock::time_point tNow) const {
  for (const Waiting& w : m_queue)
    if (w.nRouter == nRouter && w.tReady > tNow)
      return std::chrono::ceil<std::chrono::milliseconds>(w.tReady - tNow);
  return std::chrono::milliseconds(0);
}

int CRolloutPlan::TriesAllowed() const {
  // The first try counts as well: 3 retries make 4 tries.
  return m_tRetryUntil && m_rules.nRetries == 0 ? 0 : m_rules.nRetries + 1;
}

bool CRolloutPlan::MayRetry(size_t nRouter, Clock::time_point tNow) const {
  if (m_rules.nRetries == 0 && !m_tRetryUntil) return false;
  // The tries include the one that just ended: with 2 retries, the second try may be followed by
  // another, the third may not.
  if (m_rules.nRetries > 0 && m_vecTries[nRouter] > m_rules.nRetries) return false;
  return !m_tRetryUntil || tNow < *m_tRetryUntil;
}

CRolloutPlan::Clock::time_point CRolloutPlan::RetryTime(size_t nRouter, Clock::time_point tNow) const {
  std::chrono::milliseconds delay = RetryDelay(m_vecTries[nRouter]);
  if (!m_tRetryUntil) return tNow + delay;
  // Tried until a time: never back to back, and once more at that time.
  delay = std::max<std::chrono::milliseconds>(delay, MIN_TIMED_RETRY_WAIT);
  // With a delay of 60 s and 20 s left, the retry is due in 20 s. It then ends at or after the
  // limit, where MayRetry says no, so it is the last one.
  return std::min(tNow + delay, *m_tRetryUntil);
}

// The share is compared by multiplying, without rounding: at 10 % of 25 routers, 2 failures give
// 200 against 250 and 3 give 300, which reaches the limit.
bool CRolloutPlan::FailureLimitReached() const {
  if (m_rules.nMaxFailures > 0 && m_nFailures >= m_rules.nMaxFailures) return true;
  // P %: reached once the failures make up P % of the whole fleet (at least one).
  if (m_rules.nMaxFailuresPercent > 0 && m_nFailures > 0 &&
      static_cast<long long>(m_nFailures) * 100 >=
          static_cast<long long>(m_rules.nMaxFailuresPercent) * static_cast<long long>(m_vecSites.size()))
    return true;
  return false;
}

// If C sits behind B and B behind A, A starts with a count of 2 and B with 1; once C has ended for
// good, B is free and A waits for B alone. The step limit ends the walk should the chain lead back
// into itself.
void CRolloutPlan::CountBehind(size_t nRouter, int nDelta) {
  size_t nSteps = 0;
  for (std::optional<size_t> f = m_vecFront[nRouter]; f && nSteps < m_vecFront.size(); f = m_vecFront[*f], ++nSteps)
    m_vecOpenBehind[*f] += nDelta;
}

// The slot and the site's place are given back first, whatever the outcome. A retry leaves before
// the waves and the failure count hear of it, so only a router's last try counts. Once the rollout
// has stopped, an unreachable router is not queued again and counts as failed.
bool CRolloutPlan::Ended(size_t nRouter, RouterOutcome outcome, Clock::time_point tNow) {
  --m_nRunning;
  if (!m_vecSites[nRouter].empty()) --m_mapRunningPerSite[m_vecSites[nRouter]];
  if (outcome == RouterOutcome::UNREACHABLE && m_stop == RolloutStop::NONE && MayRetry(nRouter, tNow)) {
    // To the back of the queue, after a delay that doubles with each try.
    m_queue.push_back({nRouter, RetryTime(nRouter, tNow)});
    return true;
  }
  // Ended for good: those in front of it wait for one router fewer.
  CountBehind(nRouter, -1);
  const bool bGateFails = m_waves.Ended(nRouter, outcome, tNow);
  // A refusal by policy is no failure of the rollout.
  const bool bFailed = outcome == RouterOutcome::FAILED || outcome == RouterOutcome::UNREACHABLE;
  if (bFailed) {
    ++m_nFailures;
    m_vecFailed.push_back(nRouter);
  }
  if (m_stop != RolloutStop::NONE) return false;
  if (bGateFails) {
    GateFailed(m_waves.WaveFailures());
  } else if (bFailed && FailureLimitReached()) {
    // A copy, so failures of routers still running do not join the ones that stopped the rollout.
    m_vecStoppedBy = m_vecFailed;
    StopStarting(RolloutStop::FAILURE_LIMIT);
  }
  return false;
}

std::optional<size_t> CRolloutPlan::NextSoakCheck(Clock::time_point tNow) {
  if (m_stop != RolloutStop::NONE || m_nRunning >= m_rules.nJobs) return std::nullopt;
  std::optional<size_t> nRouter = m_waves.NextSoakCheck(tNow);
  // Counted against the job limit only, not as a try or against the site's limit; SoakChecked
  // gives the slot back.
  if (nRouter) ++m_nRunning;
  return nRouter;
}

void CRolloutPlan::SoakChecked(size_t nRouter, bool bPassed) {
  --m_nRunning;
  if (m_waves.SoakChecked(nRouter, bPassed) && m_stop == RolloutStop::NONE)
    GateFailed(m_waves.Verdict().vecSoakFailed);
}

void CRolloutPlan::GateFailed(std::vector<size_t> vecBy) {
  // Both callers make sure that nothing has stopped the rollout yet, so this flag agrees with the
  // reason set below.
  m_bGateStopped = true;
  m_vecStoppedBy = std::move(vecBy);
  // A canary is the first of two waves; its stop keeps its own name.
  StopStarting(m_rules.vecWaves.empty() ? RolloutStop::CANARY : RolloutStop::WAVE_GATE);
}

std::optional<WaveGateVerdict> CRolloutPlan::GateVerdict() const {
  if (!m_bGateStopped) return std::nullopt;
  return m_waves.Verdict();
}

void CRolloutPlan::StopStarting(RolloutStop why) {
  if (m_stop != RolloutStop::NONE) return;
  m_stop = why;
  m_waves.Stop();
}

std::optional<CRolloutPlan::Clock::time_point> CRolloutPlan::OpensAt(Clock::time_point tNow) const {
  if (m_stop != RolloutStop::NONE || !m_tStartAt || *m_tStartAt <= tNow) return std::nullopt;
  return m_tStartAt;
}

std::optional<CRolloutPlan::Clock::time_point> CRolloutPlan::NextWake(Clock::time_point tNow) const {
  if (m_stop != RolloutStop::NONE || m_queue.empty()) return std::nullopt;
  // Before the window opens nothing else is due.
  if (std::optional<Clock::time_point> tOpens = OpensAt(tNow)) return tOpens;
  std::optional<Clock::time_point> tWake;
  // An end already past gives tNow, so the loop goes straight back to NextToStart, which stops the
  // rollout.
  if (m_tStopStarting) tWake = std::max(*m_tStopStarting, tNow);
  for (const Waiting& w : m_queue)
    if (w.tReady > tNow) KeepEarlier(tWake, w.tReady);
  // Times already past are left out here and for the queue: a ready router that is still held
  // waits for a run to end, and its old time would wake the loop again and again.
  if (std::optional<Clock::time_point> tSoak = m_waves.SoakEnds(); tSoak && *tSoak > tNow) KeepEarlier(tWake, tSoak);
  return tWake;
}

std::vector<size_t> CRolloutPlan::TakeAbandoned() {
  std::vector<size_t> vec;
  if (m_stop == RolloutStop::NONE) return vec;
  for (const Waiting& w : m_queue) vec.push_back(w.nRouter);
  // Emptied so that a second call gives nothing. Retries went to the back of the queue, so the
  // list is sorted into file order.
  m_queue.clear();
  std::sort(vec.begin(), vec.end());
  return vec;
}

// After a stop, routers left in the queue no longer count, but those still running do.
bool CRolloutPlan::IsOver() const { return m_nRunning == 0 && (m_queue.empty() || m_stop != RolloutStop::NONE); }

}  // namespace fleet
