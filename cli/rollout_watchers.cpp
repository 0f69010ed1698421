#include "cli/rollout_watchers.h"

#include <algorithm>

#include "cli/exit_status.h"
#include "cli/fleet_texts.h"
#include "cli/report_outputs.h"
#include "cli/report_words.h"
#include "device/zbn30e_profile.h"
#include "fleet/event_hooks.h"
#include "fleet/hook_process.h"
#include "fleet/live_outputs.h"
#include "platform/fd_output.h"
#include "run/revision_gate.h"

namespace cli {

namespace {

// The reports the outputs show, as report would be given them: the one
// resumed, then the one appended to when that is another.
std::vector<std::string> ReportsShown(const CliOptions& options) {
  std::vector<std::string> vecFiles;
  if (!options.strResumeFile.empty()) vecFiles.push_back(options.strResumeFile);
  if (!options.strReportFile.empty() && options.strReportFile != "-" && options.strReportFile != options.strResumeFile)
    vecFiles.push_back(options.strReportFile);
  return vecFiles;
}

// Where the rollout's lines go among them: after the resumed report's own
// lines when they are appended to it.
fleet::LiveLines LinesOf(const CliOptions& options, const std::string& strResumeText) {
  const bool bAppendsToResumed = options.strReportFile.empty() || options.strReportFile == options.strResumeFile;
  if (options.strResumeFile.empty() || !bAppendsToResumed) return {options.strResumeFile.empty() ? 0 : 1, 1};
  const int nLines = static_cast<int>(std::count(strResumeText.begin(), strResumeText.end(), '\n')) +
                     (!strResumeText.empty() && strResumeText.back() != '\n' ? 1 : 0);
  return {0, nLines + 1};
}

}  // namespace

class CRolloutWatchers::CLiveWords final : public fleet::ILiveOutputsWords {
 public:
  CLiveWords(std::vector<std::string> vecFiles, CFleetView& view) : m_vecFiles(std::move(vecFiles)), m_view(view) {}
  fleet::HtmlWords PageWords(const fleet::RolloutSummary& summary, const fleet::CReportHistory& history,
                             fleet::WallTime tNow, const std::optional<fleet::LiveProgress>& progress) const override {
    const ReportReading reading{m_vecFiles, history.LineCount() + history.Unreadable().size(),
                                history.Unreadable().size(), BuiltInRevision(Zbn30eProfile())};
    fleet::HtmlWords words = ReportHtmlWords(summary, reading, tNow);
    if (progress) words.vecLead.insert(words.vecLead.begin(), LiveProgressText(*progress));
    return words;
  }
  void OutputFailed(const fleet::ReportOutput& output, const fleet::OutputFailure& failure) override {
    m_view.Notice(OutputFailedText(output, failure));
  }

 private:
  std::vector<std::string> m_vecFiles;
  CFleetView& m_view;
};

class CRolloutWatchers::CHookWords final : public fleet::IHookReporter {
 public:
  explicit CHookWords(CFleetView& view) : m_view(view) {}
  void HookFailed(const fleet::HookFailure& failure) override { m_view.Notice(HookFailedText(failure)); }

 private:
  CFleetView& m_view;
};

std::string CheckRolloutViews(const CliOptions& options, std::vector<fleet::ReportOutput>& vecOutputs) {
  if (std::string strError = ReportOutputsOf(options, vecOutputs); !strError.empty()) return strError;
  for (const std::string* pReport : {&options.strReportFile, &options.strResumeFile})
    if (!pReport->empty() && *pReport != "-")
      if (std::string strError = OutputIsReportText(vecOutputs, *pReport); !strError.empty()) return strError;
  if (!options.strOnEvent.empty() && !fleet::IsRunnableProgram(options.strOnEvent))
    return OnEventNotRunnableText(options.strOnEvent);
  return "";
}

CRolloutWatchers::CRolloutWatchers(const CliOptions& options, std::vector<fleet::ReportOutput> vecOutputs,
                                   const std::string& strResumeText, const std::vector<fleet::FleetJob>& vecJobs,
                                   CFleetView& view, const fleet::IFleetClock& clock) {
  m_fan.Add(view);
  if (!vecOutputs.empty()) {
    fleet::CReportHistory history(ReportHistoryRules());
    if (!strResumeText.empty()) history.AddReportText(strResumeText, 0);
    m_pLiveWords = std::make_unique<CLiveWords>(ReportsShown(options), view);
    m_pOutputs = std::make_unique<fleet::CLiveOutputs>(std::move(vecOutputs), std::move(history),
                                                       LinesOf(options, strResumeText), vecJobs.size(),
                                                       *m_pLiveWords, clock);
    m_fan.Add(*m_pOutputs, m_pOutputs.get());
  }
  if (!options.strOnEvent.empty()) {
    std::vector<std::string> vecCommand = {options.strOnEvent};
    vecCommand.insert(vecCommand.end(), options.vecOnEventArgs.begin(), options.vecOnEventArgs.end());
    m_pHookWords = std::make_unique<CHookWords>(view);
    m_pHookLauncher = std::make_unique<fleet::CHookProcessLauncher>(std::move(vecCommand));
    m_pHooks = std::make_unique<fleet::CEventHooks>(*m_pHookLauncher, *m_pHookWords, clock, vecJobs,
                                                    [](const fleet::FleetOutcome& outcome) { return ExitStatusOf(outcome); });
    m_fan.Add(*m_pHooks, m_pHooks.get());
  }
}

CRolloutWatchers::~CRolloutWatchers() = default;

void CRolloutWatchers::TellEnd(int nFd) const {
  if (!m_pHooks || (m_pHooks->Failed() == 0 && m_pHooks->Dropped() == 0)) return;
  platform::WriteAll(nFd, TEXT_FLEET_PREFIX + HooksSummaryText(m_pHooks->Started(), m_pHooks->Failed(),
                                                               m_pHooks->Dropped()) + "\n");
}

}  // namespace cli
