#include "fleet/event_hooks.h"

#include <algorithm>

#include "fleet/hook_events.h"

namespace fleet {

// One hook that runs, and hears its own end.
class CEventHooks::CRunning final : public IHookListener {
 public:
  CRunning(CEventHooks& hooks, Event event, TimePoint tStarted)
      : m_hooks(hooks), event(std::move(event)), tStarted(tStarted) {}
  void OnHookExit(const HookExit& exit) override { m_hooks.Ended(*this, exit); }

 private:
  CEventHooks& m_hooks;

 public:
  Event event;
  TimePoint tStarted;
  std::unique_ptr<IHook> pHook;
  bool bKilled = false;  // past its time
};

CEventHooks::CEventHooks(IHookLauncher& launcher, IRolloutNotices& notices, const IFleetClock& clock,
                         const std::vector<FleetJob>& vecJobs, std::function<int(const FleetOutcome&)> exitStatusOf)
    : m_launcher(launcher), m_notices(notices), m_clock(clock), m_exitStatusOf(std::move(exitStatusOf)) {
  for (const FleetJob& job : vecJobs) m_vecAddresses.push_back(job.strAddress);
}

CEventHooks::~CEventHooks() {
  // A hook still running is ended with its process group.
  m_vecRunning.clear();
  m_vecEnded.clear();
}

void CEventHooks::RouterEnded(size_t, const RouterEnd& end) {
  ++m_mapCounts[end.line.result];
  Queue({EVENT_ROUTER_ENDED, end.line.strAddress, RouterEndedEvent(end.line)});
}

void CEventHooks::RolloutStopped(const RolloutStopInfo& stop) {
  std::vector<std::string> vecStoppedBy;
  for (size_t n : stop.vecStoppedBy) vecStoppedBy.push_back(m_vecAddresses[n]);
  Queue({EVENT_ROLLOUT_STOPPED, "", RolloutStoppedEvent(stop.why, stop.nNotStarted, vecStoppedBy)});
}

void CEventHooks::FleetFinished(const FleetOutcome& outcome) {
  m_tRolloutOver = m_clock.Now();
  // The end sums up every event before it: it goes first.
  Queue({EVENT_ROLLOUT_FINISHED, "", RolloutFinishedEvent(m_mapCounts, outcome, m_exitStatusOf(outcome))}, true);
}

void CEventHooks::Queue(Event event, bool bFirst) {
  if (m_bEndedNow) {
    ++m_nDropped;
    return;
  }
  if (bFirst) m_queue.push_front(std::move(event));
  else m_queue.push_back(std::move(event));
  Pump();
}

void CEventHooks::Pump() {
  while (!m_queue.empty() && m_vecRunning.size() < MAX_RUNNING && !m_bEndedNow) {
    if (m_tRolloutOver && m_clock.Now() >= *m_tRolloutOver + END_GRACE) {
      Drop();
      return;
    }
    auto running = std::make_unique<CRunning>(*this, std::move(m_queue.front()), m_clock.Now());
    m_queue.pop_front();
    std::string strWhy;
    running->pHook = m_launcher.Start(running->event.strInput, *running, strWhy);
    ++m_nStarted;
    if (!running->pHook) {
      ++m_nFailed;
      m_notices.HookFailed({HookFailure::How::CannotStart, 0, running->event.strName, running->event.strAddress, strWhy});
      continue;
    }
    m_vecRunning.push_back(std::move(running));
  }
}

void CEventHooks::Ended(CRunning& running, const HookExit& exit) {
  auto it = std::find_if(m_vecRunning.begin(), m_vecRunning.end(),
                         [&](const std::unique_ptr<CRunning>& p) { return p.get() == &running; });
  if (it == m_vecRunning.end()) return;
  m_vecEnded.push_back(std::move(*it));
  m_vecRunning.erase(it);
  if (m_bEndedNow) return;  // ended with the program: no failure of its own
  HookFailure failure{HookFailure::How::Status, exit.nValue, running.event.strName, running.event.strAddress,
                      exit.strLastErrorLine};
  if (running.bKilled) failure.how = HookFailure::How::TimedOut;
  else if (exit.bSignaled) failure.how = HookFailure::How::Signal;
  else if (exit.nValue == 0) return;
  ++m_nFailed;
  m_notices.HookFailed(failure);
}

void CEventHooks::Drop() {
  m_nDropped += m_queue.size();
  m_queue.clear();
}

void CEventHooks::Descriptors(std::vector<pollfd>& vecFds) const {
  for (const std::unique_ptr<CRunning>& running : m_vecRunning) running->pHook->Descriptors(vecFds);
}

std::optional<CEventHooks::TimePoint> CEventHooks::NextDeadline() const {
  std::optional<TimePoint> tNext;
  for (const std::unique_ptr<CRunning>& running : m_vecRunning)
    if (!running->bKilled) KeepEarlier(tNext, running->tStarted + TIME_LIMIT);
  if (m_tRolloutOver && !m_queue.empty()) KeepEarlier(tNext, *m_tRolloutOver + END_GRACE);
  return tNext;
}

bool CEventHooks::OnReady(int nFd, short nEvents) {
  bool bOwn = false;
  for (const std::unique_ptr<CRunning>& running : m_vecRunning)
    if (running->pHook->OnReady(nFd, nEvents)) {
      bOwn = true;
      break;  // its end may have taken it out of the list
    }
  m_vecEnded.clear();
  Pump();
  return bOwn;
}

void CEventHooks::OnTime() {
  const TimePoint tNow = m_clock.Now();
  for (const std::unique_ptr<CRunning>& running : m_vecRunning) {
    if (running->bKilled || tNow - running->tStarted < TIME_LIMIT) continue;
    running->bKilled = true;
    running->pHook->Kill();
  }
  if (m_tRolloutOver && tNow >= *m_tRolloutOver + END_GRACE) Drop();
  Pump();
}

void CEventHooks::EndNow() {
  m_bEndedNow = true;
  Drop();
  for (const std::unique_ptr<CRunning>& running : m_vecRunning) running->pHook->Kill();
}

}  // namespace fleet
