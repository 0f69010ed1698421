/*
 * Builds what a rollout runs beside the front end's view and joins it all in one fan. The
 * constructor adds the view first, then the live outputs, then the hooks; a part whose list in the
 * request is empty is not made and its pointer stays null.
 */
#include "fleet/rollout_views.h"

#include <algorithm>

#include "fleet/hook_process.h"

namespace fleet {

namespace {

// Where the rollout's lines go among the reports shown: after the resumed
// report's own lines when they are appended to it.
LiveLines LinesOf(const RolloutViewsAsked& asked) {
  const std::string& strText = asked.strResumeText;
  if (asked.strResumeFile.empty()) return {0, 1};
  if (!asked.strReportFile.empty() && asked.strReportFile != asked.strResumeFile) return {1, 1};
  // An unfinished last line counts as a line: "a\nb" and "a\nb\n" both give 2, so the rollout's
  // first line is number 3.
  const int nLines = static_cast<int>(std::count(strText.begin(), strText.end(), '\n')) +
                     (!strText.empty() && strText.back() != '\n' ? 1 : 0);
  return {0, nLines + 1};
}

}  // namespace

std::vector<std::string> ReportsShown(const std::string& strResumeFile, const std::string& strReportFile) {
  std::vector<std::string> vecFiles;
  if (!strResumeFile.empty()) vecFiles.push_back(strResumeFile);
  if (!strReportFile.empty() && strReportFile != "-" && strReportFile != strResumeFile) vecFiles.push_back(strReportFile);
  return vecFiles;
}

CRolloutViews::CRolloutViews(RolloutViewsAsked asked, const std::vector<FleetJob>& vecJobs, IFleetObserver& view,
                             const ILiveOutputsWords& words, IRolloutNotices& notices, const IFleetClock& clock) {
  m_fan.Add(view);
  if (!asked.vecOutputs.empty()) {
    CReportHistory history(asked.rules);
    history.AddReportText(asked.strResumeText, 0);
    // LinesOf reads only the file names and the resumed text, so moving vecOutputs in the same
    // call cannot disturb it.
    m_pOutputs = std::make_unique<CLiveOutputs>(std::move(asked.vecOutputs), std::move(history), LinesOf(asked),
                                                vecJobs.size(), words, notices, clock);
    m_fan.Add(*m_pOutputs, m_pOutputs.get());
  }
  if (!asked.vecHookCommand.empty()) {
    m_pHookLauncher = std::make_unique<CHookProcessLauncher>(std::move(asked.vecHookCommand));
    // The hooks get a reference to the launcher, so it is made first; being declared before them,
    // it is also destroyed after them.
    m_pHooks = std::make_unique<CEventHooks>(*m_pHookLauncher, notices, clock, vecJobs, std::move(asked.exitStatusOf));
    m_fan.Add(*m_pHooks, m_pHooks.get());
  }
}

CRolloutViews::~CRolloutViews() = default;

}  // namespace fleet
