/*
 * Turns the fleet file and the options into one job per router and hands the jobs to RunFleet,
 * whose exit status it returns. A refusal before that call gives EXIT_USAGE with a message, and
 * closes the report if it was already open. Passwords on a router's own line take precedence over
 * the common ones.
 */
#include "cli/fleet_command.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "cli/fd_output.h"
#include "cli/fleet_file.h"
#include "cli/fleet_supervisor.h"
#include "cli/fleet_texts.h"

namespace cli {

namespace {

std::string ThisProgram() {
  char sz[PATH_MAX];
  // readlink adds no terminating NUL, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", sz, sizeof sz - 1);
  if (n <= 0) return {};
  return std::string(sz, static_cast<size_t>(n));
}

}  // namespace

int RunFleetCommand(const FleetCommand& command, const CommonPasswords& commonPasswords, std::string& strError) {
  // Every file is read and checked before anything is asked: the fleet
  // file, then the report, then the passwords.
  FleetFile file;
  if (!ReadFleetFile(command.strRoutersFile, file, strError)) return EXIT_USAGE;
  for (const FleetRouter& r : file.vecRouters) {
    // With --separate-admin, "ADDRESS pw1" is refused and "ADDRESS pw1 pw2" passes. A line without
    // passwords passes too, as it takes both common ones.
    if (r.bOwnPasswords && command.bSeparateAdmin && !r.strAdmin) {
      strError = SeparateAdminNeedsAdminText(command.strRoutersFile, r.nLine);
      return EXIT_USAGE;
    }
  }
  FleetSettings settings;
  if (!command.strReportPath.empty()) {
    settings.nReportFd = OpenFleetReport(command.strReportPath, strError);
    if (settings.nReportFd < 0) return EXIT_USAGE;
  }
  auto closeReport = [&] {
    if (settings.nReportFd >= 0) close(settings.nReportFd);
  };

  std::string strLogin, strAdmin;
  // The callback is skipped when every line has passwords, so nothing is asked needlessly.
  if (!file.bAllPasswords && !commonPasswords(strLogin, strAdmin, strError)) {
    closeReport();
    return EXIT_USAGE;
  }

  std::vector<FleetJob> vecJobs;
  for (const FleetRouter& r : file.vecRouters) {
    FleetJob job;
    job.strAddress = r.strAddress;
    if (r.bOwnPasswords) {
      job.strLogin = r.strLogin;
      job.strAdmin = r.strAdmin.value_or("");
      // The line alone decides here: two passwords mean a separate administrator password even
      // without the option.
      job.bSeparateAdmin = r.strAdmin.has_value();
    } else {
      job.strLogin = strLogin;
      job.strAdmin = command.bSeparateAdmin ? strAdmin : "";
      job.bSeparateAdmin = command.bSeparateAdmin;
    }
    vecJobs.push_back(std::move(job));
  }

  settings.strExecutable = command.strExecutable.empty() ? ThisProgram() : command.strExecutable;
  if (settings.strExecutable.empty()) {
    strError = TEXT_NO_OWN_FILE;
    closeReport();
    return EXIT_USAGE;
  }
  settings.nJobs = command.nJobs;
  settings.strReportPath = command.strReportPath;
  settings.nTimeoutSeconds = command.nTimeoutSeconds;
  settings.pKind = command.pKind;
  settings.vecRunOptions = command.vecRunOptions;
  // With the report on standard output the display goes to standard error.
  settings.nDisplayFd = command.strReportPath == "-" ? STDERR_FILENO : STDOUT_FILENO;
  settings.bQuiet = command.bQuiet;
  // Quiet mode turns off redrawing even on a terminal.
  settings.bTerminal = !command.bQuiet && IsTerminal(settings.nDisplayFd);
  int nExit = RunFleet(vecJobs, settings, strError);
  for (FleetJob& job : vecJobs) {
    std::fill(job.strLogin.begin(), job.strLogin.end(), '\0');
    std::fill(job.strAdmin.begin(), job.strAdmin.end(), '\0');
  }
  return nExit;
}

}  // namespace cli
