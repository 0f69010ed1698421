// bench-fleet: zb-firmcast-cli upgrading a fleet of simulated routers at
// once against one router alone, inside a private network namespace
// (bench/run starts it in tests/netns-run). Every simulated router holds its
// final acknowledgement back for a short flash write (3 s).
//   one router: `zb-firmcast-cli upgrade 127.0.1.1` (wall, CPU);
//   fleet:      `zb-firmcast-cli upgrade --routers FILE --jobs N` over
//               127.0.1.1 ... 127.0.1.N (wall, CPU of the parent and all its
//               runs, the largest peak RSS among them).
// Targets (32 routers, --jobs 32): wall <= 1.3 x one router's; CPU <= 1.2 x
// 32 x one router's; each run's peak RSS <= 8 MB. A second fleet of 128
// shows the scaling, with the CPU bound of this machine beside it (the
// fleet's CPU time divided by the cores). Exit status 1 when a target is
// missed or a run fails. Before the last line, the floor: the same number
// of DATA/ACK exchanges as bare UDP between processes (udp_lockstep_floor),
// and the ratio no program could beat on this machine. The last line:
//   fleet: <n> routers, jobs <j>, wall <ms> ms, one router <ms> ms, ratio <r>, cpu <ms> ms, rss per run <MB> MB
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "udp_lockstep_floor.h"

extern char** environ;

namespace {

constexpr int kFlashMs = 3000;

struct Usage {
  int nExit = -1;
  double dWallMs = 0;
  double dCpuMs = 0;
  double dMaxRssMb = 0;
};

double Ms(const timeval& tv) { return tv.tv_sec * 1000.0 + tv.tv_usec / 1000.0; }

pid_t Spawn(const std::vector<std::string>& vecArgs, int nStdout = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (nStdout >= 0) posix_spawn_file_actions_adddup2(&actions, nStdout, STDOUT_FILENO);
  std::vector<char*> argv;
  for (const std::string& s : vecArgs) argv.push_back(const_cast<char*>(s.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Runs a command to its end; wall time, and CPU and peak RSS of it and all
// the processes it waited for.
Usage Measure(const std::vector<std::string>& vecArgs) {
  Usage u;
  int nNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = Spawn(vecArgs, nNull);
  close(nNull);
  if (pid < 0) return u;
  int nStatus = 0;
  rusage ru{};
  if (wait4(pid, &nStatus, 0, &ru) != pid) return u;
  u.dWallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  u.nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
  u.dCpuMs = Ms(ru.ru_utime) + Ms(ru.ru_stime);
  u.dMaxRssMb = ru.ru_maxrss / 1024.0;  // kilobytes
  return u;
}

struct Sim {
  pid_t pid = -1;
  int nOut = -1;
};

Sim StartSim(const std::string& strSim, const std::string& strDir, int nRouters) {
  Sim sim;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return sim;
  sim.pid = Spawn({strSim, "--store-dir", strDir + "/store", "--login-password", "demo", "--admin-password", "demo", "--tftp-delay-final-ack",
                   std::to_string(kFlashMs), "--fleet", std::to_string(nRouters)},
                  fds[1]);
  close(fds[1]);
  sim.nOut = fds[0];
  std::string strOut;
  while (strOut.find('\n') == std::string::npos) {
    pollfd p{sim.nOut, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    char buf[256];
    ssize_t n = read(sim.nOut, buf, sizeof buf);
    if (n <= 0) break;
    strOut.append(buf, static_cast<size_t>(n));
  }
  if (strOut.rfind("READY ", 0) != 0) {
    fprintf(stderr, "bench-fleet: router-sim did not start: %s\n", strOut.c_str());
    sim.pid = -1;
  }
  return sim;
}

void StopSim(Sim& sim) {
  if (sim.pid > 0) {
    kill(sim.pid, SIGTERM);
    waitpid(sim.pid, nullptr, 0);
  }
  if (sim.nOut >= 0) close(sim.nOut);
  sim = Sim{};
}

std::string Address(int n) { return "127.0.1." + std::to_string(n); }

// Every report line says ok, one per router.
bool AllOk(const std::string& strReport, int nRouters) {
  std::ifstream in(strReport);
  int nOk = 0, nLines = 0;
  for (std::string l; std::getline(in, l); ++nLines)
    if (l.find("\"result\":\"ok\"") != std::string::npos) ++nOk;
  return nLines == nRouters && nOk == nRouters;
}

struct FleetResult {
  Usage usage;
  bool bOk = false;
};

FleetResult RunFleet(const std::string& strCli, const std::string& strSim, const std::string& strDir, int nRouters,
                     int nJobs) {
  FleetResult r;
  Sim sim = StartSim(strSim, strDir, nRouters);
  if (sim.pid < 0) return r;
  std::string strList = strDir + "/routers-" + std::to_string(nRouters);
  {
    std::ofstream out(strList);
    for (int i = 1; i <= nRouters; ++i) out << Address(i) << "\n";
  }
  std::string strReport = strList + ".jsonl";
  unlink(strReport.c_str());
  r.usage = Measure({strCli, "upgrade", "--routers", strList, "--jobs", std::to_string(nJobs), "--password-file",
                     strDir + "/pw", "--report", strReport});
  r.bOk = r.usage.nExit == 0 && AllOk(strReport, nRouters);
  if (!r.bOk) fprintf(stderr, "bench-fleet: the fleet of %d ended with status %d\n", nRouters, r.usage.nExit);
  StopSim(sim);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const char* szBuild = getenv("FIRMCAST_BUILD_DIR");
  std::string strBuild = szBuild ? szBuild : ".";
  std::string strCli = strBuild + "/cli/zb-firmcast-cli";
  std::string strSim = strBuild + "/tools/router-sim/router-sim";
  int nRouters = argc > 1 ? atoi(argv[1]) : 32;
  int nLarge = argc > 2 ? atoi(argv[2]) : 128;
  if (!getenv("FIRMCAST_IN_NETNS")) {
    fprintf(stderr, "bench-fleet: run it inside tests/netns-run (bench/run does)\n");
    return 2;
  }
  char szDir[] = "/tmp/bench-fleet-XXXXXX";
  if (!mkdtemp(szDir)) return 2;
  std::string strDir = szDir;
  mkdir((strDir + "/store").c_str(), 0700);
  {
    std::ofstream(strDir + "/pw") << "demo\n";
    chmod((strDir + "/pw").c_str(), 0600);
  }
  long nCores = sysconf(_SC_NPROCESSORS_ONLN);

  // One router, alone: the median of five runs.
  std::vector<Usage> vecOne;
  {
    Sim sim = StartSim(strSim, strDir, 1);
    if (sim.pid < 0) return 1;
    for (int i = 0; i < 5; ++i) {
      Usage u = Measure({strCli, "upgrade", Address(1), "--password-file", strDir + "/pw"});
      if (u.nExit != 0) {
        fprintf(stderr, "bench-fleet: one router's run ended with status %d\n", u.nExit);
        StopSim(sim);
        return 1;
      }
      vecOne.push_back(u);
    }
    StopSim(sim);
  }
  // The median wall and, taken on its own, the median CPU time: one run's
  // CPU time varies more than its wall time.
  std::sort(vecOne.begin(), vecOne.end(), [](const Usage& a, const Usage& b) { return a.dWallMs < b.dWallMs; });
  Usage one = vecOne[2];
  std::vector<double> vecCpu;
  for (const Usage& u : vecOne) vecCpu.push_back(u.dCpuMs);
  std::sort(vecCpu.begin(), vecCpu.end());
  one.dCpuMs = vecCpu[2];

  FleetResult large = RunFleet(strCli, strSim, strDir, nLarge, nLarge);
  FleetResult fleet = RunFleet(strCli, strSim, strDir, nRouters, nRouters);
  // 983,040 bytes are 1,920 full blocks and the empty one that ends the file.
  constexpr int kImageExchanges = 983040 / 512 + 1;
  LockstepFloor floor = MeasureUdpLockstepFloor(nRouters, kImageExchanges);
  std::string strCommand = "rm -rf " + strDir;
  if (system(strCommand.c_str()) != 0) fprintf(stderr, "bench-fleet: could not remove %s\n", strDir.c_str());

  double dRatio = fleet.usage.dWallMs / one.dWallMs;
  double dCpuLimit = 1.2 * nRouters * one.dCpuMs;
  bool bMet = fleet.bOk && large.bOk && dRatio <= 1.3 && fleet.usage.dCpuMs <= dCpuLimit &&
              fleet.usage.dMaxRssMb <= 8.0;
  printf("one router: wall %.0f ms, cpu %.0f ms, rss %.1f MB (flash write %d ms; medians of 5)\n", one.dWallMs,
         one.dCpuMs, one.dMaxRssMb, kFlashMs);
  printf("targets (%d routers): ratio %.2f <= 1.3 %s; cpu %.0f ms <= %.0f ms (1.2 x %d x one) %s; rss %.1f MB <= 8 MB %s\n",
         nRouters, dRatio, dRatio <= 1.3 ? "met" : "MISSED", fleet.usage.dCpuMs, dCpuLimit, nRouters,
         fleet.usage.dCpuMs <= dCpuLimit ? "met" : "MISSED", fleet.usage.dMaxRssMb,
         fleet.usage.dMaxRssMb <= 8.0 ? "met" : "MISSED");
  printf("fleet: %d routers, jobs %d, wall %.0f ms, one router %.0f ms, ratio %.2f, cpu %.0f ms, rss per run %.1f MB, "
         "cpu bound %.0f ms (%ld cores)\n",
         nLarge, nLarge, large.usage.dWallMs, one.dWallMs, large.usage.dWallMs / one.dWallMs, large.usage.dCpuMs,
         large.usage.dMaxRssMb, large.usage.dCpuMs / static_cast<double>(nCores), nCores);
  if (floor.bOk) {
    printf("floor (%d x %d DATA/ACK exchanges as bare UDP, no program): wall %.0f ms, cpu %.0f ms; "
           "best ratio possible %.2f\n",
           nRouters, kImageExchanges, floor.dWallMs, floor.dCpuMs, (one.dWallMs + floor.dWallMs) / one.dWallMs);
  } else {
    printf("floor: the bare UDP exchange failed\n");
  }
  printf("fleet: %d routers, jobs %d, wall %.0f ms, one router %.0f ms, ratio %.2f, cpu %.0f ms, rss per run %.1f MB\n",
         nRouters, nRouters, fleet.usage.dWallMs, one.dWallMs, dRatio, fleet.usage.dCpuMs, fleet.usage.dMaxRssMb);
  return bMet ? 0 : 1;
}
