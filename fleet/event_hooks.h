// The event hooks (--on-event): for every router that ends, for the
// rollout's stop and for its end, the command runs with the event's JSON
// object on its standard input (hook_events.h). Hooks run beside the
// rollout, never in its way: at most MAX_RUNNING at once (the events after
// them wait their turn, in order; the rollout's end goes first), each at
// most TIME_LIMIT, after which it is ended with all it started. A hook that
// cannot start, fails (exit status not 0, a signal) or runs over its time
// is told to the front end, and the rollout goes on as if it had not been.
// Once the rollout is over the hooks still waiting may start for
// END_GRACE; the events left then are dropped (and counted), so that the
// program ends at most END_GRACE + TIME_LIMIT after its rollout; so are
// those of a program that ends at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fleet/fleet_clock.h"
#include "fleet/fleet_observer.h"
#include "fleet/fleet_settings.h"
#include "fleet/hook_launcher.h"
#include "fleet/loop_work.h"
#include "fleet/rollout_notices.h"

namespace fleet {

class CEventHooks final : public IFleetObserver, public ILoopWork {
 public:
  static constexpr std::size_t MAX_RUNNING = 4;
  static constexpr std::chrono::seconds TIME_LIMIT{10};
  static constexpr std::chrono::seconds END_GRACE{10};

  // exitStatusOf: the status the front end ends with, for the end's event.
  CEventHooks(IHookLauncher& launcher, IRolloutNotices& notices, const IFleetClock& clock,
              const std::vector<FleetJob>& vecJobs, std::function<int(const FleetOutcome&)> exitStatusOf);
  ~CEventHooks() override;

  void RouterEnded(size_t nRouter, const RouterEnd& end) override;
  void RolloutStopped(const RolloutStopInfo& stop) override;
  void FleetFinished(const FleetOutcome& outcome) override;

  void Descriptors(std::vector<pollfd>& vecFds) const override;
  std::optional<TimePoint> NextDeadline() const override;
  bool OnReady(int nFd, short nEvents) override;
  void OnTime() override;
  bool IsIdle() const override { return m_vecRunning.empty() && m_queue.empty(); }
  void EndNow() override;

  // How many hooks were started, how many of them were told as failed,
  // and how many events never reached a hook.
  std::size_t Started() const { return m_nStarted; }
  std::size_t Failed() const { return m_nFailed; }
  std::size_t Dropped() const { return m_nDropped; }

 private:
  struct Event {
    std::string strName;
    std::string strAddress;
    std::string strInput;
  };
  class CRunning;

  void Queue(Event event, bool bFirst = false);
  void Pump();
  void Ended(CRunning& running, const HookExit& exit);
  void Drop();

  IHookLauncher& m_launcher;
  IRolloutNotices& m_notices;
  const IFleetClock& m_clock;
  std::vector<std::string> m_vecAddresses;
  std::function<int(const FleetOutcome&)> m_exitStatusOf;
  std::map<Result, int> m_mapCounts;
  std::deque<Event> m_queue;
  std::vector<std::unique_ptr<CRunning>> m_vecRunning;
  // Hooks that ended, kept until no call of theirs is on the stack.
  std::vector<std::unique_ptr<CRunning>> m_vecEnded;
  std::optional<TimePoint> m_tRolloutOver;
  bool m_bEndedNow = false;
  std::size_t m_nStarted = 0;
  std::size_t m_nFailed = 0;
  std::size_t m_nDropped = 0;
};

}  // namespace fleet
