// Writing the built-in image to the simulated router on loopback, four ways,
// taken in turn round after round (each way sees the same stretch of the
// machine's load; ours and the floor change places every other round, so
// that neither always follows the other), with this process and the
// simulated router on one core:
//   ours  - the transfer engine driven as the main dialog drives it (real
//           clock, one step per WM_TFTP_STEP, waits paced by the loop, which
//           sleeps in poll());
//   floor - the least any client can do: a plain UDP socket sending the same
//           13-byte request and the same 1,921 DATA packets, each after the
//           previous ACK, with no loop, timers or checks, each ACK awaited in
//           poll() as ours awaits it (same process, same wait, same core);
//   floor-recv - the same with each ACK awaited in a blocking recv() (shown,
//           not a target: a different kind of wait from ours);
//   curl  - curl's TFTP upload of the same 983,040 bytes.
// Each way: the spread of its wall times and of its busy times (the CPU
// time of the client and the simulated router together: on one core, the
// wall time with the core to themselves; bench_stats.h); wall times alone
// move with the other processes that share the core. Ours is judged against
// the floor, and against curl, by the rounds' ratios of busy times (each
// round's ours over the floor taken beside it), their median and its
// interval (round_verdict.h); when that does not decide, as many rounds
// again are taken. The least busy times of each way are shown beside.
// Then the CPU the engine uses during a 25-second unanswered wait (router
// silent), which must stay under 1 % of the wait.
// Targets: ours <= 1.25 x floor, ours < curl, idle CPU <= 1 %. Ours below
// its floor is a fault of the benchmark and fails it too. Exit status 0 when
// every target is met, 1 when one is missed or on a fault, 3 when the rounds
// did not settle.
//   bench-tftp-write [runs] [--only ours|floor|floor-recv|curl] [--free]   (runs: default 41, at least 5)
// --only runs one series and no idle check (for profiling; no verdict).
// --free leaves the processes where the system places them (to compare).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/bench_stats.h"
#include "bench/common/round_verdict.h"
#include "bench/common/tftp_ping_pong.h"
#include "platform/message_loop.h"
#include "platform/wait_cursor.h"
#include "platform/window.h"
#include "router_sim_process.h"
#include "device/zbn30e_image.h"
#include "tftp/tftp_client.h"
#include "tftp/tftp_packets.h"
#include "tftp/tftp_step_pacer.h"

namespace {

struct Sample {
  double wallMs = 0;
  double cpuMs = 0;   // the client's
  double busyMs = 0;  // the client's and the simulated router's (bench_stats.h)
  bool ok = false;
};


double CpuMs(int who) {
  rusage u{};
  getrusage(who, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The CPU time of this process, the children it reaped and the simulated
// router: sampled around each transfer for its busy time.
double BusyClockMs(const RouterSimProcess& sim) {
  return ProcessCpuMs(::getpid()) + CpuMs(RUSAGE_CHILDREN) + ProcessCpuMs(sim.Pid());
}

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The main dialog's handling of the engine, without the display.
class CBenchOwner : public CWnd {
 public:
  explicit CBenchOwner(CTftpClient& client) : m_client(client) { CreateHandle(); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_TFTP_STEP) {
      CWaitCursor wait;
      m_client.Step();
      MSG msg;
      while (::PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE)) AfxPumpMessage();
      if (m_client.GetState() == TFTP_IDLE) {
        m_bDone = true;
      } else {
        WaitForTftpActivity(m_client);
        PostMessage(WM_TFTP_STEP);
      }
    } else if (message == WM_TIMER && wParam == TFTP_TIMER_ID) {
      m_client.OnTimerExpired();
    } else if (message == WM_TFTP_SOCKET_EVENT && wParam == 2) {
      m_client.Fail(static_cast<int>(lParam));
    }
    return 0;
  }
  int Run(UINT port) {
    m_client.SetServerPort(port);
    TftpRequest request;
    request.direction = TFTP_WRITE;
    request.fileKind = TFTP_FILE_EXEC;
    request.serverAddress = "127.0.0.1";
    if (m_client.Start(request, GetSafeHwnd()) != 0) return -1;
    m_bDone = false;
    PostMessage(WM_TFTP_STEP);
    while (!m_bDone) AfxPumpMessage();
    return m_client.GetResult();
  }

 private:
  CTftpClient& m_client;
  bool m_bDone = false;
};

bool StoredImageIsExact(const RouterSimProcess& sim) {
  std::string stored = sim.ReadStored("exec");
  if (stored.size() != static_cast<std::size_t>(IMAGE_SIZE)) return false;
  for (int n = 1; n < IMAGE_BLOCKS; ++n) {
    if (std::memcmp(stored.data() + 512 * (n - 1), GetImageBlock(n)->data, 512) != 0) return false;
  }
  return true;
}

Sample Ours(const RouterSimProcess& sim) {
  platform::MessageLoop loop;  // the program's steady clock
  CTftpClient client;
  CBenchOwner owner(client);
  Sample s;
  double busy0 = BusyClockMs(sim), cpu0 = CpuMs(RUSAGE_SELF), t0 = NowMs();
  int result = owner.Run(sim.Port());
  s.wallMs = NowMs() - t0;
  s.cpuMs = CpuMs(RUSAGE_SELF) - cpu0;
  s.busyMs = BusyClockMs(sim) - busy0;
  s.ok = result == 0 && StoredImageIsExact(sim);
  return s;
}

// The floor: the same packets to the same server over a plain UDP socket.
Sample Floor(const RouterSimProcess& sim, bool waitInPoll) {
  Sample s;
  double busy0 = BusyClockMs(sim), cpu0 = CpuMs(RUSAGE_SELF), t0 = NowMs();
  bool ok = TftpPingPongWrite("127.0.0.1", static_cast<int>(sim.Port()), waitInPoll);
  s.wallMs = NowMs() - t0;
  s.cpuMs = CpuMs(RUSAGE_SELF) - cpu0;
  s.busyMs = BusyClockMs(sim) - busy0;
  s.ok = ok && StoredImageIsExact(sim);
  return s;
}

Sample Curl(const RouterSimProcess& sim, const std::string& imageFile) {
  Sample s;
  std::string url = "tftp://127.0.0.1:" + std::to_string(sim.Port()) + "/exec";
  double busy0 = BusyClockMs(sim), cpu0 = CpuMs(RUSAGE_CHILDREN), t0 = NowMs();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execlp("curl", "curl", "-s", "-S", "-T", imageFile.c_str(), url.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  s.wallMs = NowMs() - t0;
  s.cpuMs = CpuMs(RUSAGE_CHILDREN) - cpu0;
  s.busyMs = BusyClockMs(sim) - busy0;
  s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && StoredImageIsExact(sim);
  return s;
}

struct Series {
  const char* name;
  std::vector<double> wall, cpu, busy;
  bool ok = true;
  void Add(const Sample& s) {
    wall.push_back(s.wallMs);
    cpu.push_back(s.cpuMs);
    busy.push_back(s.busyMs);
    ok = ok && s.ok;
  }
  double Best() const { return SpreadOf(busy).min; }
  // Round by round, this way's busy time over another's.
  MedianInterval Against(const Series& other) const { return MedianIntervalOf(RoundRatios(busy, other.busy)); }
  void Print() const {
    std::printf("%-10s wall ", name);
    PrintSpread(stdout, SpreadOf(wall));
    std::printf("; busy ");
    PrintSpread(stdout, SpreadOf(busy));
    std::printf("; client cpu median %.1f ms%s\n", SpreadOf(cpu).median, ok ? "" : "  [TRANSFER FAILED]");
  }
};

}  // namespace

int main(int argc, char** argv) {
  int runs = 41;
  std::string only;
  bool free = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--free") {
      free = true;
    } else if (a == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else {
      runs = std::max(5, std::atoi(argv[i]));
    }
  }
  // One core for this process and the simulated router it starts.
  int core = free ? -1 : PinToThisCore();
  RouterSimProcess sim(0, {}, /*log=*/false);
  if (!sim.Ready()) {
    std::fprintf(stderr, "router-sim did not start (FIRMCAST_BUILD_DIR?)\n");
    return 2;
  }
  // curl uploads the same bytes from a file.
  std::string imageFile = sim.Dir() + "/image.bin";
  {
    std::FILE* f = std::fopen(imageFile.c_str(), "wb");
    for (int n = 1; n <= IMAGE_BLOCKS; ++n) std::fwrite(GetImageBlock(n)->data, 1, static_cast<std::size_t>(GetImageBlock(n)->length), f);
    std::fclose(f);
  }

  Series ours{"ours", {}, {}, {}}, floor{"floor", {}, {}, {}}, recvFloor{"floor-recv", {}, {}, {}},
      curl{"curl", {}, {}, {}};
  Ours(sim);  // warm-up: page in the image, start the sim's file
  if (!only.empty()) {
    Series one{only.c_str(), {}, {}, {}};
    for (int i = 0; i < runs; ++i)
      one.Add(only == "floor"        ? Floor(sim, true)
              : only == "floor-recv" ? Floor(sim, false)
              : only == "curl"       ? Curl(sim, imageFile)
                                     : Ours(sim));
    one.Print();
    return 0;
  }
  auto takeRounds = [&](int count) {
    for (int i = 0; i < count; ++i) {
      if (i % 2 == 0) {
        ours.Add(Ours(sim));
        floor.Add(Floor(sim, true));
      } else {
        floor.Add(Floor(sim, true));
        ours.Add(Ours(sim));
      }
      recvFloor.Add(Floor(sim, false));
      curl.Add(Curl(sim, imageFile));
    }
  };
  auto floorVerdictOf = [&] { return Judge(ours.Against(floor), 1.0, 1.25); };
  auto curlVerdictOf = [&] { return Judge(ours.Against(curl), 0.0, 1.0); };
  takeRounds(runs);
  if (Worst({floorVerdictOf(), curlVerdictOf()}) == Verdict::kNotSettled) {
    std::printf("tftp-write: %d rounds did not decide; %d rounds more\n", runs, runs);
    takeRounds(runs);
    runs *= 2;
  }
  const MedianInterval toFloor = ours.Against(floor), toCurl = ours.Against(curl);
  const Verdict floorVerdict = floorVerdictOf(), curlVerdict = curlVerdictOf();
  std::printf("tftp-write: %d runs each, 1,921 DATA packets + request, loopback, router-sim, %s (ms)\n", runs,
              core >= 0 ? ("all on core " + std::to_string(core)).c_str() : "cores as the system places them");
  ours.Print();
  floor.Print();
  recvFloor.Print();
  curl.Print();

  // The unanswered wait: five sendings of the request, 5 s apart, then the
  // time-out; the engine must sleep in between.
  double idleCpuPct = 0;
  std::uint64_t waits = 0;
  int idleResult = 0;
  double idleWall = 0;
  {
    RouterSimProcess silent(0, {"--tftp-silent"}, false);
    platform::MessageLoop loop;
    CTftpClient client;
    CBenchOwner owner(client);
    double cpu0 = CpuMs(RUSAGE_SELF), t0 = NowMs();
    idleResult = owner.Run(silent.Port());
    idleWall = NowMs() - t0;
    double cpu = CpuMs(RUSAGE_SELF) - cpu0;
    idleCpuPct = 100.0 * cpu / idleWall;
    waits = loop.WaitCount();
    std::printf("idle: unanswered write ended with %d after %.0f ms, cpu %.2f ms (%.3f %%), %llu blocking waits\n",
                idleResult, idleWall, cpu, idleCpuPct, static_cast<unsigned long long>(waits));
  }

  double o = ours.Best(), f = floor.Best(), c = curl.Best();
  bool transfersOk = ours.ok && floor.ok && curl.ok;
  bool idleMet = idleResult == ERR_TFTP_TIMEOUT && idleWall >= 24000 && idleCpuPct <= 1.0;
  Verdict verdict = Worst({transfersOk ? Verdict::kMet : Verdict::kMissed, idleMet ? Verdict::kMet : Verdict::kMissed,
                           floorVerdict, curlVerdict});
  std::printf("ours/floor by round: ");
  PrintSpread(stdout, SpreadOf(toFloor), 2);
  std::printf("; ours/curl by round: ");
  PrintSpread(stdout, SpreadOf(toCurl), 2);
  std::printf("\n");
  std::printf("targets: ours/floor ");
  PrintInterval(stdout, toFloor);
  std::printf(" <= 1.25: %s; ours/curl ", VerdictWord(floorVerdict));
  PrintInterval(stdout, toCurl);
  std::printf(" < 1: %s; idle cpu <= 1 %%: %s\n", VerdictWord(curlVerdict), idleMet ? "met" : "MISSED");
  std::printf("floor-recv: %.1f ms, ours/floor-recv by round %.2f\n", recvFloor.Best(), ours.Against(recvFloor).median);
  std::printf("least of %d: wall ours %.1f ms, floor %.1f ms, ours/floor %.2f; busy ours %.1f ms, floor %.1f ms, "
              "ours/floor %.2f\n",
              runs, SpreadOf(ours.wall).min, SpreadOf(floor.wall).min, SpreadOf(ours.wall).min / SpreadOf(floor.wall).min,
              o, f, o / f);
  std::printf("tftp-write: busy (median of %d rounds' ratios): ours/floor %.2f, ours/curl %.2f; least busy: ours %.1f ms, "
              "floor %.1f ms, curl %.1f ms; %s\n",
              runs, toFloor.median, toCurl.median, o, f, c, VerdictWord(verdict));
  return ExitStatusOf(verdict);
}
