// bench-fleet: zb-firmcast-cli upgrading a fleet of simulated routers at
// once against one router alone, inside a private network namespace
// (bench/run starts it in tests/netns-run). Every simulated router is a
// router-sim process of its own (fleet_routers.h) and holds its final
// acknowledgement back for a short flash write (3 s).
//   one router: `zb-firmcast-cli upgrade 127.0.1.1` (wall, CPU);
//   fleet:      `zb-firmcast-cli upgrade --routers FILE --jobs N` over
//               127.0.1.1 ... 127.0.1.N (wall, CPU of the parent and all its
//               runs, the largest peak RSS among them).
// Each is taken in turn with its floor (fleet_floor.h): the same number of
// processes (this executable again, as `bench-fleet --bare-run ...`), each
// doing a router's bare console session and image write, all at once,
// against the same simulated routers. Each side's least wall time is shown
// (a floor is a lower bound) with the spread of all four, and where the CPU
// time of the least fleet went (the parent, its runs, the simulated routers)
// beside that of its floor; the targets stand on each round's fleet against
// the floor taken beside it: the median of the rounds' ratios and its
// interval (round_verdict.h). When the rounds do not decide, as many fleet
// rounds again are taken.
//
// Where a fleet runs: on one core for every 16 of its routers (the first
// cores this process may use; all of them when there are fewer): 2 for 32
// routers, 8 for 128. The floor is a lower bound where the wall time follows
// the work done, and it does so where the runs keep every core busy: there
// the floor, which does less of every part, takes less. Given more cores,
// the routers' lock-step exchanges leave cores idle between answers, and
// the time then goes on waking idle virtual CPUs, which costs less the
// busier a core was kept: 32 routers on 8 to 12 cores finish 20 to 30 ms
// after one router, the program's fleet and its floor alike, by turns the
// one or the other first, and no floor bounds that from below. One router
// and its bare run, whose times the fleets' are taken beyond, run on the
// first of those cores alone, with their simulated router: there each
// takes the least it can, its wall time the work of the two processes
// (bench_stats.h), so the program's is never under the floor's. Across two
// cores a lone run takes about 3,030 ms or 3,100 ms, as the two processes
// happen to share a core or not, and the medians of two sides could land
// one on each.
//
// Targets (32 routers, --jobs 32; 128 routers, --jobs 128), each against
// what the floor reaches on the same cores:
//   wall: the fleet's time beyond one router's run <= 1.25 x the floor's
//         time beyond one bare run, for either fleet (one router and one
//         bare run: the medians of their rounds, which on one core hardly
//         spread). At 16
//         routers a core both fleets load their cores alike, so what the
//         program adds per router stands to the floor as it does for 32; a
//         parent whose work per router grows with the fleet shows at 128.
//         The fleet's wall time over one router's (its ratio) is shown
//         beside the floor's, with no bound of its own;
//   CPU (32 routers): <= 1.2 x 32 x one router's, times what running 32 at
//         once costs this machine (the floor's CPU time over 32 x one bare
//         run's), which comes to the fleet's CPU time over its floor's <=
//         1.2 x one router's CPU time over one bare run's (taken in rounds
//         of their own, without the flash write; round_verdict.h's
//         JudgeQuotient);
//   each run's peak RSS <= 8 MB.
// A floor is a lower bound: the fleet's time beyond one router below its
// floor's, or its CPU time below its floor's, is a fault of the benchmark,
// and fails it.
// Exit status 1 when a target is missed, on a fault or when a run fails, 3
// when the rounds did not settle. The last two lines (times: medians of the
// rounds; to floor: the median of the rounds' ratios):
//   fleet: <n> routers, jobs <j>, cores <list>, wall <ms> ms, one router <ms> ms, ratio <r>, beyond one <ms> ms,
//   floor beyond one <ms> ms, to floor <r>, cpu <ms> ms, rss per run <MB> MB; <verdict>
// the first for 128 routers, the last for 32 with the verdict of both.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/bench_folder.h"
#include "bench/common/bench_stats.h"
#include "bench/common/measured_command.h"
#include "bench/common/round_verdict.h"
#include "fleet_floor.h"
#include "fleet_routers.h"

namespace {

constexpr int kFlashMs = 3000;
constexpr int kOneRounds = 7;
constexpr int kOneCpuRounds = 21;
constexpr int kFleetRounds = 9;
constexpr int kRoutersPerCore = 16;
constexpr double kWallTarget = 1.25;
constexpr double kCpuTarget = 1.2;
constexpr double kRssTargetMb = 8.0;
const char* const kPassword = "demo";

// The programs and the folder a benchmark run works with.
struct Setup {
  std::string strCli, strSim, strSelf, strDir;
};

// The cores a fleet of nRouters runs on: the first of those allowed, one
// for every kRoutersPerCore routers.
std::vector<int> CoresFor(const std::vector<int>& vecAllowed, int nRouters) {
  size_t nCores = static_cast<size_t>(std::max(1, (nRouters + kRoutersPerCore - 1) / kRoutersPerCore));
  return std::vector<int>(vecAllowed.begin(), vecAllowed.begin() + std::min(nCores, vecAllowed.size()));
}

// Every report line says ok, one per router.
bool AllOk(const std::string& strReport, int nRouters) {
  std::ifstream in(strReport);
  int nOk = 0, nLines = 0;
  for (std::string l; std::getline(in, l); ++nLines)
    if (l.find("\"result\":\"ok\"") != std::string::npos) ++nOk;
  return nLines == nRouters && nOk == nRouters;
}

// A run of the program; the CPU time the simulated routers spent meanwhile
// in dSimCpuMs.
struct FleetResult {
  Usage usage;
  bool bOk = false;
  double dSimCpuMs = 0;
};

FleetResult RunFleet(const Setup& setup, const FleetRouters& routers, int nRouters) {
  FleetResult r;
  std::string strList = setup.strDir + "/routers-" + std::to_string(nRouters);
  {
    std::ofstream out(strList);
    for (int i = 1; i <= nRouters; ++i) out << FleetAddress(i) << "\n";
  }
  std::string strReport = strList + ".jsonl";
  unlink(strReport.c_str());
  double dSim0 = routers.CpuMs();
  r.usage = MeasureCommand({setup.strCli, "upgrade", "--routers", strList, "--jobs", std::to_string(nRouters),
                            "--password-file", setup.strDir + "/pw", "--report", strReport});
  r.dSimCpuMs = routers.CpuMs() - dSim0;
  r.bOk = r.usage.nExit == 0 && AllOk(strReport, nRouters);
  if (!r.bOk) fprintf(stderr, "bench-fleet: the fleet of %d ended with status %d\n", nRouters, r.usage.nExit);
  return r;
}

FleetResult RunOne(const Setup& setup, const FleetRouters& routers) {
  FleetResult r;
  double dSim0 = routers.CpuMs();
  r.usage = MeasureCommand({setup.strCli, "upgrade", FleetAddress(1), "--password-file", setup.strDir + "/pw"});
  r.dSimCpuMs = routers.CpuMs() - dSim0;
  r.bOk = r.usage.nExit == 0;
  if (!r.bOk) fprintf(stderr, "bench-fleet: one router's run ended with status %d\n", r.usage.nExit);
  return r;
}

struct FloorResult {
  FleetFloor floor;
  double dSimCpuMs = 0;
};

FloorResult RunFloor(const Setup& setup, const FleetRouters& routers, int nRouters) {
  std::vector<std::string> vecAddresses;
  for (int i = 1; i <= nRouters; ++i) vecAddresses.push_back(FleetAddress(i));
  FloorResult r;
  double dSim0 = routers.CpuMs();
  r.floor = MeasureFleetFloor(setup.strSelf, vecAddresses, kPassword, kFlashMs + 5000);
  r.dSimCpuMs = routers.CpuMs() - dSim0;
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
  double MaxRssMb() const {
    double dMb = 0;
    for (const FleetResult& r : vecRuns) dMb = std::max(dMb, r.usage.dMaxRssMb);
    return dMb;
  }
  void Append(const Rounds& more) {
    vecRuns.insert(vecRuns.end(), more.vecRuns.begin(), more.vecRuns.end());
    vecFloors.insert(vecFloors.end(), more.vecFloors.begin(), more.vecFloors.end());
    bOk = bOk && more.bOk;
  }
};

Rounds RunRounds(const Setup& setup, int nRouters, int nRounds, int nFlashMs = kFlashMs) {
  Rounds rounds;
  FleetRouters routers(setup.strSim, setup.strDir + "/store", kPassword, nRouters, nFlashMs);
  if (!routers.Ready()) {
    fprintf(stderr, "bench-fleet: the simulated routers did not start\n");
    rounds.bOk = false;
    return rounds;
  }
  // Every other round the floor goes first: neither side always follows
  // the other's load on the simulated routers and the page cache.
  for (int i = 0; i < nRounds && rounds.bOk; ++i) {
    auto runProgram = [&] { return nRouters == 1 ? RunOne(setup, routers) : RunFleet(setup, routers, nRouters); };
    FleetResult run;
    FloorResult floor;
    if (i % 2 == 0) {
      run = runProgram();
      floor = RunFloor(setup, routers, nRouters);
    } else {
      floor = RunFloor(setup, routers, nRouters);
      run = runProgram();
    }
    rounds.bOk = run.bOk && floor.floor.bOk;
    rounds.vecRuns.push_back(run);
    rounds.vecFloors.push_back(floor);
  }
  return rounds;
}

// A fleet's time beyond one router against its floor's beyond one bare run.
struct WallJudgement {
  std::vector<double> vecBeyond, vecFloorBeyond;  // by round, ms
  MedianInterval wall;                            // their ratios
  Verdict verdict = Verdict::kNotSettled;
  Verdict Overall() const { return verdict; }
};

WallJudgement JudgeWall(const Rounds& one, const Rounds& fleet) {
  WallJudgement j;
  double dOneMs = one.RunWalls().median;
  double dOneFloorMs = one.FloorWalls().median;
  for (const FleetResult& r : fleet.vecRuns) j.vecBeyond.push_back(r.usage.dWallMs - dOneMs);
  for (const FloorResult& r : fleet.vecFloors) j.vecFloorBeyond.push_back(r.floor.dWallMs - dOneFloorMs);
  j.wall = MedianIntervalOf(RoundRatios(j.vecBeyond, j.vecFloorBeyond));
  j.verdict = Judge(j.wall, 1.0, kWallTarget);
  return j;
}

// The fleet of 32's targets, from its rounds and one router's.
struct FleetJudgement {
  WallJudgement wall;
  MedianInterval cpuToFloor;   // the fleet's CPU time over its floor's
  MedianInterval oneOverBare;  // one router's CPU time over its bare run's
  Verdict cpuVerdict = Verdict::kNotSettled, cpuFloorVerdict = Verdict::kNotSettled;
  Verdict Overall() const { return Worst({wall.verdict, cpuVerdict, cpuFloorVerdict}); }
};

FleetJudgement JudgeFleet(const Rounds& one, const Rounds& oneCpu, const Rounds& fleet) {
  FleetJudgement j;
  j.wall = JudgeWall(one, fleet);
  // CPU: each round's fleet over its floor, against one router over its
  // bare run, from rounds of their own.
  j.cpuToFloor = MedianIntervalOf(RoundRatios(fleet.RunCpu(), fleet.FloorCpu()));
  j.oneOverBare = MedianIntervalOf(RoundRatios(oneCpu.RunCpu(), oneCpu.FloorCpu()));
  j.cpuVerdict = JudgeQuotient(j.cpuToFloor, j.oneOverBare, kCpuTarget);
  j.cpuFloorVerdict = Judge(j.cpuToFloor, 1.0, kNoTarget);
  return j;
}

// A fleet's rounds until they decide: kFleetRounds, then as many again when
// judge(rounds) did not settle; the last judgement in judged.
template <typename Judgement, typename JudgeFn>
Rounds FleetRoundsJudged(const Setup& setup, int nRouters, JudgeFn judge, Judgement& judged) {
  Rounds fleet = RunRounds(setup, nRouters, kFleetRounds);
  if (!fleet.bOk || fleet.vecRuns.empty()) return fleet;
  judged = judge(fleet);
  if (judged.Overall() == Verdict::kNotSettled) {
    printf("bench-fleet: %d rounds of %d routers did not decide; %d rounds more\n", kFleetRounds, nRouters,
           kFleetRounds);
    fflush(stdout);
    fleet.Append(RunRounds(setup, nRouters, kFleetRounds));
    if (fleet.bOk) judged = judge(fleet);
  }
  return fleet;
}

void PrintSpreadLine(const std::string& strWhat, const Spread& s) {
  printf("  %-22s wall ", strWhat.c_str());
  PrintSpread(stdout, s);
  printf(" ms\n");
}

void PrintWallSpreads(const Rounds& fleet, int nRouters) {
  PrintSpreadLine("fleet of " + std::to_string(nRouters) + " (" + std::to_string(fleet.vecRuns.size()) + " runs)",
                  fleet.RunWalls());
  PrintSpreadLine("its floor", fleet.FloorWalls());
}

void PrintBeyondByRound(const Rounds& one, const Rounds& fleet, const WallJudgement& j) {
  double dLeastToFloor = (fleet.LeastRun().usage.dWallMs - one.LeastRun().usage.dWallMs) /
                         (fleet.LeastFloor().floor.dWallMs - one.LeastFloor().floor.dWallMs);
  printf("  beyond one over the floor's, by round: ");
  PrintSpread(stdout, SpreadOf(j.wall), 2);
  printf(" (least of each side: %.2f)\n", dLeastToFloor);
}

void PrintWhereCpuWent(const Rounds& fleet, int nRouters) {
  const FleetResult& run = fleet.LeastRun();
  const FloorResult& floor = fleet.LeastFloor();
  printf("  where the fleet's CPU time went (least run): parent %.0f ms, its %d runs %.0f ms, router-sims %.0f ms; "
         "floor: %d bare runs %.0f ms, router-sims %.0f ms\n",
         run.usage.dSelfCpuMs, nRouters, run.usage.dCpuMs - run.usage.dSelfCpuMs, run.dSimCpuMs, nRouters,
         floor.floor.dCpuMs, floor.dSimCpuMs);
}

// "fleet: 32 routers, jobs 32, cores 0-1, wall ..., to floor 1.12, cpu ..., rss per run ...; met"
void PrintFleetLine(int nRouters, const std::vector<int>& vecCores, const Rounds& one, const Rounds& fleet,
                    const WallJudgement& j, Verdict verdict) {
  double dOneMs = one.RunWalls().median;
  double dFleetMs = fleet.RunWalls().median;
  printf("fleet: %d routers, jobs %d, cores %s, wall %.0f ms, one router %.0f ms, ratio %.2f, beyond one %.0f ms, "
         "floor beyond one %.0f ms, to floor %.2f, cpu %.0f ms, rss per run %.1f MB; %s\n",
         nRouters, nRouters, CoresText(vecCores).c_str(), dFleetMs, dOneMs, dFleetMs / dOneMs,
         SpreadOf(j.vecBeyond).median, SpreadOf(j.vecFloorBeyond).median, j.wall.median,
         SpreadOf(fleet.RunCpu()).median, fleet.MaxRssMb(), VerdictWord(verdict));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--bare-run") return BareRunMain(argc, argv);
  char szSelf[4096];
  ssize_t nSelf = readlink("/proc/self/exe", szSelf, sizeof szSelf - 1);
  if (nSelf <= 0) return 2;
  Setup setup;
  setup.strSelf.assign(szSelf, static_cast<size_t>(nSelf));
  const char* szBuild = getenv("FIRMCAST_BUILD_DIR");
  std::string strBuild = szBuild ? szBuild : ".";
  setup.strCli = strBuild + "/cli/zb-firmcast-cli";
  setup.strSim = RouterSimChild::DefaultBinary();
  int nRouters = argc > 1 ? atoi(argv[1]) : 32;
  int nLarge = argc > 2 ? atoi(argv[2]) : 128;
  if (!getenv("FIRMCAST_IN_NETNS")) {
    fprintf(stderr, "bench-fleet: run it inside tests/netns-run (bench/run does)\n");
    return 2;
  }
  if (nRouters < 2 || nLarge < 2 || nRouters > 254 || nLarge > 254) {
    fprintf(stderr, "usage: bench-fleet [ROUTERS [LARGE]]   (each 2 to 254; default 32 and 128)\n");
    return 2;
  }
  const std::vector<int> vecAllowed = AllowedCores();
  if (vecAllowed.empty()) {
    fprintf(stderr, "bench-fleet: could not read the cores it may run on\n");
    return 2;
  }
  setup.strDir = MakeBenchFolder("fleet", kPassword);
  if (setup.strDir.empty()) return 2;
  const std::vector<int> vecCores = CoresFor(vecAllowed, nRouters);
  const std::vector<int> vecLargeCores = CoresFor(vecAllowed, nLarge);

  // On one core: one router alone and its floor, kOneRounds rounds; their
  // CPU time, kOneCpuRounds rounds without the flash write (it costs
  // neither side CPU time, and one router's CPU time spreads more than its
  // wall time). Then each fleet and its floor on its own cores.
  bool bPinned = PinToCores({vecCores.front()});
  Rounds one = RunRounds(setup, 1, kOneRounds);
  Rounds oneCpu = one.bOk ? RunRounds(setup, 1, kOneCpuRounds, 0) : Rounds{};
  one.bOk = one.bOk && oneCpu.bOk;
  bPinned = PinToCores(vecCores) && bPinned;
  FleetJudgement judged;
  Rounds fleet = one.bOk ? FleetRoundsJudged(
                               setup, nRouters, [&](const Rounds& r) { return JudgeFleet(one, oneCpu, r); }, judged)
                         : Rounds{};
  bool bFleetOk = fleet.bOk && !fleet.vecRuns.empty();
  bPinned = PinToCores(vecLargeCores) && bPinned;
  WallJudgement judgedLarge;
  Rounds large =
      bFleetOk ? FleetRoundsJudged(setup, nLarge, [&](const Rounds& r) { return JudgeWall(one, r); }, judgedLarge)
               : Rounds{};
  RemoveBenchFolder("fleet", setup.strDir);
  if (!bFleetOk || !large.bOk || large.vecRuns.empty()) {
    printf("fleet: a run or a floor failed\n");
    return 1;
  }

  const FleetResult& oneRun = one.LeastRun();
  double dOneMs = one.RunWalls().median;
  double dOneFloorMs = one.FloorWalls().median;
  double dOneCpu = SpreadOf(oneCpu.RunCpu()).median;
  double dOneBareCpu = SpreadOf(oneCpu.FloorCpu()).median;
  double dFleetCpu = SpreadOf(fleet.RunCpu()).median;
  double dFloorCpu = SpreadOf(fleet.FloorCpu()).median;
  double dRssMb = std::max(fleet.MaxRssMb(), large.MaxRssMb());
  // What running them all at once costs this machine in CPU time, beyond
  // running each alone: the floor's.
  double dAtOnce = dFloorCpu / (nRouters * dOneBareCpu);
  bool bRssMet = dRssMb <= kRssTargetMb;
  Verdict verdict = Worst({judged.Overall(), judgedLarge.verdict, bRssMet ? Verdict::kMet : Verdict::kMissed});
  printf("bench-fleet: flash write %d ms; one router-sim process per router; each round's fleet against the floor "
         "taken beside it, judged by the median of the rounds' ratios and its interval; %d routers a core, of %s%s\n",
         kFlashMs, kRoutersPerCore, CoresText(vecAllowed).c_str(), bPinned ? "" : " (NOT PINNED: could not set them)");
  printf("one router on core %d:\n", vecCores.front());
  PrintSpreadLine("one router (" + std::to_string(one.vecRuns.size()) + " runs)", one.RunWalls());
  PrintSpreadLine("one bare run (floor)", one.FloorWalls());
  printf("%d routers on cores %s:\n", nRouters, CoresText(vecCores).c_str());
  PrintWallSpreads(fleet, nRouters);
  PrintBeyondByRound(one, fleet, judged.wall);
  printf("  cpu over the floor's, by round: ");
  PrintSpread(stdout, SpreadOf(judged.cpuToFloor), 2);
  printf("; one router over its bare run (%d rounds): ", kOneCpuRounds);
  PrintSpread(stdout, SpreadOf(judged.oneOverBare), 2);
  printf("\n");
  PrintWhereCpuWent(fleet, nRouters);
  printf("  cpu (medians): one router %.0f ms, one bare run %.0f ms; fleet %.0f ms, its floor %.0f ms (%.2f x %d bare "
         "runs alone); router-sim for one router %.0f ms, for one bare run %.0f ms\n",
         dOneCpu, dOneBareCpu, dFleetCpu, dFloorCpu, dAtOnce, nRouters, oneRun.dSimCpuMs, one.LeastFloor().dSimCpuMs);
  printf("  wall (medians): one router %.0f ms, one bare run %.0f ms; fleet over one router %.2f, its floor over one "
         "bare run %.2f\n",
         dOneMs, dOneFloorMs, fleet.RunWalls().median / dOneMs, fleet.FloorWalls().median / dOneFloorMs);
  printf("%d routers on cores %s:\n", nLarge, CoresText(vecLargeCores).c_str());
  PrintWallSpreads(large, nLarge);
  PrintBeyondByRound(one, large, judgedLarge);
  PrintWhereCpuWent(large, nLarge);
  printf("  wall (medians): fleet over one router %.2f, its floor over one bare run %.2f; cpu (medians): fleet "
         "%.0f ms, its floor %.0f ms\n",
         large.RunWalls().median / dOneMs, large.FloorWalls().median / dOneFloorMs, SpreadOf(large.RunCpu()).median,
         SpreadOf(large.FloorCpu()).median);
  printf("targets: %d routers: beyond one over the floor's ", nRouters);
  PrintInterval(stdout, judged.wall.wall);
  printf(" <= %.2f: %s; cpu over the floor's ", kWallTarget, VerdictWord(judged.wall.verdict));
  PrintInterval(stdout, judged.cpuToFloor);
  printf(" >= 1: %s, and <= %.1f x one router's over its bare run ", VerdictWord(judged.cpuFloorVerdict), kCpuTarget);
  PrintInterval(stdout, judged.oneOverBare);
  printf(": %s; %d routers: beyond one over the floor's ", VerdictWord(judged.cpuVerdict), nLarge);
  PrintInterval(stdout, judgedLarge.wall);
  printf(" <= %.2f: %s; rss %.1f MB <= %.0f MB %s\n", kWallTarget, VerdictWord(judgedLarge.verdict), dRssMb,
         kRssTargetMb, bRssMet ? "met" : "MISSED");
  PrintFleetLine(nLarge, vecLargeCores, one, large, judgedLarge, judgedLarge.verdict);
  PrintFleetLine(nRouters, vecCores, one, fleet, judged.wall, verdict);
  return ExitStatusOf(verdict);
}
