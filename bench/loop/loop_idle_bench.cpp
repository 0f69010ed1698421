// How much CPU the loop spends while it waits for a timer with nothing else
// to do. Target: under 1 % of the wait's wall time.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/message_loop.h"
#include "platform/window.h"

namespace {

double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

class Sleeper : public CWnd {
 public:
  Sleeper() { CreateHandle(); }
  LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
    if (message == WM_TIMER) done = true;
    return 0;
  }
  bool done = false;
};

}  // namespace

int main(int argc, char** argv) {
  int waitMs = argc > 1 ? std::atoi(argv[1]) : 2000;
  platform::MessageLoop loop;
  Sleeper sleeper;
  sleeper.SetTimer(1, static_cast<UINT>(waitMs));
  auto start = std::chrono::steady_clock::now();
  double cpuStart = CpuMs();
  while (!sleeper.done) ::AfxPumpMessage();
  double cpu = CpuMs() - cpuStart;
  double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("loop-idle: wall %.0f ms, cpu %.2f ms\n", wall, cpu);
  return cpu <= wall * 0.01 ? 0 : 1;
}
