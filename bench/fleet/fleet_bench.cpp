// bench-fleet: zb-firmcast-cli upgrading a fleet of simulated routers at
// once against one router alone, inside a private network namespace
// (bench/run starts it in tests/netns-run). Every simulated router holds its
// final acknowledgement back for a short flash write (3 s).
//   one router: `zb-firmcast-cli upgrade 127.0.1.1` (wall, CPU);
//   fleet:      `zb-firmcast-cli upgrade --routers FILE --jobs N` over
//               127.0.1.1 ... 127.0.1.N (wall, CPU of the parent and all its
//               runs, the largest peak RSS among them).
// Each is taken in turn with its floor (fleet_floor.h): the same number of
// processes (this executable again, as `bench-fleet --bare-run ...`), each
// doing a router's bare console session and image write, all at once,
// against the same simulated routers. Each side's least wall time is shown
// (a floor is a lower bound) with the spread of all four, and where the CPU
// time of the least fleet went (the parent, its runs, the simulated router)
// beside that of its floor; the targets stand on each round's fleet against
// the floor taken beside it: the median of the rounds' ratios and its
// interval (round_verdict.h). When the rounds do not decide, as many fleet
// rounds again are taken.
// Targets (32 routers, --jobs 32), each against what the floor reaches on
// this machine:
//   wall: the fleet's time beyond one router's run <= 1.25 x the floor's
//         time beyond one bare run (one router and one bare run: the medians
//         of their rounds, which hardly spread). The fleet's wall time over
//         one router's (its ratio) is shown beside the floor's; it has no bound of its
//         own, because 32 bare runs alone already take about 1.44 x one bare
//         run here, above the 1.3 once asked of the program;
//   CPU:  <= 1.2 x 32 x one router's, times what running 32 at once costs
//         this machine (the floor's CPU time over 32 x one bare run's),
//         which comes to the fleet's CPU time over its floor's <= 1.2 x one
//         router's CPU time over one bare run's (taken in rounds of their
//         own, without the flash write; round_verdict.h's JudgeQuotient);
//   each run's peak RSS <= 8 MB.
// A floor is a lower bound: the fleet's time beyond one router below its
// floor's, or its CPU time below its floor's, is a fault of the benchmark,
// and fails it. A second fleet of 128 shows the scaling, with the CPU bound
// of this machine beside it (the fleet's CPU time divided by the cores).
// Exit status 1 when a target is missed, on a fault or when a run fails, 3
// when the rounds did not settle. The last line (times: medians of the
// rounds; to floor: the median of the rounds' ratios):
//   fleet: <n> routers, jobs <j>, wall <ms> ms, one router <ms> ms, ratio <r>, beyond one <ms> ms,
//   floor beyond one <ms> ms, to floor <r>, cpu <ms> ms, rss per run <MB> MB; <verdict>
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
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common/bench_stats.h"
#include "bench/common/round_verdict.h"
#include "fleet_floor.h"

extern char** environ;

namespace {

constexpr int kFlashMs = 3000;
constexpr int kOneRounds = 7;
constexpr int kOneCpuRounds = 21;
constexpr int kFleetRounds = 9;

struct Usage {
  int nExit = -1;
  double dWallMs = 0;
  double dCpuMs = 0;        // the process and all it waited for
  double dSelfCpuMs = 0;    // the process alone (the fleet's parent)
  double dMaxRssMb = 0;
};

// CPU time of a process from /proc/PID/stat: its own (fields 14, 15) or
// that of the children it reaped (16, 17); -1 when unreadable.
double ProcCpuMs(pid_t pid, bool bChildren) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string strStat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t nEnd = strStat.rfind(')');
  if (nEnd == std::string::npos) return -1;
  std::istringstream fields(strStat.substr(nEnd + 2));
  std::string strField;
  double dTicks = 0;
  for (int nField = 3; fields >> strField && nField <= 17; ++nField) {
    if ((!bChildren && (nField == 14 || nField == 15)) || (bChildren && (nField == 16 || nField == 17)))
      dTicks += std::stod(strField);
  }
  return dTicks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}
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
  // Ended but not yet reaped, the process still shows its own CPU time.
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0) u.dSelfCpuMs = ProcCpuMs(pid, false);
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

// Simulated routers that hold their final acknowledgement back nFlashMs (0:
// they answer it at once).
Sim StartSim(const std::string& strSim, const std::string& strDir, int nRouters, int nFlashMs = kFlashMs) {
  Sim sim;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return sim;
  std::vector<std::string> vecArgs = {strSim, "--store-dir", strDir + "/store", "--login-password", "demo",
                                      "--admin-password", "demo", "--fleet", std::to_string(nRouters)};
  if (nFlashMs > 0) vecArgs.insert(vecArgs.end(), {"--tftp-delay-final-ack", std::to_string(nFlashMs)});
  sim.pid = Spawn(vecArgs, fds[1]);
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

// Runs a fleet over the first nRouters addresses; the CPU time the
// simulated router spent meanwhile in dSimCpuMs.
struct FleetResult {
  Usage usage;
  bool bOk = false;
  double dSimCpuMs = 0;
};

void WriteList(const std::string& strList, int nRouters) {
  std::ofstream out(strList);
  for (int i = 1; i <= nRouters; ++i) out << Address(i) << "\n";
}

FleetResult RunFleet(const std::string& strCli, const Sim& sim, const std::string& strDir, int nRouters, int nJobs) {
  FleetResult r;
  std::string strList = strDir + "/routers-" + std::to_string(nRouters);
  WriteList(strList, nRouters);
  std::string strReport = strList + ".jsonl";
  unlink(strReport.c_str());
  double dSim0 = ProcCpuMs(sim.pid, false);
  r.usage = Measure({strCli, "upgrade", "--routers", strList, "--jobs", std::to_string(nJobs), "--password-file",
                     strDir + "/pw", "--report", strReport});
  r.dSimCpuMs = ProcCpuMs(sim.pid, false) - dSim0;
  r.bOk = r.usage.nExit == 0 && AllOk(strReport, nRouters);
  if (!r.bOk) fprintf(stderr, "bench-fleet: the fleet of %d ended with status %d\n", nRouters, r.usage.nExit);
  return r;
}

FleetResult RunOne(const std::string& strCli, const Sim& sim, const std::string& strDir) {
  FleetResult r;
  double dSim0 = ProcCpuMs(sim.pid, false);
  r.usage = Measure({strCli, "upgrade", Address(1), "--password-file", strDir + "/pw"});
  r.dSimCpuMs = ProcCpuMs(sim.pid, false) - dSim0;
  r.bOk = r.usage.nExit == 0;
  if (!r.bOk) fprintf(stderr, "bench-fleet: one router's run ended with status %d\n", r.usage.nExit);
  return r;
}

struct FloorResult {
  FleetFloor floor;
  double dSimCpuMs = 0;
};

FloorResult RunFloor(const std::string& strSelf, const Sim& sim, int nRouters) {
  std::vector<std::string> vecAddresses;
  for (int i = 1; i <= nRouters; ++i) vecAddresses.push_back(Address(i));
  FloorResult r;
  double dSim0 = ProcCpuMs(sim.pid, false);
  r.floor = MeasureFleetFloor(strSelf, vecAddresses, "demo", kFlashMs + 5000);
  r.dSimCpuMs = ProcCpuMs(sim.pid, false) - dSim0;
  if (!r.floor.bOk) fprintf(stderr, "bench-fleet: the floor of %d failed\n", nRouters);
  return r;
}

// The program and its floor over the same routers, round after round.
struct Rounds {
  std::vector<FleetResult> vecRuns;
  std::vector<FloorResult> vecFloors;
  bool bOk = true;
  const FleetResult& LeastRun() const {
    return *std::min_element(vecRuns.begin(), vecRuns.end(),
                             [](const FleetResult& a, const FleetResult& b) { return a.usage.dWallMs < b.usage.dWallMs; });
  }
  const FloorResult& LeastFloor() const {
    return *std::min_element(vecFloors.begin(), vecFloors.end(), [](const FloorResult& a, const FloorResult& b) {
      return a.floor.dWallMs < b.floor.dWallMs;
    });
  }
  Spread RunWalls() const {
    std::vector<double> v;
    for (const FleetResult& r : vecRuns) v.push_back(r.usage.dWallMs);
    return SpreadOf(v);
  }
  Spread FloorWalls() const {
    std::vector<double> v;
    for (const FloorResult& r : vecFloors) v.push_back(r.floor.dWallMs);
    return SpreadOf(v);
  }
  std::vector<double> RunCpu() const {
    std::vector<double> v;
    for (const FleetResult& r : vecRuns) v.push_back(r.usage.dCpuMs);
    return v;
  }
  std::vector<double> FloorCpu() const {
    std::vector<double> v;
    for (const FloorResult& r : vecFloors) v.push_back(r.floor.dCpuMs);
    return v;
  }
  void Append(const Rounds& more) {
    vecRuns.insert(vecRuns.end(), more.vecRuns.begin(), more.vecRuns.end());
    vecFloors.insert(vecFloors.end(), more.vecFloors.begin(), more.vecFloors.end());
    bOk = bOk && more.bOk;
  }
};

Rounds RunRounds(const std::string& strCli, const std::string& strSim, const std::string& strSelf,
                 const std::string& strDir, int nRouters, int nRounds, int nFlashMs = kFlashMs) {
  Rounds rounds;
  Sim sim = StartSim(strSim, strDir, nRouters, nFlashMs);
  if (sim.pid < 0) {
    rounds.bOk = false;
    return rounds;
  }
  // Every other round the floor goes first: neither side always follows
  // the other's load on the simulated router and the page cache.
  for (int i = 0; i < nRounds && rounds.bOk; ++i) {
    auto runProgram = [&] {
      return nRouters == 1 ? RunOne(strCli, sim, strDir) : RunFleet(strCli, sim, strDir, nRouters, nRouters);
    };
    FleetResult run;
    FloorResult floor;
    if (i % 2 == 0) {
      run = runProgram();
      floor = RunFloor(strSelf, sim, nRouters);
    } else {
      floor = RunFloor(strSelf, sim, nRouters);
      run = runProgram();
    }
    rounds.bOk = run.bOk && floor.floor.bOk;
    rounds.vecRuns.push_back(run);
    rounds.vecFloors.push_back(floor);
  }
  StopSim(sim);
  return rounds;
}

// The fleet's targets, from its rounds and one router's.
struct FleetJudgement {
  std::vector<double> vecBeyond, vecFloorBeyond;  // by round, ms
  MedianInterval wall;        // beyond one router over the floor's beyond one bare run
  MedianInterval cpuToFloor;   // the fleet's CPU time over its floor's
  MedianInterval oneOverBare;  // one router's CPU time over its bare run's
  Verdict wallVerdict = Verdict::kNotSettled, cpuVerdict = Verdict::kNotSettled,
          cpuFloorVerdict = Verdict::kNotSettled;
  Verdict Overall() const { return Worst({wallVerdict, cpuVerdict, cpuFloorVerdict}); }
};

FleetJudgement JudgeFleet(const Rounds& one, const Rounds& oneCpu, const Rounds& fleet) {
  FleetJudgement j;
  // Wall: one router and one bare run by their medians, which hardly spread.
  double dOneMs = one.RunWalls().median;
  double dOneFloorMs = one.FloorWalls().median;
  for (const FleetResult& r : fleet.vecRuns) j.vecBeyond.push_back(r.usage.dWallMs - dOneMs);
  for (const FloorResult& r : fleet.vecFloors) j.vecFloorBeyond.push_back(r.floor.dWallMs - dOneFloorMs);
  j.wall = MedianIntervalOf(RoundRatios(j.vecBeyond, j.vecFloorBeyond));
  // CPU: each round's fleet over its floor, against one router over its
  // bare run, from rounds of their own.
  j.cpuToFloor = MedianIntervalOf(RoundRatios(fleet.RunCpu(), fleet.FloorCpu()));
  j.oneOverBare = MedianIntervalOf(RoundRatios(oneCpu.RunCpu(), oneCpu.FloorCpu()));
  j.wallVerdict = Judge(j.wall, 1.0, 1.25);
  j.cpuVerdict = JudgeQuotient(j.cpuToFloor, j.oneOverBare, 1.2);
  j.cpuFloorVerdict = Judge(j.cpuToFloor, 1.0, kNoTarget);
  return j;
}

void PrintSpreadLine(const char* szWhat, const Spread& s) {
  printf("  %-22s wall ", szWhat);
  PrintSpread(stdout, s);
  printf(" ms\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--bare-run") return BareRunMain(argc, argv);
  char szSelf[4096];
  ssize_t nSelf = readlink("/proc/self/exe", szSelf, sizeof szSelf - 1);
  if (nSelf <= 0) return 2;
  const std::string strSelf(szSelf, static_cast<size_t>(nSelf));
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

  // One router alone and its floor, kOneRounds rounds; their CPU time,
  // kOneCpuRounds rounds without the flash write (it costs neither side CPU
  // time, and one router's CPU time spreads more than its wall time); the
  // fleet of 128 once, for the scaling; the fleet and its floor,
  // kFleetRounds rounds, and as many again when they do not decide.
  Rounds one = RunRounds(strCli, strSim, strSelf, strDir, 1, kOneRounds);
  Rounds oneCpu = one.bOk ? RunRounds(strCli, strSim, strSelf, strDir, 1, kOneCpuRounds, 0) : Rounds{};
  one.bOk = one.bOk && oneCpu.bOk;
  FleetResult large;
  if (one.bOk) {
    Sim sim = StartSim(strSim, strDir, nLarge);
    if (sim.pid >= 0) large = RunFleet(strCli, sim, strDir, nLarge, nLarge);
    StopSim(sim);
  }
  Rounds fleet = one.bOk && large.bOk ? RunRounds(strCli, strSim, strSelf, strDir, nRouters, kFleetRounds) : Rounds{};
  FleetJudgement judged;
  if (fleet.bOk && !fleet.vecRuns.empty()) {
    judged = JudgeFleet(one, oneCpu, fleet);
    if (judged.Overall() == Verdict::kNotSettled) {
      printf("bench-fleet: %d rounds did not decide; %d rounds more\n", kFleetRounds, kFleetRounds);
      fleet.Append(RunRounds(strCli, strSim, strSelf, strDir, nRouters, kFleetRounds));
      if (fleet.bOk) judged = JudgeFleet(one, oneCpu, fleet);
    }
  }
  std::string strCommand = "rm -rf " + strDir;
  if (system(strCommand.c_str()) != 0) fprintf(stderr, "bench-fleet: could not remove %s\n", strDir.c_str());
  if (!one.bOk || !large.bOk || !fleet.bOk || fleet.vecRuns.empty()) {
    printf("fleet: a run or a floor failed\n");
    return 1;
  }

  const FleetResult& oneRun = one.LeastRun();
  const FleetResult& fleetRun = fleet.LeastRun();
  const FloorResult& fleetFloor = fleet.LeastFloor();
  double dOneMs = one.RunWalls().median;
  double dOneFloorMs = one.FloorWalls().median;
  double dFleetMs = fleet.RunWalls().median;
  double dBeyondMs = SpreadOf(judged.vecBeyond).median;
  double dFloorBeyondMs = SpreadOf(judged.vecFloorBeyond).median;
  double dLeastToFloor = (fleetRun.usage.dWallMs - oneRun.usage.dWallMs) /
                         (fleetFloor.floor.dWallMs - one.LeastFloor().floor.dWallMs);
  double dOneCpu = SpreadOf(oneCpu.RunCpu()).median;
  double dOneBareCpu = SpreadOf(oneCpu.FloorCpu()).median;
  double dFleetCpu = SpreadOf(fleet.RunCpu()).median;
  double dFloorCpu = SpreadOf(fleet.FloorCpu()).median;
  double dRssMb = 0;
  for (const FleetResult& r : fleet.vecRuns) dRssMb = std::max(dRssMb, r.usage.dMaxRssMb);
  double dRatio = dFleetMs / dOneMs;
  double dFloorRatio = fleet.FloorWalls().median / dOneFloorMs;
  // What running them all at once costs this machine in CPU time, beyond
  // running each alone: the floor's.
  double dAtOnce = dFloorCpu / (nRouters * dOneBareCpu);
  bool bRssMet = dRssMb <= 8.0;
  Verdict verdict = Worst({judged.Overall(), bRssMet ? Verdict::kMet : Verdict::kMissed});
  int nRounds = static_cast<int>(fleet.vecRuns.size());
  printf("bench-fleet: flash write %d ms; each round's fleet against the floor taken beside it, judged by the median "
         "of the rounds' ratios and its interval\n",
         kFlashMs);
  PrintSpreadLine(("one router (" + std::to_string(kOneRounds) + " runs)").c_str(), one.RunWalls());
  PrintSpreadLine("one bare run (floor)", one.FloorWalls());
  PrintSpreadLine(("fleet of " + std::to_string(nRouters) + " (" + std::to_string(nRounds) + " runs)").c_str(),
                  fleet.RunWalls());
  PrintSpreadLine("its floor", fleet.FloorWalls());
  printf("  beyond one over the floor's, by round: ");
  PrintSpread(stdout, SpreadOf(judged.wall), 2);
  printf(" (least of each side: %.2f)\n", dLeastToFloor);
  printf("  cpu over the floor's, by round: ");
  PrintSpread(stdout, SpreadOf(judged.cpuToFloor), 2);
  printf("; one router over its bare run (%d rounds): ", kOneCpuRounds);
  PrintSpread(stdout, SpreadOf(judged.oneOverBare), 2);
  printf("\n");
  printf("where the fleet's CPU time went (least run): parent %.0f ms, its %d runs %.0f ms, router-sim %.0f ms; "
         "floor: %d bare runs %.0f ms, router-sim %.0f ms\n",
         fleetRun.usage.dSelfCpuMs, nRouters, fleetRun.usage.dCpuMs - fleetRun.usage.dSelfCpuMs, fleetRun.dSimCpuMs,
         nRouters, fleetFloor.floor.dCpuMs, fleetFloor.dSimCpuMs);
  printf("cpu (medians): one router %.0f ms, one bare run %.0f ms; fleet %.0f ms, its floor %.0f ms (%.2f x %d bare "
         "runs alone); router-sim for one router %.0f ms, for one bare run %.0f ms\n",
         dOneCpu, dOneBareCpu, dFleetCpu, dFloorCpu, dAtOnce, nRouters, oneRun.dSimCpuMs, one.LeastFloor().dSimCpuMs);
  printf("wall (medians): one router %.0f ms, one bare run %.0f ms; fleet over one router %.2f, its floor over one "
         "bare run %.2f\n",
         dOneMs, dOneFloorMs, dRatio, dFloorRatio);
  printf("targets (%d routers): beyond one over the floor's ", nRouters);
  PrintInterval(stdout, judged.wall);
  printf(" <= 1.25: %s; cpu over the floor's ", VerdictWord(judged.wallVerdict));
  PrintInterval(stdout, judged.cpuToFloor);
  printf(" >= 1: %s, and <= 1.2 x one router's over its bare run ", VerdictWord(judged.cpuFloorVerdict));
  PrintInterval(stdout, judged.oneOverBare);
  printf(": %s; rss %.1f MB <= 8 MB %s\n", VerdictWord(judged.cpuVerdict), dRssMb, bRssMet ? "met" : "MISSED");
  printf("fleet: %d routers, jobs %d, wall %.0f ms, one router %.0f ms, ratio %.2f, cpu %.0f ms, rss per run %.1f MB, "
         "cpu bound %.0f ms (%ld cores)\n",
         nLarge, nLarge, large.usage.dWallMs, dOneMs, large.usage.dWallMs / dOneMs, large.usage.dCpuMs,
         large.usage.dMaxRssMb, large.usage.dCpuMs / static_cast<double>(nCores), nCores);
  printf("fleet: %d routers, jobs %d, wall %.0f ms, one router %.0f ms, ratio %.2f, beyond one %.0f ms, "
         "floor beyond one %.0f ms, to floor %.2f, cpu %.0f ms, rss per run %.1f MB; %s\n",
         nRouters, nRouters, dFleetMs, dOneMs, dRatio, dBeyondMs, dFloorBeyondMs, judged.wall.median, dFleetCpu, dRssMb,
         VerdictWord(verdict));
  return ExitStatusOf(verdict);
}
