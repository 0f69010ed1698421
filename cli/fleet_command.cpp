#include "cli/fleet_command.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "cli/fleet_file.h"
#include "cli/fleet_supervisor.h"
#include "cli/fleet_texts.h"

namespace fleet {

namespace {

std::string ThisProgram() {
  char sz[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", sz, sizeof sz - 1);
  if (n <= 0) return {};
  return std::string(sz, static_cast<size_t>(n));
}

bool IsTerminal(int fd) {
  const char* szTerm = getenv("TERM");
  return isatty(fd) && !(szTerm && std::string(szTerm) == "dumb");
}

}  // namespace

bool IsFleetUpgrade(const std::vector<std::string>& vecArgs) {
  for (const std::string& s : vecArgs)
    if (s == "--routers" || s.rfind("--routers=", 0) == 0) return true;
  return false;
}

bool ParseFleetArgs(const std::vector<std::string>& vecArgs, FleetCommand& command, std::string& strError) {
  command = FleetCommand{};
  command.nJobs = kDefaultJobs;
  bool bRouters = false;
  for (size_t i = 0; i < vecArgs.size(); ++i) {
    std::string strName = vecArgs[i];
    std::string strValue;
    bool bInline = false;
    if (size_t nEq = strName.find('='); strName.rfind("--", 0) == 0 && nEq != std::string::npos) {
      strValue = strName.substr(nEq + 1);
      strName.erase(nEq);
      bInline = true;
    }
    if (strName == "--separate-admin") {
      if (bInline) {
        strError = TakesNoValueText(strName);
        return false;
      }
      command.bSeparateAdmin = true;
      continue;
    }
    if (strName != "--routers" && strName != "--jobs" && strName != "--password-file" && strName != "--report") {
      strError = strName.rfind("-", 0) == 0 ? UnknownOptionText(strName) : AddressWithRoutersText(strName);
      return false;
    }
    if (!bInline) {
      if (i + 1 >= vecArgs.size()) {
        strError = NeedsValueText(strName);
        return false;
      }
      strValue = vecArgs[++i];
    }
    if (strValue.empty()) {
      strError = NeedsValueText(strName);
      return false;
    }
    if (strName == "--routers") {
      command.strRoutersFile = strValue;
      bRouters = true;
    } else if (strName == "--jobs") {
      char* pEnd = nullptr;
      long n = strtol(strValue.c_str(), &pEnd, 10);
      if (*pEnd != '\0' || n < 1 || n > kMaxJobs) {
        strError = JobsRangeText(kMaxJobs);
        return false;
      }
      command.nJobs = static_cast<int>(n);
    } else if (strName == "--password-file") {
      command.strPasswordFile = strValue;
    } else {
      command.strReportPath = strValue;
    }
  }
  if (!bRouters) {
    strError = TEXT_ROUTERS_MISSING;
    return false;
  }
  return true;
}

int RunFleetCommand(const FleetCommand& command, const CommonPasswords& commonPasswords, std::string& strError) {
  if (command.nJobs < 1 || command.nJobs > kMaxJobs) {
    strError = JobsRangeText(kMaxJobs);
    return kExitUsage;
  }
  FleetFile file;
  if (!ReadFleetFile(command.strRoutersFile, file, strError)) return kExitUsage;

  std::string strLogin, strAdmin;
  if (!file.bAllPasswords && !commonPasswords(strLogin, strAdmin, strError)) return kExitUsage;

  std::vector<FleetJob> vecJobs;
  for (const FleetRouter& r : file.vecRouters) {
    FleetJob job;
    job.strAddress = r.strAddress;
    if (r.bOwnPasswords) {
      if (command.bSeparateAdmin && !r.strAdmin) {
        strError = SeparateAdminNeedsAdminText(command.strRoutersFile, r.nLine);
        return kExitUsage;
      }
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

  FleetSettings settings;
  settings.strExecutable = command.strExecutable.empty() ? ThisProgram() : command.strExecutable;
  if (settings.strExecutable.empty()) {
    strError = TEXT_NO_OWN_FILE;
    return kExitUsage;
  }
  settings.nJobs = command.nJobs;
  settings.strReportPath = command.strReportPath;
  // With the report on standard output the display goes to standard error.
  settings.nDisplayFd = command.strReportPath == "-" ? STDERR_FILENO : STDOUT_FILENO;
  settings.bTerminal = IsTerminal(settings.nDisplayFd);
  int nExit = RunFleet(vecJobs, settings, strError);
  for (FleetJob& job : vecJobs) {
    std::fill(job.strLogin.begin(), job.strLogin.end(), '\0');
    std::fill(job.strAdmin.begin(), job.strAdmin.end(), '\0');
  }
  return nExit;
}

}  // namespace fleet
