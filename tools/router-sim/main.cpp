// router-sim: a simulated ZBN30e router for tests, benchmarks and demos.
// It serves a TELNET console and a TFTP server on loopback only; as a fleet
// it serves many routers on several loopback addresses from one loop.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "tools/router-sim/sim_event_loop.h"
#include "tools/router-sim/sim_options.h"
#include "tools/router-sim/sim_router.h"

namespace {

// The handler shares only this flag and the descriptor below with the main flow; the real shutdown
// happens on the loop.
volatile sig_atomic_t g_bStopSignal = 0;
int g_nWakeFd = -1;

void OnStopSignal(int) {
  // Set before the write, so the wake handler finds the flag once the byte arrives.
  g_bStopSignal = 1;
  if (g_nWakeFd >= 0) {
    // The interrupted code may be about to read errno, so the value from write() must not leak
    // into it.
    int nSaved = errno;
    ssize_t n = write(g_nWakeFd, "x", 1);
    (void)n;
    errno = nSaved;
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace routersim;
  SimCommandLine cmd;
  std::string strError;
  bool bHelp = false;
  if (!ParseSimCommandLine(argc, argv, cmd, strError, bHelp)) {
    fprintf(stderr, "router-sim: %s\n%s", strError.c_str(), SimUsage());
    return 2;
  }
  if (bHelp) {
    fputs(SimUsage(), stdout);
    return 0;
  }

  // Writing to a connection the client has closed then fails with EPIPE instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);
  CSimEventLoop loop;
  // Stored before the handlers are installed, so that a signal finds the descriptor ready.
  g_nWakeFd = loop.WakeFd();
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  loop.SetWakeHandler([&loop] {
    if (g_bStopSignal) loop.Stop();
  });

  // Routers whose port is 0 share the port the first of them was given.
  int nSharedTelnetPort = 0;
  int nSharedTftpPort = 0;
  size_t nWithSessionLimit = 0;
  size_t nSessionsDone = 0;
  // A deque keeps its elements in place as it grows, so references to earlier routers stay valid.
  std::deque<CSimRouter> routers;
  for (SimOptions& options : cmd.vecRouters) {
    bool bPickTelnet = options.nTelnetPort == 0;
    bool bPickTftp = options.nTftpPort == 0;
    // The first router that asks for port 0 still gets 0 here; later ones get the port it ended up
    // with, on their own address.
    if (bPickTelnet) options.nTelnetPort = nSharedTelnetPort;
    if (bPickTftp) options.nTftpPort = nSharedTftpPort;
    CSimRouter& router = routers.emplace_back(loop, options);
    if (!router.Start(cmd.bFleet, strError)) {
      fprintf(stderr, "router-sim: %s%s\n", cmd.bFleet ? (options.strBind + ": ").c_str() : "", strError.c_str());
      return 1;
    }
    if (bPickTelnet && router.TelnetPort() != 0) nSharedTelnetPort = router.TelnetPort();
    if (bPickTftp && router.TftpPort() != 0) nSharedTftpPort = router.TftpPort();
    if (options.nMaxSessions > 0 && options.bTelnet) {
      ++nWithSessionLimit;
      router.SetOnAllSessionsDone([&] {
        // Routers without a session limit are not counted, so the process ends when the limited
        // ones are done.
        if (++nSessionsDone == nWithSessionLimit) loop.Stop();
      });
    }
  }

  if (cmd.bExitOnStdinEof) {
    loop.Watch(STDIN_FILENO, POLLIN, [&loop](short) {
      char buf[256];
      ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      // Input is read and thrown away; only end of file or a real error stops the loop.
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) loop.Stop();
    });
  }

  const CSimRouter& first = routers.front();
  if (cmd.bFleet)
    printf("READY telnet=%d tftp=%d routers=%zu\n", first.TelnetPort(), first.TftpPort(), routers.size());
  else
    printf("READY telnet=%d tftp=%d\n", first.TelnetPort(), first.TftpPort());
  // Into a pipe stdout is fully buffered, so a parent waiting for READY would see nothing without
  // the flush.
  fflush(stdout);
  for (CSimRouter& router : routers) router.Log().Line("ready");
  if (!g_bStopSignal) loop.Run();
  for (CSimRouter& router : routers) router.Log().Line("stopping");
  return 0;
}
