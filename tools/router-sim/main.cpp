// router-sim: a simulated ZBN30e router for tests, benchmarks and demos.
// It serves a TELNET console and a TFTP server on loopback only.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/router-sim/sim_event_loop.h"
#include "tools/router-sim/sim_log.h"
#include "tools/router-sim/sim_options.h"
#include "tools/router-sim/telnet_server.h"
#include "tools/router-sim/tftp_server.h"

namespace {

volatile sig_atomic_t g_bStopSignal = 0;
int g_nWakeFd = -1;

void OnStopSignal(int) {
  g_bStopSignal = 1;
  if (g_nWakeFd >= 0) {
    int nSaved = errno;
    ssize_t n = write(g_nWakeFd, "x", 1);
    (void)n;
    errno = nSaved;
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace routersim;
  SimOptions options;
  std::string strError;
  bool bHelp = false;
  if (!ParseSimOptions(argc, argv, options, strError, bHelp)) {
    fprintf(stderr, "router-sim: %s\n%s", strError.c_str(), SimUsage());
    return 2;
  }
  if (bHelp) {
    fputs(SimUsage(), stdout);
    return 0;
  }

  signal(SIGPIPE, SIG_IGN);
  CSimEventLoop loop;
  g_nWakeFd = loop.WakeFd();
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  loop.SetWakeHandler([&loop] {
    if (g_bStopSignal) loop.Stop();
  });

  CSimLog log;
  if (!log.Open(options.strLog)) {
    fprintf(stderr, "router-sim: cannot open log %s: %s\n", options.strLog.c_str(), strerror(errno));
    return 2;
  }

  std::unique_ptr<CTelnetServer> pTelnet;
  std::unique_ptr<CTftpServer> pTftp;
  if (options.bTelnet) {
    pTelnet = std::make_unique<CTelnetServer>(loop, options, log);
    if (!pTelnet->Start(strError)) {
      fprintf(stderr, "router-sim: %s\n", strError.c_str());
      return 1;
    }
    pTelnet->SetOnAllSessionsDone([&loop] { loop.Stop(); });
  }
  if (options.bTftp) {
    pTftp = std::make_unique<CTftpServer>(loop, options, log);
    if (!pTftp->Start(strError)) {
      fprintf(stderr, "router-sim: %s\n", strError.c_str());
      return 1;
    }
  }

  if (options.bExitOnStdinEof) {
    loop.Watch(STDIN_FILENO, POLLIN, [&loop](short) {
      char buf[256];
      ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) loop.Stop();
    });
  }

  printf("READY telnet=%d tftp=%d\n", pTelnet ? pTelnet->Port() : 0, pTftp ? pTftp->Port() : 0);
  fflush(stdout);
  log.Line("ready");
  if (!g_bStopSignal) loop.Run();
  log.Line("stopping");
  return 0;
}
