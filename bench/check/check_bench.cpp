// bench-check: `zb-firmcast-cli check --routers` of a fleet file of 1,000
// loopback addresses at --jobs 64, inside a private network namespace
// (bench/run starts it in tests/netns-run). 200 of them, every fifth, are
// simulated routers (router-sim processes of 200 routers each); at the 800
// others nothing listens, so the system refuses each connection at once.
//   refused: the fleet as it is, in rounds, each stopped (SIGTERM, as on
//            Ctrl-C) once it has run twice the target;
//   silent:  the same fleet once, with a router at every dead address that
//            takes the connection and never says a word (--console-silent),
//            the console's connect timeout left at its default; shown
//            beside, not judged, stopped after ten times the target.
// Every finished round's report must give each of the 200 routers a plan
// to upgrade and each dead address `unreachable`.
// Target: the refused fleet in at most 30 s (the median of its rounds and
// its interval, round_verdict.h; under six rounds the interval is all of
// them). When the rounds do not decide, as many again are taken.
// Exit status 0 when the target is met, 1 when it is missed or a round went
// wrong, 3 when the rounds did not settle. The last line:
//   check: <n> addresses, <d> refusing, jobs <j>, refused <s> s[ (<k> of <r> rounds stopped)], silent <s> s; <verdict>
// (refused: the median of the rounds; silent: "more than <s> s (stopped)" when it was)
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/bench_folder.h"
#include "bench/common/bench_stats.h"
#include "bench/common/measured_command.h"
#include "bench/common/round_verdict.h"
#include "tests/support/router_sim_child.h"

namespace {

constexpr int kAddresses = 1000;
constexpr int kLiveEvery = 5;          // every fifth address is a router
constexpr int kRoutersPerProcess = 200;
constexpr int kJobs = 64;
constexpr double kTargetSeconds = 30;
constexpr int kRounds = 5;
constexpr int kRoundLimitMs = static_cast<int>(2 * kTargetSeconds * 1000);
constexpr int kSilentLimitMs = static_cast<int>(10 * kTargetSeconds * 1000);
const char* const kPassword = "demo";

// Address n (0 ... kAddresses - 1): 127.0.2.1 ... 127.0.5.250.
std::string Address(int n) { return "127.0." + std::to_string(2 + n / 250) + "." + std::to_string(1 + n % 250); }
bool IsLive(int n) { return n % kLiveEvery == 0; }

// Simulated routers at these addresses, kRoutersPerProcess to a process,
// each with the options given for all of them.
std::vector<std::unique_ptr<RouterSimChild>> StartRouters(const std::string& strSim, const std::string& strStore,
                                                          const std::vector<std::string>& vecAddresses,
                                                          const std::vector<std::string>& vecOptions, bool& bOk) {
  std::vector<std::unique_ptr<RouterSimChild>> vecSims;
  for (size_t i = 0; i < vecAddresses.size() && bOk; i += kRoutersPerProcess) {
    std::vector<std::string> vecArgs = {strSim, "--store-dir", strStore, "--login-password", kPassword,
                                        "--admin-password", kPassword};
    vecArgs.insert(vecArgs.end(), vecOptions.begin(), vecOptions.end());
    for (size_t j = i; j < vecAddresses.size() && j < i + kRoutersPerProcess; ++j)
      vecArgs.insert(vecArgs.end(), {"--router", vecAddresses[j]});
    vecSims.push_back(std::make_unique<RouterSimChild>(vecArgs));
    bOk = vecSims.back()->ReadyLine().rfind("READY ", 0) == 0;
  }
  if (!bOk) fprintf(stderr, "bench-check: the simulated routers did not start\n");
  return vecSims;
}

// Each live address planned for an upgrade, each dead one unreachable.
bool PlansRight(const std::string& strReport) {
  std::ifstream in(strReport);
  int nLines = 0, nRight = 0;
  for (std::string l; std::getline(in, l); ++nLines) {
    size_t nAt = l.find("\"address\":\"");
    if (nAt == std::string::npos) continue;
    std::string strAddress = l.substr(nAt + 11, l.find('"', nAt + 11) - nAt - 11);
    bool bLive = false;
    for (int n = 0; n < kAddresses; n += kLiveEvery) bLive = bLive || Address(n) == strAddress;
    if (l.find(bLive ? "\"plan\":\"upgrade\"" : "\"plan\":\"unreachable\"") != std::string::npos) ++nRight;
  }
  return nLines == kAddresses && nRight == kAddresses;
}

struct CheckRun {
  Usage usage;
  bool bOk = false;  // ended by itself, every address planned as it should be
};

CheckRun RunCheck(const std::string& strCli, const std::string& strDir, int nLimitMs) {
  CheckRun r;
  const std::string strReport = strDir + "/report.jsonl";
  unlink(strReport.c_str());
  r.usage = MeasureCommand({strCli, "check", "--routers", strDir + "/routers", "--jobs", std::to_string(kJobs),
                            "--password-file", strDir + "/pw", "--report", strReport},
                           nLimitMs);
  r.bOk = !r.usage.bStopped && r.usage.nExit == 0 && PlansRight(strReport);
  if (!r.usage.bStopped && !r.bOk)
    fprintf(stderr, "bench-check: the check ended with status %d, or its report is not right\n", r.usage.nExit);
  return r;
}

// "12.3 s", or "more than 60 s (stopped)"
std::string SecondsText(const CheckRun& r) {
  char sz[64];
  if (r.usage.bStopped)
    snprintf(sz, sizeof sz, "more than %.0f s (stopped)", r.usage.dWallMs / 1000);
  else
    snprintf(sz, sizeof sz, "%.1f s", r.usage.dWallMs / 1000);
  return sz;
}

}  // namespace

int main() {
  if (!getenv("FIRMCAST_IN_NETNS")) {
    fprintf(stderr, "bench-check: run it inside tests/netns-run (bench/run does)\n");
    return 2;
  }
  const char* szBuild = getenv("FIRMCAST_BUILD_DIR");
  const std::string strBuild = szBuild ? szBuild : ".";
  const std::string strCli = strBuild + "/cli/zb-firmcast-cli";
  const std::string strSim = RouterSimChild::DefaultBinary();
  // A thousand routers' sockets, and the fleet's pipes.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  const std::string strDir = MakeBenchFolder("check", kPassword);
  if (strDir.empty()) return 2;
  std::vector<std::string> vecLive, vecDead;
  {
    std::ofstream list(strDir + "/routers");
    for (int n = 0; n < kAddresses; ++n) {
      list << Address(n) << "\n";
      (IsLive(n) ? vecLive : vecDead).push_back(Address(n));
    }
  }

  bool bOk = true;
  std::vector<CheckRun> vecRounds;
  CheckRun silent;
  Verdict verdict = Verdict::kNotSettled;
  MedianInterval seconds;
  {
    auto vecRouters = StartRouters(strSim, strDir + "/store", vecLive, {}, bOk);
    auto takeRounds = [&] {
      for (int i = 0; i < kRounds && bOk; ++i) {
        vecRounds.push_back(RunCheck(strCli, strDir, kRoundLimitMs));
        bOk = vecRounds.back().bOk || vecRounds.back().usage.bStopped;
      }
      std::vector<double> vecSeconds;
      for (const CheckRun& r : vecRounds) vecSeconds.push_back(r.usage.dWallMs / 1000);
      seconds = MedianIntervalOf(vecSeconds);
      verdict = Judge(seconds, 0, kTargetSeconds);
    };
    takeRounds();
    if (bOk && verdict == Verdict::kNotSettled) {
      printf("bench-check: %d rounds did not decide; %d rounds more\n", kRounds, kRounds);
      fflush(stdout);
      takeRounds();
    }
    if (bOk) {
      auto vecSilent = StartRouters(strSim, strDir + "/store", vecDead, {"--console-silent", "--no-tftp"}, bOk);
      if (bOk) silent = RunCheck(strCli, strDir, kSilentLimitMs);
      bOk = bOk && (silent.bOk || silent.usage.bStopped);
    }
  }
  RemoveBenchFolder("check", strDir);
  if (!bOk) {
    printf("check: a round went wrong\n");
    return 1;
  }
  printf("bench-check: check --routers of %d addresses (%zu simulated routers, %zu where nothing listens), --jobs "
         "%d; each round stopped after %d s\n",
         kAddresses, vecLive.size(), vecDead.size(), kJobs, kRoundLimitMs / 1000);
  printf("  refused (%zu rounds)    wall ", vecRounds.size());
  PrintSpread(stdout, SpreadOf(seconds));
  printf(" s\n");
  printf("  silent (1 run)         wall %s, with a silent router at each dead address\n",
         SecondsText(silent).c_str());
  printf("targets: refused ");
  PrintInterval(stdout, seconds);
  printf(" s <= %.0f s: %s\n", kTargetSeconds, VerdictWord(verdict));
  size_t nStopped = 0;
  for (const CheckRun& r : vecRounds) nStopped += r.usage.bStopped ? 1 : 0;
  std::string strStopped =
      nStopped == 0 ? "" : " (" + std::to_string(nStopped) + " of " + std::to_string(vecRounds.size()) + " rounds stopped)";
  printf("check: %d addresses, %zu refusing, jobs %d, refused %.1f s%s, silent %s; %s\n", kAddresses,
         vecDead.size(), kJobs, seconds.median, strStopped.c_str(), SecondsText(silent).c_str(), VerdictWord(verdict));
  return ExitStatusOf(verdict);
}
