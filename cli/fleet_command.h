// `zb-firmcast-cli upgrade --routers FILE [--jobs N] [--separate-admin]
// [--password-file FILE] [--report FILE] [rollout options]`, once the
// command line has been read (cli_options.h): reads the fleet file (and
// with --resume the earlier report), gathers the passwords, and runs the
// fleet.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/fleet_supervisor.h"

namespace cli {

struct FleetCommand {
  std::string strRoutersFile;
  int nJobs = DEFAULT_JOBS;
  bool bSeparateAdmin = false;
  std::string strPasswordFile;  // empty = ask on the terminal
  std::string strReportPath;  // empty = none, "-" = standard output
  bool bQuiet = false;        // -q: the failures and the summary only
  int nTimeoutSeconds = DEFAULT_TIMEOUT_SECONDS;  // each router's run (--timeout)
  // Each router's run gets these too (RevisionChildOptions).
  std::vector<std::string> vecRunOptions;
  std::string strExecutable;  // empty = this program (/proc/self/exe)
  // --resume REPORT: only the routers not done in it; the report goes there
  // too unless strReportPath names another.
  std::string strResumePath;
  int nRetries = 0;
  int nRetryDelaySeconds = DEFAULT_RETRY_DELAY_SECONDS;
  int nCanary = 0;
  int nMaxFailures = 0;
  int nMaxFailuresPercent = 0;
  std::string strStopStartingAt;  // as given; empty: no end
  int nPerSite = 0;
  IFleetKind* pKind = nullptr;  // nullptr: upgrade the routers; else run this kind (check --routers)
};

// Gives the passwords for the routers whose line has none (the terminal
// prompt, --password-file, --password-stdin or --password-fd); asked at
// most once, and only when needed.
// False with a message when there are none to be had.
using CommonPasswords = std::function<bool(std::string& strLogin, std::string& strAdmin, std::string& strError)>;

// Exit status as the command line program documents it (0, 1, 2, 130);
// messages for wrong usage in strError.
int RunFleetCommand(const FleetCommand& command, const CommonPasswords& commonPasswords, std::string& strError);

}  // namespace cli
