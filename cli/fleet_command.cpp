#include "cli/fleet_command.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>

#include "cli/exit_status.h"
#include "platform/fd_output.h"
#include "platform/signal_pipe.h"
#include "cli/fleet_loop.h"
#include "cli/fleet_texts.h"
#include "cli/fleet_view.h"
#include "cli/passwords.h"
#include "cli/cli_texts.h"
#include "cli/report_outputs.h"
#include "cli/report_words.h"
#include "fleet/hook_process.h"
#include "fleet/rollout_views.h"
#include "fleet/check_fleet.h"
#include "fleet/fleet_file.h"
#include "fleet/process_launcher.h"
#include "fleet/report_file.h"
#include "fleet/resume_report.h"
#include "fleet/upgrade_fleet.h"
#include "fleet/wave_list.h"

namespace cli {

namespace {

std::string ThisProgram() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

int UsageError(const std::string& strMessage) {
  platform::WriteAll(STDERR_FILENO, "zb-firmcast-cli: " + strMessage + "\n");
  return EXIT_USAGE;
}

// A refused file (said on standard error), or a stopping signal that came
// while it was read.
int ReadFailed(bool bInterrupted, int nSignal, const std::string& strMessage) {
  return bInterrupted ? ExitForSignal(nSignal) : UsageError(strMessage);
}

// --resume: what the earlier report says of each router (and its text, in
// strResumeText); the routers whose last line says they are done stay out.
std::optional<int> LeaveOutDone(const CliOptions& options, platform::CSignalPipe& signals, fleet::FleetFile& file,
                                fleet::RouterPasts& mapPasts, std::string& strResumeText) {
  if (fleet::ResumeError error;
      !fleet::ReadResumeReport(options.strResumeFile, signals, mapPasts, error, std::nullopt, &strResumeText))
    return ReadFailed(error.fault == fleet::ResumeFault::Interrupted, error.nSignal,
                      ResumeErrorText(options.strResumeFile, error));
  std::vector<fleet::FleetRouter> vecLeft;
  for (fleet::FleetRouter& r : file.vecRouters) {
    auto it = mapPasts.find(fleet::FleetAddressNumber(r.strAddress).value_or(0));
    if (it == mapPasts.end() || !it->second.lastResult || !fleet::IsDone(*it->second.lastResult))
      vecLeft.push_back(std::move(r));
  }
  const size_t nDone = file.vecRouters.size() - vecLeft.size();
  file.vecRouters = std::move(vecLeft);
  platform::WriteAll(PersonOutputFd(options), std::string(TEXT_FLEET_PREFIX) + ResumeCountsText(nDone, file.vecRouters.size()) + "\n");
  file.bAllPasswords = true;
  for (const fleet::FleetRouter& r : file.vecRouters) file.bAllPasswords = file.bAllPasswords && r.bOwnPasswords;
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

// The fleet file's routers, with --resume those left to do, what the
// report says of them and its text. An exit status when the file (or the
// earlier report) is refused.
std::optional<int> ReadRouters(const CliOptions& options, platform::CSignalPipe& signals, fleet::FleetFile& file,
                               fleet::RouterPasts& mapPasts, std::string& strResumeText) {
  if (fleet::FleetFileError error; !fleet::ReadFleetFile(options.strRoutersFile, signals, file, error))
    return ReadFailed(error.fault == fleet::FleetFileFault::Interrupted, error.nSignal,
                      FleetFileErrorText(options.strRoutersFile, error));
  for (const fleet::FleetRouter& r : file.vecRouters) {
    if (r.bOwnPasswords && options.bSeparateAdmin && !r.strAdmin)
      return UsageError(SeparateAdminNeedsAdminText(options.strRoutersFile, r.nLine));
  }
  // HH:MM is always ahead; a date and time may have passed already.
  const std::optional<fleet::WallTime>& tStop = options.fleet.rules.tStopStarting;
  if (tStop && *tStop <= std::chrono::system_clock::now()) return UsageError(StopTimePastText(options.strStopStartingAt));
  if (!options.strResumeFile.empty())
    if (std::optional<int> status = LeaveOutDone(options, signals, file, mapPasts, strResumeText)) return status;
  // The waves are cut from the routers this run starts.
  const std::vector<fleet::WaveStep>& vecWaves = options.fleet.rules.vecWaves;
  if (!vecWaves.empty() && !file.vecRouters.empty() && !fleet::ReachesFleet(vecWaves, file.vecRouters.size()))
    return UsageError(WavesShortText(vecWaves.back().nValue, file.vecRouters.size()));
  return std::nullopt;
}

// Each router's job: its own passwords, or the common ones.
std::vector<fleet::FleetJob> JobsOf(const CliOptions& options, const fleet::FleetFile& file,
                                    const fleet::RouterPasts& mapPasts, const std::string& strLogin,
                                    const std::string& strAdmin) {
  std::vector<fleet::FleetJob> vecJobs;
  for (const fleet::FleetRouter& r : file.vecRouters) {
    fleet::FleetJob job;
    job.strAddress = r.strAddress;
    job.strSite = r.strSite;
    // Only an upgrade cuts off the routers behind its router.
    if (options.command == Command::Upgrade) job.strBehind = r.strBehind;
    job.strLogin = r.bOwnPasswords ? r.strLogin : strLogin;
    job.strAdmin = r.bOwnPasswords ? r.strAdmin.value_or("") : options.bSeparateAdmin ? strAdmin : "";
    job.bSeparateAdmin = r.bOwnPasswords ? r.strAdmin.has_value() : options.bSeparateAdmin;
    fleet::GivePast(mapPasts, job);
    vecJobs.push_back(std::move(job));
  }
  return vecJobs;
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
  if (!strError.empty()) platform::WriteAll(STDERR_FILENO, "zb-firmcast-cli: " + strError + "\n");
  if (outcome.bReportFailed)
    platform::WriteAll(STDERR_FILENO, "zb-firmcast-cli: " + ReportWriteFailedText(outcome.strReportError) + "\n");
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
  if (std::string strError = CheckViews(options, asked); !strError.empty()) return UsageError(strError);
  fleet::CReportFile report;
  const std::string strReport = options.strReportFile.empty() ? options.strResumeFile : options.strReportFile;
  if (!strReport.empty())
    if (const int nErrno = report.Open(strReport); nErrno != 0) return UsageError(ReportOpenFailedText(strReport, nErrno));
  if (std::string strError = CheckViews(options, asked); !strError.empty()) return UsageError(strError);
  if (std::optional<int> status = ReadReportPasts(options, signals, mapPasts)) return *status;
  std::string strLogin, strAdmin;
  if (!file.bAllPasswords)
    if (std::optional<int> status = commonPasswords(strLogin, strAdmin)) return *status;
  const std::string strProgram = ThisProgram();
  if (strProgram.empty()) return UsageError(TEXT_NO_OWN_FILE);
  std::vector<fleet::FleetJob> vecJobs = JobsOf(options, file, mapPasts, strLogin, strAdmin);
  Wipe(strLogin);
  Wipe(strAdmin);
  for (fleet::FleetRouter& r : file.vecRouters) {
    Wipe(r.strLogin);
    if (r.strAdmin) Wipe(*r.strAdmin);
  }
  return Roll(options, std::move(vecJobs), report, strProgram, std::move(asked));
}

}  // namespace cli
