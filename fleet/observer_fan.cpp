#include "fleet/observer_fan.h"

namespace fleet {

void CObserverFan::Add(IFleetObserver& observer, ILoopWork* pWork) {
  m_vecObservers.push_back(&observer);
  if (pWork != nullptr) m_vecWorks.push_back(pWork);
}

void CObserverFan::RouterStarted(size_t nRouter, int nTry) {
  for (IFleetObserver* p : m_vecObservers) p->RouterStarted(nRouter, nTry);
}

void CObserverFan::RouterProgressed(size_t nRouter, const RouterProgress& progress) {
  for (IFleetObserver* p : m_vecObservers) p->RouterProgressed(nRouter, progress);
}

void CObserverFan::RouterWaiting(size_t nRouter, const RouterEnd& lastTry, int nNextTry, int nTries,
                                 std::chrono::milliseconds delay) {
  for (IFleetObserver* p : m_vecObservers) p->RouterWaiting(nRouter, lastTry, nNextTry, nTries, delay);
}

void CObserverFan::CleanupStarted(size_t nRouter, const RouterEnd& deadRun) {
  for (IFleetObserver* p : m_vecObservers) p->CleanupStarted(nRouter, deadRun);
}

void CObserverFan::RouterEnded(size_t nRouter, const RouterEnd& end) {
  for (IFleetObserver* p : m_vecObservers) p->RouterEnded(nRouter, end);
}

void CObserverFan::RolloutStopped(const RolloutStopInfo& stop) {
  for (IFleetObserver* p : m_vecObservers) p->RolloutStopped(stop);
}

void CObserverFan::FlashingAtStop(const std::vector<size_t>& vecRouters) {
  for (IFleetObserver* p : m_vecObservers) p->FlashingAtStop(vecRouters);
}

void CObserverFan::ReportSinkFailed(const std::string& strWhy) {
  for (IFleetObserver* p : m_vecObservers) p->ReportSinkFailed(strWhy);
}

void CObserverFan::FleetFinished(const FleetOutcome& outcome) {
  for (IFleetObserver* p : m_vecObservers) p->FleetFinished(outcome);
}

void CObserverFan::Descriptors(std::vector<pollfd>& vecFds) const {
  for (const ILoopWork* p : m_vecWorks) p->Descriptors(vecFds);
}

std::optional<CObserverFan::TimePoint> CObserverFan::NextDeadline() const {
  std::optional<TimePoint> tNext;
  for (const ILoopWork* p : m_vecWorks)
    if (std::optional<TimePoint> t = p->NextDeadline(); t && (!tNext || *t < *tNext)) tNext = t;
  return tNext;
}

bool CObserverFan::OnReady(int nFd, short nEvents) {
  for (ILoopWork* p : m_vecWorks)
    if (p->OnReady(nFd, nEvents)) return true;
  return false;
}

void CObserverFan::OnTime() {
  for (ILoopWork* p : m_vecWorks) p->OnTime();
}

bool CObserverFan::IsIdle() const {
  for (const ILoopWork* p : m_vecWorks)
    if (!p->IsIdle()) return false;
  return true;
}

void CObserverFan::EndNow() {
  for (ILoopWork* p : m_vecWorks) p->EndNow();
}

}  // namespace fleet
