// `zb-firmcast-cli upgrade --routers FILE [--jobs N] [--separate-admin]
// [--password-file FILE] [--report FILE]`: reads the fleet file, gathers the
// passwords, and runs the fleet.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace fleet {

struct FleetCommand {
  std::string strRoutersFile;
  int nJobs = 4;
  bool bSeparateAdmin = false;
  std::string strPasswordFile;  // empty = ask on the terminal
  std::string strReportPath;  // empty = none, "-" = standard output
  std::string strExecutable;  // empty = this program (/proc/self/exe)
};

inline constexpr int kDefaultJobs = 4;
inline constexpr int kMaxJobs = 256;

// Gives the passwords for the routers whose line has none (the terminal
// prompt or --password-file); asked at most once, and only when needed.
// False with a message when there are none to be had.
using CommonPasswords = std::function<bool(std::string& strLogin, std::string& strAdmin, std::string& strError)>;

// Exit status as the command line program documents it (0, 1, 2, 130);
// messages for wrong usage in strError.
int RunFleetCommand(const FleetCommand& command, const CommonPasswords& commonPasswords, std::string& strError);

// True when the arguments after "upgrade" ask for a fleet (--routers).
bool IsFleetUpgrade(const std::vector<std::string>& vecArgs);

// The arguments after "upgrade": --routers FILE, --jobs N, --separate-admin,
// --password-file FILE, --report FILE, each in any order, "--opt VALUE" or
// "--opt=VALUE". A router address beside --routers, an unknown option or a
// missing value is wrong usage (false, with a message).
bool ParseFleetArgs(const std::vector<std::string>& vecArgs, FleetCommand& command, std::string& strError);

}  // namespace fleet
