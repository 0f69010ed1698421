/*
 * Passes each rollout event and each call of the host's loop on to the registered objects.
 * Observers and loop works are held in two lists, since an observer need not have work on the
 * loop. Calls run one after another in the order of adding, so a slow one holds up those after it.
 */
#include "fleet/observer_fan.h"

namespace fleet {

// Only pointers are kept. Not to be called from within an event or a loop call: growing a list
// while it is being walked would invalidate the walk.
void CObserverFan::Add(IFleetObserver& observer, ILoopWork* pWork) {
  m_vecObservers.push_back(&observer);
  if (pWork != nullptr) m_vecWorks.push_back(pWork);
}

// This and the events below go through Each, which calls the same virtual method on every
// observer. An event without an override here would not reach them.
void CObserverFan::RouterStarted(size_t nRouter, int nTry) { Each(&IFleetObserver::RouterStarted, nRouter, nTry); }

void CObserverFan::RouterProgressed(size_t nRouter, const RouterProgress& progress) {
  Each(&IFleetObserver::RouterProgressed, nRouter, progress);
}

void CObserverFan::RouterWaiting(size_t nRouter, const RouterEnd& lastTry, int nNextTry, int nTries,
                                 std::chrono::milliseconds delay) {
  Each(&IFleetObserver::RouterWaiting, nRouter, lastTry, nNextTry, nTries, delay);
}

void CObserverFan::CleanupStarted(size_t nRouter, const RouterEnd& deadRun) {
  Each(&IFleetObserver::CleanupStarted, nRouter, deadRun);
}

void CObserverFan::RouterEnded(size_t nRouter, const RouterEnd& end) { Each(&IFleetObserver::RouterEnded, nRouter, end); }

void CObserverFan::RolloutStopped(const RolloutStopInfo& stop) { Each(&IFleetObserver::RolloutStopped, stop); }

void CObserverFan::FlashingAtStop(const std::vector<size_t>& vecRouters) {
  Each(&IFleetObserver::FlashingAtStop, vecRouters);
}

void CObserverFan::ReportSinkFailed(const std::string& strWhy) { Each(&IFleetObserver::ReportSinkFailed, strWhy); }

void CObserverFan::WavesPlanned(const std::vector<int>& vecWaveOf, int nWaves) {
  Each(&IFleetObserver::WavesPlanned, vecWaveOf, nWaves);
}

void CObserverFan::WaveStarted(int nWave, int nWaves) { Each(&IFleetObserver::WaveStarted, nWave, nWaves); }

void CObserverFan::RolloutWaiting(const RolloutWait& wait) { Each(&IFleetObserver::RolloutWaiting, wait); }

void CObserverFan::SoakCheckStarted(size_t nRouter) { Each(&IFleetObserver::SoakCheckStarted, nRouter); }

void CObserverFan::SoakChecked(size_t nRouter, const SoakCheckEnd& end) { Each(&IFleetObserver::SoakChecked, nRouter, end); }

void CObserverFan::FleetFinished(const FleetOutcome& outcome) { Each(&IFleetObserver::FleetFinished, outcome); }

void CObserverFan::Descriptors(std::vector<pollfd>& vecFds) const {
  for (const ILoopWork* p : m_vecWorks) p->Descriptors(vecFds);
}

// The earliest deadline among the works, or none if no work has one.
std::optional<CObserverFan::TimePoint> CObserverFan::NextDeadline() const {
  std::optional<TimePoint> tNext;
  for (const ILoopWork* p : m_vecWorks) KeepEarlier(tNext, p->NextDeadline());
  return tNext;
}

// Stops at the first work that claims the descriptor; the later ones are not asked.
bool CObserverFan::OnReady(int nFd, short nEvents) {
  for (ILoopWork* p : m_vecWorks)
    if (p->OnReady(nFd, nEvents)) return true;
  return false;
}

// Every work is called, though perhaps just one is due, so each has to check its own deadline, as
// CLiveOutputs::OnTime does.
void CObserverFan::OnTime() {
  for (ILoopWork* p : m_vecWorks) p->OnTime();
}

// One busy work keeps the whole fan busy; a fan without works is idle.
bool CObserverFan::IsIdle() const {
  for (const ILoopWork* p : m_vecWorks)
    if (!p->IsIdle()) return false;
  return true;
}

void CObserverFan::EndNow() {
  for (ILoopWork* p : m_vecWorks) p->EndNow();
}

}  // namespace fleet
