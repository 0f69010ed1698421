// Several observers of one rollout as one (the live table or plain lines,
// the live outputs, the event hooks): every event goes to each of them in
// the order they were added, and their work on the host's loop is one work.
#pragma once

#include <vector>

#include "fleet/fleet_observer.h"
#include "fleet/loop_work.h"

namespace fleet {

class CObserverFan final : public IFleetObserver, public ILoopWork {
 public:
  // Each must outlive the fan; pWork: the observer's work on the loop, if any.
  void Add(IFleetObserver& observer, ILoopWork* pWork = nullptr);

  void RouterStarted(size_t nRouter, int nTry) override;
  void RouterProgressed(size_t nRouter, const RouterProgress& progress) override;
  void RouterWaiting(size_t nRouter, const RouterEnd& lastTry, int nNextTry, int nTries,
                     std::chrono::milliseconds delay) override;
  void CleanupStarted(size_t nRouter, const RouterEnd& deadRun) override;
  void RouterEnded(size_t nRouter, const RouterEnd& end) override;
  void RolloutStopped(const RolloutStopInfo& stop) override;
  void FlashingAtStop(const std::vector<size_t>& vecRouters) override;
  void ReportSinkFailed(const std::string& strWhy) override;
  void WavesPlanned(const std::vector<int>& vecWaveOf, int nWaves) override;
  void WaveStarted(int nWave, int nWaves) override;
  void RolloutWaiting(const RolloutWait& wait) override;
  void SoakCheckStarted(size_t nRouter) override;
  void SoakChecked(size_t nRouter, const SoakCheckEnd& end) override;
  void FleetFinished(const FleetOutcome& outcome) override;

  void Descriptors(std::vector<pollfd>& vecFds) const override;
  std::optional<TimePoint> NextDeadline() const override;
  bool OnReady(int nFd, short nEvents) override;
  void OnTime() override;
  bool IsIdle() const override;
  void EndNow() override;

 private:
  // Hands the event to every observer.
  template <typename... Params, typename... Args>
  void Each(void (IFleetObserver::*event)(Params...), Args&&... args) {
    for (IFleetObserver* p : m_vecObservers) (p->*event)(args...);
  }

  std::vector<IFleetObserver*> m_vecObservers;
  std::vector<ILoopWork*> m_vecWorks;
};

}  // namespace fleet
