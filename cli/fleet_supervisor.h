// The fleet parent: one child process per router (this same program in its
// --child mode), at most N at once, all watched from one poll() loop; the
// live table or the plain lines; the report line of each router as it ends;
// Ctrl-C handling; the rollout's order and stops (rollout_plan.h). No threads.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/fleet_table.h"
#include "fleet/report_line.h"

namespace cli {

struct FleetJob {
  std::string strAddress;
  std::string strLogin;
  std::string strAdmin;  // empty = the login password
  bool bSeparateAdmin = false;
  std::string strSite;  // the fleet file's site=NAME; empty: none
};

// A fleet whose children run another command than the upgrade (check
// --routers, check_fleet.h): how they are started, what their report lines
// say, and what the parent writes for a router whose child left none.
class IFleetKind {
 public:
  virtual ~IFleetKind() = default;
  // The child's command line (argv, the program first).
  virtual std::vector<std::string> ChildArguments(const std::string& strProgram, const FleetJob& job) const = 0;
  // The child's report line: true with the row's phase and result column
  // when it is a whole report of this kind.
  virtual bool ReadReport(const std::string& strReport, RouterPhase& phase, std::string& strResult) = 0;
  // The line for a router whose child ended without one (died, killed, not
  // started), from what the parent knows.
  virtual fleet::ReportLine ReportWithoutChild(const fleet::ReportLine& report) const = 0;
  // The kind's own summary line after the fleet's (empty: none).
  virtual std::string Summary() const = 0;
};

struct FleetSettings {
  std::string strExecutable;  // run as: <exe> upgrade ADDRESS [--separate-admin] --child
  int nJobs = 4;
  std::string strReportPath;  // empty = no report, "-" = standard output
  // The report already opened (OpenFleetReport), which the fleet then owns
  // and closes; -1: the fleet opens strReportPath itself.
  int nReportFd = -1;
  int nDisplayFd = 1;         // where the table or the plain lines go
  bool bTerminal = false;     // the live table (else plain lines)
  bool bQuiet = false;        // plain lines of the failures and the summary only
  // A run that says nothing for this long is taken for hung: it is killed
  // and fails. Every wait of a run is far shorter (the flash write reports
  // each second).
  int nSilenceLimitMs = 300000;
  // Each run's own limit (the child's --timeout; 0: the child's default).
  int nTimeoutSeconds = 0;
  // nullptr: an upgrade fleet. Else the fleet's children run this kind.
  IFleetKind* pKind = nullptr;
  // Further options of each run (the revision gate and the verify step).
  std::vector<std::string> vecRunOptions;
  // The rollout (rollout_plan.h): further tries of an unreachable router
  // and the delay before the first, the canary routers, the failure limit
  // (a count or a share in %; 0: none), the limit per site (0: none), and
  // the end of the start window.
  int nRetries = 0;
  int nRetryDelaySeconds = 30;
  int nCanary = 0;
  int nMaxFailures = 0;
  int nMaxFailuresPercent = 0;
  int nPerSite = 0;
  std::optional<std::chrono::system_clock::time_point> tStopStarting;
};


// Opens the fleet's report for appending ("-": standard output). Returns
// the descriptor, or -1 with the message in strError.
int OpenFleetReport(const std::string& strPath, std::string& strError);

// Runs every job to its end. Returns 0 when every router succeeded, 1 when
// any failed, the rollout stopped with routers not started, or a report
// line could not be written, 128 + the signal after
// SIGINT (Ctrl-C), SIGTERM, SIGHUP or SIGQUIT, 2 when the report file
// cannot be opened (nothing started then). Messages go to strError.
int RunFleet(const std::vector<FleetJob>& vecJobs, const FleetSettings& settings, std::string& strError);

}  // namespace cli
