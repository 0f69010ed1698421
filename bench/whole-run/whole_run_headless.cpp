// The whole upgrade run of the program, headless, on the program's steady
// clock, against the simulated router on 127.0.0.1 ports 23 and 69 (run it
// inside tests/netns-run). The main dialog is driven by the same input
// messages a user's click makes; nothing of the run is replaced.
//   whole-run  - Execute pressed to the end of the run (inputs back), wall
//                and CPU time, several runs;
//   floor      - the least any client can do for the same work: a plain
//                TCP client sending the run's console lines and awaiting
//                each reply, then a plain UDP ping-pong of the request and
//                the 1,921 DATA packets; every answer awaited in poll(), as
//                the program awaits it, in the same process on the same core;
//   flash-wait - a router that holds its final acknowledgement back
//                (--tftp-delay-final-ack): wall and CPU time of the program
//                from the last block sent to the acknowledgement.
//   whole-run-headless <router-sim> <runs> <flash delay ms>   (delay 0: no flash-wait run)
// Prints "core <n>" (the core it ran on, -1: not pinned), "run <wall ms> <cpu ms>
// <busy ms>", "floor <wall ms> <busy ms>", "flash <wall ms> <cpu ms>" and "maxrss
// <kB>" lines (busy: the CPU time of this process and the simulated router,
// bench_stats.h); exits non-zero when a run fails.
//   whole-run-headless --judge <floor> <target>
// Judges the ratios on standard input, one a line (round_verdict.h), and
// prints "<median> <low> <high> <rounds> <verdict>"; exits as a benchmark
// does (0 met, 1 missed or below the floor, 3 not settled).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/progress_log.h"
#include "bench/common/bench_stats.h"
#include "bench/common/round_verdict.h"
#include "bench/common/console_ping_pong.h"
#include "bench/common/tftp_ping_pong.h"
#include "app/upgrade_app.h"
#include "app/upgrade_dialog.h"
#include "app/resources/app_resources.h"
#include "platform/dialog.h"
#include "platform/dialog_input.h"
#include "platform/message_loop.h"
#include "platform/window.h"
#include "device/zbn30e_image.h"
#include "tftp/tftp_packets.h"
#include "tests/support/router_sim_child.h"

namespace {

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The simulated router as a child on ports 23 and 69.
class Sim {
 public:
  Sim(const std::string& binary, const std::string& dir, const std::vector<std::string>& extra)
      : m_child(Args(binary, dir, extra)) {}
  bool Ready() const { return m_child.ReadyLine().rfind("READY telnet=23 tftp=69", 0) == 0; }
  int Pid() const { return m_child.Pid(); }

 private:
  static std::vector<std::string> Args(const std::string& binary, const std::string& dir,
                                       const std::vector<std::string>& extra) {
    std::vector<std::string> args = {binary, "--bind", "127.0.0.1", "--store-dir", dir};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  RouterSimChild m_child;
};

// The floor: the run's console session and TFTP write over plain sockets,
// no loop, no timers, no parsing beyond the reply's end; each answer awaited
// in poll(), as the program's loop awaits it, in this same process.
double FloorMs(bool& ok) {
  double t0 = NowMs();
  ok = ConsolePingPong("127.0.0.1", 23,
                       {{"", "Password:"},
                        {"\r", "> "},
                        {"zbdummy\r", "> "},
                        {"administrator\r", "Password:"},
                        {"\r", "# "},
                        {"console info off\r", "# "},
                        {"show tftp\r", "# "},
                        {"tftp host 127.0.0.1\r", "# "}});
  ok = ok && TftpPingPongWrite("127.0.0.1", 69, /*waitInPoll=*/true);
  return NowMs() - t0;
}

constexpr UINT_PTR POLL_TIMER = 1;
constexpr UINT_PTR NEXT_TIMER = 2;

// Presses the main dialog's buttons and takes the times.
class CBenchDriver final : public CWnd {
 public:
  // The CPU time of this process and of the simulated router: sampled
  // around each run and each floor for their busy times (bench_stats.h).
  double BusyClockMs() const { return ProcessCpuMs(::getpid()) + (m_pSim ? ProcessCpuMs(m_pSim->Pid()) : 0); }

  CBenchDriver(std::string sim, std::string dir, int runs, int flashDelayMs)
      : m_sim(std::move(sim)), m_dir(std::move(dir)), m_runs(runs), m_flashDelayMs(flashDelayMs) {
    CreateHandle(0);
    SetTimer(NEXT_TIMER, 20);
  }

  // The wait for the final acknowledgement starts when the last block
  // leaves: the last change of the percentage before the end.
  void OnProgress(const std::string& status, int percent) {
    bool end = status == TftpStatusText(8) || status == TftpStatusText(7);
    if (m_bFlashRun && !end && percent != m_nLastPercent && m_flashEndMs == 0) {
      m_flashStartMs = NowMs();
      m_flashStartCpu = CpuMs();
    }
    m_nLastPercent = percent;
    if (status == TftpStatusText(8) || status == TftpStatusText(7)) {
      if (m_bFlashRun && m_flashStartMs != 0 && m_flashEndMs == 0) {
        m_flashEndMs = NowMs();
        m_flashEndCpu = CpuMs();
      }
      m_bOk = status == TftpStatusText(8);
      SetTimer(POLL_TIMER, 1);  // the run ends a few steps later
    }
  }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override {
    if (message != WM_TIMER) return 0;
    auto* dlg = dynamic_cast<CUpgradeDlg*>(CDialog::ActiveModal());
    if (wParam == POLL_TIMER) {
      if (dlg == nullptr || dlg->GetRunState() != RUN_IDLE) return 0;
      KillTimer(POLL_TIMER);
      double wall = NowMs() - m_t0, cpu = CpuMs() - m_cpu0, busy = BusyClockMs() - m_busy0;
      if (!m_bOk) m_bFailed = true;
      if (m_bFlashRun) {
        std::printf("flash %.1f %.1f\n", m_flashEndMs - m_flashStartMs, m_flashEndCpu - m_flashStartCpu);
        m_bDone = true;
      } else if (m_nStarted > 1) {  // the first run warms up
        std::printf("run %.1f %.1f %.1f\n", wall, cpu, busy);
      }
      std::fflush(stdout);
      SetTimer(NEXT_TIMER, 50);  // let the last run step unwind first
      return 0;
    }
    // NEXT_TIMER: the dialog is idle and no step is nested.
    if (dlg == nullptr || dlg->GetRunState() != RUN_IDLE) return 0;
    KillTimer(NEXT_TIMER);
    if (m_bDone || m_bFailed) {
      platform::input::Click(dlg->GetDlgItem(IDCANCEL)->GetSafeHwnd());
      return 0;
    }
    if (m_nStarted > 0 && m_nStarted <= m_runs && !m_bFloorTaken) {
      bool ok = false;
      double busy0 = BusyClockMs();
      double floor = FloorMs(ok);
      std::printf("floor %.1f %.1f\n", floor, BusyClockMs() - busy0);
      if (!ok) {
        std::printf("floor exchange failed\n");
        m_bFailed = true;
        SetTimer(NEXT_TIMER, 1);
        return 0;
      }
      // The run gets the same 50 ms pause before it as the floor had.
      // Started at once after the floor's upload (the simulated router
      // closing and renaming the file it stored, the kernel writing it out),
      // a run measured 10-30 % slower than one started after the pause.
      m_bFloorTaken = true;
      SetTimer(NEXT_TIMER, 50);
      return 0;
    }
    m_bFloorTaken = false;
    if (m_nStarted == m_runs + 1 && m_flashDelayMs <= 0) {
      m_bDone = true;  // no flash-wait run asked for
      SetTimer(NEXT_TIMER, 1);
      return 0;
    }
    if (m_nStarted == m_runs + 1) {
      // The flash-wait scenario: a router that answers the last block late.
      m_pSim.reset();
      m_pSim = std::make_unique<Sim>(m_sim, m_dir, std::vector<std::string>{
                                                      "--tftp-delay-final-ack", std::to_string(m_flashDelayMs)});
      m_bFlashRun = true;
    }
    ++m_nStarted;
    m_bOk = false;
    m_t0 = NowMs();
    m_cpu0 = CpuMs();
    m_busy0 = BusyClockMs();
    platform::input::Click(dlg->GetDlgItem(IDC_EXECUTE)->GetSafeHwnd());
    return 0;
  }

  bool Failed() const { return m_bFailed || !m_bDone; }
  std::unique_ptr<Sim> m_pSim;

 private:
  std::string m_sim, m_dir;
  int m_runs;
  int m_flashDelayMs;
  int m_nLastPercent = -1;
  int m_nStarted = 0;  // 1..runs: measured runs; 0 is the warm-up
  bool m_bOk = false, m_bFailed = false, m_bDone = false, m_bFlashRun = false;
  bool m_bFloorTaken = false;  // this round's floor is measured; the run is next
  double m_t0 = 0, m_cpu0 = 0, m_busy0 = 0;
  double m_flashStartMs = 0, m_flashEndMs = 0, m_flashStartCpu = 0, m_flashEndCpu = 0;
};

}  // namespace

int JudgeMain(double floor, double target) {
  std::vector<double> ratios;
  for (double d; std::scanf("%lf", &d) == 1;) ratios.push_back(d);
  MedianInterval m = MedianIntervalOf(ratios);
  Verdict v = Judge(m, floor, target);
  std::printf("%.2f %.2f %.2f %zu %s\n", m.median, m.low, m.high, m.rounds, VerdictWord(v));
  return ExitStatusOf(v);
}

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--judge") return JudgeMain(std::atof(argv[2]), std::atof(argv[3]));
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <router-sim> <runs> <flash delay ms>\n", argv[0]);
    return 2;
  }
  std::string simBinary = argv[1];
  int runs = std::max(5, std::atoi(argv[2]));
  int flashDelayMs = std::atoi(argv[3]);

  char tmpl[] = "/tmp/firmcast-wholerun-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr || ::chdir(tmpl) != 0) return 2;
  std::string dir = tmpl;
  // Settings: the simulated router is the last used address.
  {
    std::FILE* f = std::fopen("ZB-FirmcastV080.dat", "wb");
    std::fwrite("\x09" "127.0.0.1" "\0\0\0\0\0\0\0\0\0" "\x09" "127.0.0.1", 1, 30, f);
    std::fclose(f);
  }

  // This process and the simulated routers it starts on one core: the runs
  // and their floors pay the same switches between the two.
  int core = PinToThisCore();
  std::printf("core %d\n", core);
  platform::MessageLoop loop;  // the program's steady clock
  CBenchDriver driver(simBinary, dir, runs, flashDelayMs);
  driver.m_pSim = std::make_unique<Sim>(simBinary, dir, std::vector<std::string>{});
  if (!driver.m_pSim->Ready()) {
    std::fprintf(stderr, "router-sim did not start on ports 23 and 69 (inside tests/netns-run?)\n");
    return 2;
  }
  SetProgressListener([&](const std::string& status, int percent) { driver.OnProgress(status, percent); });
  theApp.InitInstance();
  driver.m_pSim.reset();
  driver.DestroyHandle();

  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  std::printf("maxrss %ld\n", u.ru_maxrss);
  std::system(("rm -rf '" + dir + "'").c_str());
  return driver.Failed() ? 1 : 0;
}
