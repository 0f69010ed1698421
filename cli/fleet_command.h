// `zb-firmcast-cli upgrade --routers FILE [--jobs N] [--separate-admin]
// [--password-file FILE] [--report FILE]`, once the command line has been
// read (cli_options.h): reads the fleet file, gathers the passwords, and
// runs the fleet.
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
