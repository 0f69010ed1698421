#include "fleet_floor.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "bench/common/console_ping_pong.h"
#include "bench/common/measured_command.h"
#include "bench/common/tftp_ping_pong.h"

namespace {

// A router's run with nothing around it: the console lines the program
// sends (its transcript on the simulated router), then the image.
bool BareRun(const std::string& strAddress, const std::string& strPassword, int nFinalAckMs) {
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
  return bOk && TftpPingPongWrite(strAddress.c_str(), 69, /*waitInPoll=*/true, nFinalAckMs);
}

}  // namespace

int BareRunMain(int argc, char** argv) {
  // argv[4] is read below, so five entries are needed; status 2 sets a short command line apart
  // from a failed run's 1.
  if (argc < 5) return 2;
  return BareRun(argv[2], argv[3], std::atoi(argv[4])) ? 0 : 1;
}

FleetFloor MeasureFleetFloor(const std::string& strSelf, const std::vector<std::string>& vecAddresses,
                             const std::string& strPassword, int nFinalAckMs) {
  FleetFloor floor;
  rusage before{};
  getrusage(RUSAGE_CHILDREN, &before);
  auto t0 = std::chrono::steady_clock::now();
  std::vector<pid_t> vecPids;
  const std::string strFinalAck = std::to_string(nFinalAckMs);
  for (const std::string& strAddress : vecAddresses)
    vecPids.push_back(SpawnCommand({strSelf, "--bare-run", strAddress, strPassword, strFinalAck}));
  bool bOk = true;
  for (pid_t pid : vecPids) {
    int nStatus = 0;
    if (pid <= 0 || waitpid(pid, &nStatus, 0) != pid || !WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0) bOk = false;
  }
  floor.dWallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  rusage after{};
  getrusage(RUSAGE_CHILDREN, &after);
  floor.dCpuMs = MsOf(after.ru_utime) + MsOf(after.ru_stime) - MsOf(before.ru_utime) - MsOf(before.ru_stime);
  floor.bOk = bOk;
  return floor;
}
