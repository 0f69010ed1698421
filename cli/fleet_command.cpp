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
#include "fleet/check_fleet.h"
#include "fleet/fleet_file.h"
#include "fleet/process_launcher.h"
#include "fleet/report_file.h"
#include "fleet/resume_report.h"
#include "fleet/upgrade_fleet.h"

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

// --resume: what the earlier report says of each router; the routers whose
// last line says they are done stay out.
std::optional<int> LeaveOutDone(const CliOptions& options, platform::CSignalPipe& signals, fleet::FleetFile& file,
                                fleet::RouterPasts& mapPasts) {
  if (fleet::ResumeError error; !fleet::ReadResumeReport(options.strResumeFile, signals, mapPasts, error))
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

// The fleet file's routers, with --resume those left to do, and what the
// report says of them. An exit status when the file (or the earlier
// report) is refused.
std::optional<int> ReadRouters(const CliOptions& options, platform::CSignalPipe& signals, fleet::FleetFile& file,
                               fleet::RouterPasts& mapPasts) {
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
  if (options.strResumeFile.empty()) return std::nullopt;
  return LeaveOutDone(options, signals, file, mapPasts);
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
    job.strLogin = r.bOwnPasswords ? r.strLogin : strLogin;
    job.strAdmin = r.bOwnPasswords ? r.strAdmin.value_or("") : options.bSeparateAdmin ? strAdmin : "";
    job.bSeparateAdmin = r.bOwnPasswords ? r.strAdmin.has_value() : options.bSeparateAdmin;
    fleet::GivePast(mapPasts, job);
    vecJobs.push_back(std::move(job));
  }
  return vecJobs;
}

// The rollout itself, on this process's loop; its exit status.
int Roll(const CliOptions& options, std::vector<fleet::FleetJob> vecJobs, fleet::CReportFile& report,
         const std::string& strProgram) {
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
  // The engine keeps the jobs, and wipes their passwords when it goes.
  fleet::CFleetEngine engine(std::move(vecJobs), options.fleet, {kind, launcher, *view, report, words, clock});
  const std::string strError = DriveFleet(engine, *view);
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
  if (std::optional<int> status = ReadRouters(options, signals, file, mapPasts)) return *status;
  if (file.vecRouters.empty()) return EXIT_OK;  // a resume with nothing left
  fleet::CReportFile report;
  const std::string strReport = options.strReportFile.empty() ? options.strResumeFile : options.strReportFile;
  if (!strReport.empty())
    if (const int nErrno = report.Open(strReport); nErrno != 0) return UsageError(ReportOpenFailedText(strReport, nErrno));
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
  return Roll(options, std::move(vecJobs), report, strProgram);
}

}  // namespace cli
