// What a fleet's rollout runs beside its view (fleet_view.h): the outputs
// kept as it goes (--html, --inventory, --junit, --metrics, written as
// report writes them, with a line on how far the rollout is until the
// final ones) and the event hooks (--on-event), with their words. Each
// hears every event after the view; their work is on the host's loop.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/fleet_view.h"
#include "fleet/event_hooks.h"
#include "fleet/fleet_clock.h"
#include "fleet/hook_launcher.h"
#include "fleet/live_outputs.h"
#include "fleet/observer_fan.h"
#include "fleet/report_outputs.h"

namespace cli {

// The outputs and the hook asked for, checked before anything is asked:
// "" or the message of wrong usage (an output that is "-", two outputs of
// one file, an output that is the report or the resumed one, a hook's
// program that cannot be run). Once the report is open, call it again: an
// output may name the report under another name.
std::string CheckRolloutViews(const CliOptions& options, std::vector<fleet::ReportOutput>& vecOutputs);

class CRolloutWatchers {
 public:
  // strResumeText: the text of the report resumed ("" without --resume).
  CRolloutWatchers(const CliOptions& options, std::vector<fleet::ReportOutput> vecOutputs,
                   const std::string& strResumeText, const std::vector<fleet::FleetJob>& vecJobs, CFleetView& view,
                   const fleet::IFleetClock& clock);
  ~CRolloutWatchers();
  CRolloutWatchers(const CRolloutWatchers&) = delete;
  CRolloutWatchers& operator=(const CRolloutWatchers&) = delete;

  // The view and the watchers: the engine's observer and the loop's work.
  fleet::CObserverFan& Observers() { return m_fan; }
  // After the rollout, on the person's output: how the hooks went, when
  // any failed or an event never reached one.
  void TellEnd(int nFd) const;

 private:
  class CLiveWords;
  class CHookWords;

  fleet::CObserverFan m_fan;
  std::unique_ptr<CLiveWords> m_pLiveWords;
  std::unique_ptr<fleet::CLiveOutputs> m_pOutputs;
  std::unique_ptr<CHookWords> m_pHookWords;
  std::unique_ptr<fleet::IHookLauncher> m_pHookLauncher;
  std::unique_ptr<fleet::CEventHooks> m_pHooks;
};

}  // namespace cli
