#include "cli/fleet_command.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <map>
#include <vector>

#include "cli/fd_output.h"
#include "fleet/fleet_file.h"
#include "fleet/results.h"
#include "fleet/resume_report.h"
#include "fleet/start_window.h"
#include "cli/fleet_supervisor.h"
#include "cli/fleet_texts.h"

namespace cli {

namespace {

std::string ThisProgram() {
  char sz[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", sz, sizeof sz - 1);
  if (n <= 0) return {};
  return std::string(sz, static_cast<size_t>(n));
}

}  // namespace

int RunFleetCommand(const FleetCommand& command, const CommonPasswords& commonPasswords, std::string& strError) {
  // Every file is read and checked before anything is asked: the fleet
  // file, then the report, then the passwords.
  fleet::FleetFile file;
  if (fleet::FleetFileError error; !fleet::ReadFleetFile(command.strRoutersFile, file, error)) {
    strError = FleetFileErrorText(command.strRoutersFile, error);
    return EXIT_USAGE;
  }
  for (const fleet::FleetRouter& r : file.vecRouters) {
    if (r.bOwnPasswords && command.bSeparateAdmin && !r.strAdmin) {
      strError = SeparateAdminNeedsAdminText(command.strRoutersFile, r.nLine);
      return EXIT_USAGE;
    }
  }
  FleetSettings settings;
  if (!command.strStopStartingAt.empty()) {
    // HH:MM is always ahead; a date and time may have passed already.
    settings.tStopStarting = fleet::ParseStopTime(command.strStopStartingAt, std::chrono::system_clock::now());
    if (!settings.tStopStarting || *settings.tStopStarting <= std::chrono::system_clock::now()) {
      strError = StopTimePastText(command.strStopStartingAt);
      return EXIT_USAGE;
    }
  }
  // --resume: the routers whose last line says they are done stay out.
  std::string strReportPath = command.strReportPath;
  if (!command.strResumePath.empty()) {
    std::map<std::uint32_t, fleet::Result> mapLastResult;
    if (fleet::ResumeError error; !fleet::ReadResumeReport(command.strResumePath, mapLastResult, error)) {
      strError = ResumeErrorText(command.strResumePath, error);
      return EXIT_USAGE;
    }
    std::vector<fleet::FleetRouter> vecLeft;
    for (fleet::FleetRouter& r : file.vecRouters) {
      auto it = mapLastResult.find(fleet::FleetAddressNumber(r.strAddress).value_or(0));
      if (it == mapLastResult.end() || !fleet::IsDone(it->second)) vecLeft.push_back(std::move(r));
    }
    const size_t nDone = file.vecRouters.size() - vecLeft.size();
    file.vecRouters = std::move(vecLeft);
    const int nSayFd = command.strReportPath == "-" ? STDERR_FILENO : STDOUT_FILENO;
    WriteAll(nSayFd, std::string(TEXT_FLEET_PREFIX) + ResumeCountsText(nDone, file.vecRouters.size()) + "\n");
    if (file.vecRouters.empty()) return EXIT_OK;
    file.bAllPasswords = true;
    for (const fleet::FleetRouter& r : file.vecRouters) file.bAllPasswords = file.bAllPasswords && r.bOwnPasswords;
    if (strReportPath.empty()) strReportPath = command.strResumePath;
  }
  if (!strReportPath.empty()) {
    settings.nReportFd = OpenFleetReport(strReportPath, strError);
    if (settings.nReportFd < 0) return EXIT_USAGE;
  }
  auto closeReport = [&] {
    if (settings.nReportFd >= 0) close(settings.nReportFd);
  };

  std::string strLogin, strAdmin;
  if (!file.bAllPasswords && !commonPasswords(strLogin, strAdmin, strError)) {
    closeReport();
    return EXIT_USAGE;
  }

  std::vector<FleetJob> vecJobs;
  for (const fleet::FleetRouter& r : file.vecRouters) {
    FleetJob job;
    job.strAddress = r.strAddress;
    job.strSite = r.strSite;
    if (r.bOwnPasswords) {
      job.strLogin = r.strLogin;
      job.strAdmin = r.strAdmin.value_or("");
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
  settings.strReportPath = strReportPath;
  settings.nRetries = command.nRetries;
  settings.nRetryDelaySeconds = command.nRetryDelaySeconds;
  settings.nCanary = command.nCanary;
  settings.nMaxFailures = command.nMaxFailures;
  settings.nMaxFailuresPercent = command.nMaxFailuresPercent;
  settings.nPerSite = command.nPerSite;
  settings.nTimeoutSeconds = command.nTimeoutSeconds;
  settings.pKind = command.pKind;
  settings.vecRunOptions = command.vecRunOptions;
  // With the report on standard output the display goes to standard error.
  settings.nDisplayFd = command.strReportPath == "-" ? STDERR_FILENO : STDOUT_FILENO;
  settings.bQuiet = command.bQuiet;
  settings.bTerminal = !command.bQuiet && IsTerminal(settings.nDisplayFd);
  int nExit = RunFleet(vecJobs, settings, strError);
  for (FleetJob& job : vecJobs) {
    std::fill(job.strLogin.begin(), job.strLogin.end(), '\0');
    std::fill(job.strAdmin.begin(), job.strAdmin.end(), '\0');
  }
  return nExit;
}

}  // namespace cli
