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
#include "fleet/check_fleet.h"
#include "fleet/fleet_file.h"
#include "fleet/fleet_jobs.h"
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

// A file or a setting refused: the line alone (the usage was right).
int Refused(const std::string& strMessage) {
  Complain(strMessage);
  return EXIT_USAGE;
}

// The fleet file's routers, with --resume those left to do. False with the
// message when the file (or the earlier report) is refused, or with none
// when a signal ended the wait for a list that a pipe brings.
bool ReadRouters(const CliOptions& options, int nStopFd, fleet::FleetFile& file, std::string& strError) {
  fleet::FleetFileError error;
  const bool bRead = options.strRoutersFile == "-" ? fleet::ReadFleetInput(STDIN_FILENO, nStopFd, file, error)
                                                   : fleet::ReadFleetFile(options.strRoutersFile, file, error, nStopFd);
  if (!bRead) {
    if (error.fault != fleet::FleetFileFault::Stopped) strError = FleetFileErrorText(options.strRoutersFile, error);
    return false;
  }
  if (const fleet::FleetRouter* pRouter = fleet::FirstWithoutAdmin(file, options.bSeparateAdmin)) {
    strError = SeparateAdminNeedsAdminText(options.strRoutersFile, pRouter->nLine);
    return false;
  }
  // HH:MM is always ahead; a date and time may have passed already.
  const std::optional<fleet::WallTime>& tStop = options.fleet.rules.tStopStarting;
  if (tStop && *tStop <= std::chrono::system_clock::now()) {
    strError = StopTimePastText(options.strStopStartingAt);
    return false;
  }
  if (options.strResumeFile.empty()) return true;
  std::map<std::uint32_t, fleet::Result> mapLastResult;
  if (fleet::ResumeError resumeError; !fleet::ReadResumeReport(options.strResumeFile, mapLastResult, resumeError)) {
    strError = ResumeErrorText(options.strResumeFile, resumeError);
    return false;
  }
  const std::size_t nDone = fleet::LeaveOutDone(file, mapLastResult);
  platform::WriteAll(PersonOutputFd(options),
                     std::string(TEXT_FLEET_PREFIX) + ResumeCountsText(nDone, file.vecRouters.size()) + "\n");
  return true;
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
  if (!strError.empty()) Complain(strError);
  if (outcome.bReportFailed) Complain(ReportWriteFailedText(outcome.strReportError));
  return strError.empty() ? ExitStatusOf(outcome) : EXIT_FAILED;
}

}  // namespace

int RunFleet(const CliOptions& options, platform::CSignalPipe& signals, const CommonPasswords& commonPasswords) {
  // Every file is read and checked before anything is asked: the fleet
  // file, then the report, then the passwords.
  fleet::FleetFile file;
  std::string strError;
  if (!ReadRouters(options, signals.ReadFd(), file, strError)) {
    if (!strError.empty()) return Refused(strError);
    // A signal ended the wait for the list a pipe brings.
    const std::vector<int> vecSignals = signals.Take();
    return ExitForSignal(vecSignals.empty() ? SIGINT : vecSignals.front());
  }
  if (file.vecRouters.empty()) return EXIT_OK;  // a resume with nothing left
  fleet::CReportFile report;
  const std::string strReport = options.strReportFile.empty() ? options.strResumeFile : options.strReportFile;
  if (!strReport.empty())
    if (const int nErrno = report.Open(strReport); nErrno != 0) return Refused(ReportOpenFailedText(strReport, nErrno));
  std::string strLogin, strAdmin;
  if (!file.bAllPasswords && !commonPasswords(strLogin, strAdmin, strError))
    return strError.empty() ? EXIT_USAGE : Refused(strError);
  const std::string strProgram = ThisProgram();
  if (strProgram.empty()) return Refused(TEXT_NO_OWN_FILE);
  std::vector<fleet::FleetJob> vecJobs = fleet::JobsOf(file, strLogin, strAdmin, options.bSeparateAdmin);
  platform::WipeSecret(strLogin);
  platform::WipeSecret(strAdmin);
  return Roll(options, std::move(vecJobs), report, strProgram);
}

}  // namespace cli
