// What a rollout runs beside the front end's view of it: the outputs kept
// as it goes (live_outputs.h) and the event hooks (event_hooks.h), made
// from what the front end was asked for, with one fan (observer_fan.h)
// that tells the view and then each of them every event, and holds their
// work on the host's loop.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fleet/event_hooks.h"
#include "fleet/fleet_clock.h"
#include "fleet/hook_launcher.h"
#include "fleet/live_outputs.h"
#include "fleet/observer_fan.h"
#include "fleet/report_history.h"
#include "fleet/rollout_notices.h"

namespace fleet {

struct RolloutViewsAsked {
  std::vector<ReportOutput> vecOutputs;  // none: no outputs
  // The report resumed and the one appended to, as given ("": none; "-":
  // standard output), and the resumed one's text.
  std::string strResumeFile;
  std::string strReportFile;
  std::string strResumeText;
  HistoryRules rules;
  std::vector<std::string> vecHookCommand;  // the program and its arguments; none: no hooks
  std::function<int(const FleetOutcome&)> exitStatusOf;
};

// The reports the outputs show, as report would be given them: the one
// resumed, then the one appended to when that is another file.
std::vector<std::string> ReportsShown(const std::string& strResumeFile, const std::string& strReportFile);

class CRolloutViews {
 public:
  CRolloutViews(RolloutViewsAsked asked, const std::vector<FleetJob>& vecJobs, IFleetObserver& view,
                const ILiveOutputsWords& words, IRolloutNotices& notices, const IFleetClock& clock);
  ~CRolloutViews();
  CRolloutViews(const CRolloutViews&) = delete;
  CRolloutViews& operator=(const CRolloutViews&) = delete;

  // The view and the others: the engine's observer and the loop's work.
  CObserverFan& Observers() { return m_fan; }
  // The hooks (nullptr: none asked for).
  const CEventHooks* Hooks() const { return m_pHooks.get(); }

 private:
  CObserverFan m_fan;
  std::unique_ptr<CLiveOutputs> m_pOutputs;
  std::unique_ptr<IHookLauncher> m_pHookLauncher;
  std::unique_ptr<CEventHooks> m_pHooks;
};

}  // namespace fleet
