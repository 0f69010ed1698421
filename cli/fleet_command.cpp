#include "cli/fleet_command.h"

#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>

#include "cli/exit_status.h"
#include "platform/fd_output.h"
#include "cli/fleet_loop.h"
#include "cli/fleet_texts.h"
#include "cli/fleet_view.h"
#include "cli/cli_texts.h"
#include "platform/secret_text.h"
#include "platform/signal_pipe.h"
#include "cli/report_outputs.h"
#include "cli/report_words.h"
#include "fleet/check_fleet.h"
#include "fleet/fleet_file.h"
#include "fleet/fleet_jobs.h"
#include "fleet/hook_process.h"
#include "fleet/process_launcher.h"
#include "fleet/report_file.h"
#include "fleet/resume_report.h"
#include "fleet/rollout_views.h"
#include "fleet/upgrade_fleet.h"
#include "fleet/wave_list.h"

namespace cli {

namespace {

std::string ThisProgram() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

// A file or a setting refused: the line alone (the usage was right).
int Refused(const std::string& strMessage) {
  Complain(strMessage);
  return EXIT_USAGE;
}

// A refused file (said on standard error), or a stopping signal that came
// while it was read.
int ReadFailed(bool bInterrupted, int nSignal, const std::string& strMessage) {
  return bInterrupted ? ExitForSignal(nSignal) : Refused(strMessage);
}

// The fleet file's routers (from standard input for "-"), with --resume
// those left to do, what the earlier report says of them and its text. An
// exit status when the file (or the earlier report) is refused, or a
// signal ended the wait for a list that a pipe brings.
std::optional<int> ReadRouters(const CliOptions& options, platform::CSignalPipe& signals, fleet::FleetFile& file,
                               fleet::RouterPasts& mapPasts, std::string& strResumeText) {
  fleet::FleetFileError error;
  const bool bRead = options.strRoutersFile == "-" ? fleet::ReadFleetInput(STDIN_FILENO, signals, file, error)
                                                   : fleet::ReadFleetFile(options.strRoutersFile, signals, file, error);
  if (!bRead)
    return ReadFailed(error.fault == fleet::FleetFileFault::Interrupted, error.nSignal,
                      FleetFileErrorText(options.strRoutersFile, error));
  if (const fleet::FleetRouter* pRouter = fleet::FirstWithoutAdmin(file, options.bSeparateAdmin))
    return Refused(SeparateAdminNeedsAdminText(options.strRoutersFile, pRouter->nLine));
  // HH:MM is always ahead; a date and time may have passed already.
  const std::optional<fleet::WallTime>& tStop = options.fleet.rules.tStopStarting;
  if (tStop && *tStop <= std::chrono::system_clock::now()) return Refused(StopTimePastText(options.strStopStartingAt));
  if (!options.strResumeFile.empty()) {
    if (fleet::ResumeError resumeError;
        !fleet::ReadResumeReport(options.strResumeFile, signals, mapPasts, resumeError, std::nullopt, &strResumeText))
      return ReadFailed(resumeError.fault == fleet::ResumeFault::Interrupted, resumeError.nSignal,
                        ResumeErrorText(options.strResumeFile, resumeError));
    const std::size_t nDone = fleet::LeaveOutDone(file, mapPasts);
    platform::WriteAll(PersonOutputFd(options),
                       std::string(TEXT_FLEET_PREFIX) + ResumeCountsText(nDone, file.vecRouters.size()) + "\n");
  }
  // The waves are cut from the routers this run starts.
  const std::vector<fleet::WaveStep>& vecWaves = options.fleet.rules.vecWaves;
  if (!vecWaves.empty() && !file.vecRouters.empty() && !fleet::ReachesFleet(vecWaves, file.vecRouters.size()))
    return Refused(WavesShortText(vecWaves.back().nValue, file.vecRouters.size()));
  return std::nullopt;
}

// Without --resume, an upgrade's routers carry what the report the lines go
// to already says of them (a check's lines carry no past). The report is
// this process's by now.
std::optional<int> ReadReportPasts(const CliOptions& options, platform::CSignalPipe& signals,
                                   fleet::RouterPasts& mapPasts) {
  if (!options.strResumeFile.empty() || options.command == Command::Check) return std::nullopt;
  if (fleet::ResumeError error; !fleet::ReadAppendedReport(options.strReportFile, signals, mapPasts, error))
    return ReadFailed(error.fault == fleet::ResumeFault::Interrupted, error.nSignal,
                      ResumeErrorText(options.strReportFile, error));
  return std::nullopt;
}

// The outputs and the hook asked for, checked before anything is asked
// (and again once the report is open: an output may name it otherwise):
// "" or the message of wrong usage.
std::string CheckViews(const CliOptions& options, fleet::RolloutViewsAsked& asked) {
  if (std::string strError = ReportOutputsOf(options, asked.vecOutputs); !strError.empty()) return strError;
  // None of them may be a file this run reads or appends to.
  for (const std::string* pInput :
       {&options.strReportFile, &options.strResumeFile, &options.strRoutersFile, &options.strPasswordFile})
    if (!pInput->empty() && *pInput != "-")
      if (std::string strError = OutputIsInputText(asked.vecOutputs, *pInput); !strError.empty()) return strError;
  if (!options.strOnEvent.empty() && !fleet::IsRunnableProgram(options.strOnEvent))
    return OnEventNotRunnableText(options.strOnEvent);
  asked.strResumeFile = options.strResumeFile;
  asked.strReportFile = options.strReportFile;
  asked.rules = ReportHistoryRules();
  asked.vecHookCommand.clear();
  if (!options.strOnEvent.empty()) asked.vecHookCommand.push_back(options.strOnEvent);
  asked.vecHookCommand.insert(asked.vecHookCommand.end(), options.vecOnEventArgs.begin(), options.vecOnEventArgs.end());
  asked.exitStatusOf = [](const fleet::FleetOutcome& outcome) { return ExitStatusOf(outcome); };
  return "";
}

// The rollout itself, on this process's loop; its exit status.
int Roll(const CliOptions& options, std::vector<fleet::FleetJob> vecJobs, fleet::CReportFile& report,
         const std::string& strProgram, fleet::RolloutViewsAsked asked) {
  fleet::CUpgradeFleet upgrades(options.fleet.run);
  fleet::CCheckFleet checks(options.fleet.run);
  const bool bCheck = options.command == Command::Check;
  fleet::IFleetKind& kind = bCheck ? static_cast<fleet::IFleetKind&>(checks) : upgrades;
  fleet::CProcessLauncher launcher(strProgram, kind);
  const CFleetWords words;
  const fleet::CSystemFleetClock clock;
  const FleetViewSetup setup{options.fleet, PersonOutputFd(options), options.bQuiet, bCheck ? &checks : nullptr};
  std::unique_ptr<CFleetView> view;
  if (!options.bQuiet && platform::IsTerminal(setup.nFd)) view = std::make_unique<CLiveTable>(setup, vecJobs);
  else view = std::make_unique<CPlainLines>(setup, vecJobs);
  // Beside the view: the outputs kept as it goes and the hooks.
  const CRolloutPageWords pageWords(fleet::ReportsShown(options.strResumeFile, options.strReportFile));
  fleet::CRolloutViews views(std::move(asked), vecJobs, *view, pageWords, *view, clock);
  // The engine keeps the jobs, and wipes their passwords when it goes.
  fleet::CFleetEngine engine(std::move(vecJobs), options.fleet, {kind, launcher, views.Observers(), report, words, clock});
  const std::string strError = DriveFleet(engine, *view, views.Observers());
  if (const fleet::CEventHooks* pHooks = views.Hooks(); pHooks && (pHooks->Failed() > 0 || pHooks->Dropped() > 0))
    platform::WriteAll(setup.nFd, TEXT_FLEET_PREFIX +
                                      HooksSummaryText(pHooks->Started(), pHooks->Failed(), pHooks->Dropped()) + "\n");
  fleet::FleetOutcome outcome = engine.Outcome();
  if (!strError.empty()) Complain(strError);
  if (outcome.bReportFailed) Complain(ReportWriteFailedText(outcome.strReportError));
  return strError.empty() ? ExitStatusOf(outcome) : EXIT_FAILED;
}

}  // namespace

int RunFleet(const CliOptions& options, platform::CSignalPipe& signals, const CommonPasswords& commonPasswords) {
  // Every file is read and checked before anything is asked: the fleet
  // file, the earlier report, then the report (held, then read), then the
  // passwords.
  fleet::FleetFile file;
  fleet::RouterPasts mapPasts;
  fleet::RolloutViewsAsked asked;
  if (std::optional<int> status = ReadRouters(options, signals, file, mapPasts, asked.strResumeText)) return *status;
  if (file.vecRouters.empty()) return EXIT_OK;  // a resume with nothing left
  if (std::string strError = CheckViews(options, asked); !strError.empty()) return Refused(strError);
  fleet::CReportFile report;
  const std::string strReport = options.strReportFile.empty() ? options.strResumeFile : options.strReportFile;
  if (!strReport.empty())
    if (const int nErrno = report.Open(strReport); nErrno != 0) return Refused(ReportOpenFailedText(strReport, nErrno));
  if (std::string strError = CheckViews(options, asked); !strError.empty()) return Refused(strError);
  if (std::optional<int> status = ReadReportPasts(options, signals, mapPasts)) return *status;
  fleet::CommonLogin common{"", "", options.bSeparateAdmin};
  if (!file.bAllPasswords)
    if (std::optional<int> status = commonPasswords(common.strLogin, common.strAdmin)) return *status;
  const std::string strProgram = ThisProgram();
  if (strProgram.empty()) return Refused(TEXT_NO_OWN_FILE);
  std::vector<fleet::FleetJob> vecJobs = fleet::JobsOf(file, common, mapPasts, options.command == Command::Upgrade);
  platform::WipeSecret(common.strLogin);
  platform::WipeSecret(common.strAdmin);
  return Roll(options, std::move(vecJobs), report, strProgram, std::move(asked));
}

}  // namespace cli
