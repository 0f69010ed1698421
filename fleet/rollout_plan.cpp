#include "fleet/rollout_plan.h"

#include <algorithm>

namespace fleet {

CRolloutPlan::CRolloutPlan(std::vector<std::string> vecSites, const RolloutRules& rules, Clock::time_point tNow,
                           std::chrono::system_clock::time_point tWallNow)
    : m_vecSites(std::move(vecSites)), m_rules(rules), m_vecTries(m_vecSites.size(), 0) {
  if (m_rules.tStopStarting)
    m_tStopStarting = tNow + std::chrono::duration_cast<Clock::duration>(*m_rules.tStopStarting - tWallNow);
  for (size_t i = 0; i < m_vecSites.size(); ++i) m_queue.push_back({i, Clock::time_point::min()});
  m_nCanaryLeft = static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(0, m_rules.nCanary)), m_vecSites.size()));
  m_rules.nJobs = std::max(1, m_rules.nJobs);
}

bool CRolloutPlan::IsWaitingForRetry(size_t nRouter) const {
  if (m_vecTries[nRouter] == 0) return false;
  return std::any_of(m_queue.begin(), m_queue.end(), [&](const Waiting& w) { return w.nRouter == nRouter; });
}

bool CRolloutPlan::MayStartNow(const Waiting& w, Clock::time_point tNow) const {
  if (w.tReady > tNow) return false;
  // The rest of the fleet waits until every canary has ended well.
  if (m_nCanaryLeft > 0 && w.nRouter >= static_cast<size_t>(m_rules.nCanary)) return false;
  const std::string& strSite = m_vecSites[w.nRouter];
  if (m_rules.nPerSite > 0 && !strSite.empty()) {
    auto it = m_mapRunningPerSite.find(strSite);
    if (it != m_mapRunningPerSite.end() && it->second >= m_rules.nPerSite) return false;
  }
  return true;
}

std::optional<size_t> CRolloutPlan::NextToStart(Clock::time_point tNow) {
  if (m_stop != RolloutStop::NONE || m_queue.empty()) return std::nullopt;
  if (m_tStopStarting && tNow >= *m_tStopStarting) {
    StopStarting(RolloutStop::TIME);
    return std::nullopt;
  }
  if (m_nRunning >= m_rules.nJobs) return std::nullopt;
  for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
    if (!MayStartNow(*it, tNow)) continue;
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
  for (int i = 1; i < nTry && delay < longest; ++i) delay = std::min(delay * 2, longest);
  return delay;
}

bool CRolloutPlan::FailureLimitReached() const {
  if (m_rules.nMaxFailures > 0 && m_nFailures >= m_rules.nMaxFailures) return true;
  // P %: reached once the failures make up P % of the whole fleet (at least one).
  if (m_rules.nMaxFailuresPercent > 0 && m_nFailures > 0 &&
      static_cast<long long>(m_nFailures) * 100 >=
          static_cast<long long>(m_rules.nMaxFailuresPercent) * static_cast<long long>(m_vecSites.size()))
    return true;
  return false;
}

bool CRolloutPlan::Ended(size_t nRouter, RouterOutcome outcome, Clock::time_point tNow) {
  --m_nRunning;
  if (!m_vecSites[nRouter].empty()) --m_mapRunningPerSite[m_vecSites[nRouter]];
  const bool bCanary = nRouter < static_cast<size_t>(std::max(0, m_rules.nCanary));
  if (outcome == RouterOutcome::UNREACHABLE && m_stop == RolloutStop::NONE && m_vecTries[nRouter] <= m_rules.nRetries) {
    // To the back of the queue, after a delay that doubles with each try.
    m_queue.push_back({nRouter, tNow + RetryDelay(m_vecTries[nRouter])});
    return true;
  }
  if (bCanary) --m_nCanaryLeft;
  if (outcome == RouterOutcome::GOOD) return false;
  ++m_nFailures;
  m_vecFailed.push_back(nRouter);
  if (m_stop != RolloutStop::NONE) return false;
  if (bCanary) {
    m_vecStoppedBy.push_back(nRouter);
    StopStarting(RolloutStop::CANARY);
  } else if (FailureLimitReached()) {
    m_vecStoppedBy = m_vecFailed;
    StopStarting(RolloutStop::FAILURE_LIMIT);
  }
  return false;
}

void CRolloutPlan::StopStarting(RolloutStop why) {
  if (m_stop == RolloutStop::NONE) m_stop = why;
}

std::optional<CRolloutPlan::Clock::time_point> CRolloutPlan::NextWake(Clock::time_point tNow) const {
  if (m_stop != RolloutStop::NONE || m_queue.empty()) return std::nullopt;
  std::optional<Clock::time_point> tWake;
  if (m_tStopStarting) tWake = std::max(*m_tStopStarting, tNow);
  for (const Waiting& w : m_queue)
    if (w.tReady > tNow && (!tWake || w.tReady < *tWake)) tWake = w.tReady;
  return tWake;
}

std::vector<size_t> CRolloutPlan::TakeAbandoned() {
  std::vector<size_t> vec;
  if (m_stop == RolloutStop::NONE) return vec;
  for (const Waiting& w : m_queue) vec.push_back(w.nRouter);
  m_queue.clear();
  std::sort(vec.begin(), vec.end());
  return vec;
}

bool CRolloutPlan::IsOver() const { return m_nRunning == 0 && (m_queue.empty() || m_stop != RolloutStop::NONE); }

}  // namespace fleet
