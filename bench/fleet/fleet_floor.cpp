#include "fleet_floor.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "bench/common/console_ping_pong.h"
#include "bench/common/tftp_ping_pong.h"

namespace {

double Ms(const timeval& tv) { return tv.tv_sec * 1000.0 + tv.tv_usec / 1000.0; }

// A router's run with nothing around it: the console lines the program
// sends (its transcript on the simulated router), then the image.
[[noreturn]] void BareRun(const std::string& strAddress, const std::string& strPassword, int nFinalAckMs) {
  const std::string strLine = strPassword + "\r";
  bool bOk = ConsolePingPong(strAddress.c_str(), 23,
                             {{"", "Password:"},
                              {strLine.c_str(), "> "},
                              {"zbdummy\r", "> "},
                              {"administrator\r", "Password:"},
                              {strLine.c_str(), "# "},
                              {"console info off\r", "# "},
                              {"show tftp\r", "# "},
                              {"tftp host 127.0.0.1\r", "# "}});
  bOk = bOk && TftpPingPongWrite(strAddress.c_str(), 69, /*waitInPoll=*/true, nFinalAckMs);
  _exit(bOk ? 0 : 1);
}

}  // namespace

FleetFloor MeasureFleetFloor(const std::vector<std::string>& vecAddresses, const std::string& strPassword,
                             int nFinalAckMs) {
  FleetFloor floor;
  rusage before{};
  getrusage(RUSAGE_CHILDREN, &before);
  auto t0 = std::chrono::steady_clock::now();
  std::vector<pid_t> vecPids;
  for (const std::string& strAddress : vecAddresses) {
    pid_t pid = fork();
    if (pid == 0) BareRun(strAddress, strPassword, nFinalAckMs);
    vecPids.push_back(pid);
  }
  bool bOk = true;
  for (pid_t pid : vecPids) {
    int nStatus = 0;
    if (pid <= 0 || waitpid(pid, &nStatus, 0) != pid || !WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0) bOk = false;
  }
  floor.dWallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  rusage after{};
  getrusage(RUSAGE_CHILDREN, &after);
  floor.dCpuMs = Ms(after.ru_utime) + Ms(after.ru_stime) - Ms(before.ru_utime) - Ms(before.ru_stime);
  floor.bOk = bOk;
  return floor;
}
