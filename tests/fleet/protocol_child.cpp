// A stand-in for `zb-firmcast-cli upgrade ADDRESS --child` in the fleet
// supervisor's own tests: it speaks the child protocol (passwords on
// standard input, machine lines on standard output) and acts by the last
// number of its address. It touches no network. The end-to-end tests run
// the real program instead.
//   .1 succeeds   .2 fails with 33074   .3 dies of SIGABRT without a report
//   .4 presses Ctrl-C on its parent, then stops when interrupted
//   .5 succeeds after 300 ms   .6 ignores interrupts and presses Ctrl-C twice
//   .7 hangs after its first status line
//   .8 dies of SIGABRT in its transfer   .9 dies in its console phase after
//   telling the TFTP host it read   .10 dies in its console phase before it
//   .11 dies while its router writes its flash ROM
// With --cleanup-only it is the clean-up alone of a run that died: the
// router takes "tftp host none", except on x.x.1.x, where it refuses it.
//   .12 fails as a router whose console cannot be reached (33041, before any login)
//   .13 skipped (3.02.15 already)   .14 refused (a newer revision, 32896)
//   .15 verified   .16 upgraded, then verify-timeout (32898)
// Every run but .2 and .12 tells the revision the greeting showed (3.01.07) first.
// Each start and end is appended to $FLEET_TEST_LOG with what came in.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fleet/fleet_protocol.h"

using namespace fleet;

namespace {

volatile sig_atomic_t g_bInterrupted = 0;
void OnInterrupt(int) { g_bInterrupted = 1; }

void Log(const std::string& strLine) {
  const char* szPath = getenv("FLEET_TEST_LOG");
  if (!szPath) return;
  int fd = open(szPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::string s = strLine + "\n";
  ssize_t n = write(fd, s.data(), s.size());
  (void)n;
  close(fd);
}

// One machine line (with its line end).
void Say(const std::string& s) {
  fputs(s.c_str(), stdout);
  fflush(stdout);
}

// The report line, as the real program writes it last.
std::string Report(const std::string& strAddress, const char* szResult, int nCode, const char* szMessage) {
  return ChildReportLine(std::string("{\"address\":\"") + strAddress + "\",\"result\":\"" + szResult +
         "\",\"code\":" + std::to_string(nCode) + ",\"message\":\"" + szMessage +
         "\",\"started\":\"2026-12-15T13:45:01Z\",\"ended\":\"2026-12-15T13:45:02Z\",\"seconds\":1,"
         "\"bytes\":983040,\"resends\":0,\"tftp_host_before\":{\"mode\":\"none\",\"address\":\"\"}}");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  std::string strAddress = argv[2];
  std::string strArgs;
  for (int i = 1; i < argc; ++i) strArgs += std::string(" ") + argv[i];
  std::string strInput;
  char buf[256];
  for (ssize_t n; (n = read(STDIN_FILENO, buf, sizeof buf)) > 0;) strInput.append(buf, static_cast<size_t>(n));
  std::string strShown;
  for (char c : strInput) strShown += c == '\n' ? '|' : c;
  Log("start " + strAddress + " stdin=" + strShown + " argv=" + strArgs);

  if (strArgs.find(std::string(" ") + CLEANUP_ONLY_OPTION) != std::string::npos) {
    const bool bRefused = strAddress.find(".1.") != std::string::npos;
    Say(ChildReportLine(std::string("{\"address\":\"") + strAddress + "\",\"result\":\"" +
                        (bRefused ? "failed" : "ok") + "\",\"phase\":\"" + (bRefused ? "cleanup" : "done") +
                        "\",\"tftp_host_after\":\"" + (bRefused ? "unknown" : "none") + "\"}"));
    Log("end " + strAddress);
    return bRefused ? 1 : 0;
  }
  int nKind = atoi(strAddress.substr(strAddress.rfind('.') + 1).c_str());
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigaction(SIGINT, &sa, nullptr);
  int nExit = 0;
  Say(ChildStatusLine("ﾛｸﾞｲﾝしています..."));
  if (nKind != 2 && nKind != 12) Say(ChildRevisionLine(nKind == 13 ? "3.02.15" : nKind == 14 ? "3.10.00" : "3.01.07"));
  switch (nKind) {
    case 1:
    case 5:
      if (nKind == 5) usleep(300000);
      Say(ChildStatusLine("ファイルを送信しています..."));
      for (int p = 0; p <= 100; p += 5) Say(ChildPercentLine(p));
      Say(ChildFlashLine(0));
      Say(Report(strAddress, "ok", 0, ""));
      break;
    case 2:
      Say(Report(strAddress, "failed", 33074, "指定されたﾛｸﾞｲﾝﾊﾟｽﾜｰﾄﾞが無効です"));
      nExit = 1;
      break;
    case 3:
      fputs("something broke\n", stderr);
      Log("end " + strAddress);
      abort();
    case 4:
      kill(getppid(), SIGINT);
      while (!g_bInterrupted) pause();
      Say(Report(strAddress, "interrupted", 0, ""));
      nExit = 130;
      break;
    case 6:
      signal(SIGINT, SIG_IGN);
      kill(getppid(), SIGINT);
      usleep(100000);
      kill(getppid(), SIGINT);
      for (;;) pause();
    case 7:
      for (;;) pause();
    case 8:
    case 9:
    case 10:
    case 11:
      Say(ChildPhaseLine(nKind == 8 ? "transfer" : nKind == 11 ? "flashing" : "console"));
      if (nKind == 9) Say(ChildTftpHostLine("{\"mode\":\"any\",\"address\":\"\"}"));
      if (nKind == 8 || nKind == 11) Say(ChildPercentLine(nKind == 8 ? 40 : 100));
      Log("end " + strAddress);
      abort();
      break;
    case 12:
      Say(ChildReportLine(std::string("{\"address\":\"") + strAddress +
                          "\",\"result\":\"failed\",\"code\":33041,\"message\":\"no console\","
                          "\"started\":\"2026-12-15T13:45:01Z\",\"ended\":\"2026-12-15T13:45:02Z\",\"seconds\":1,"
                          "\"bytes\":0,\"resends\":0,\"tftp_host_before\":null,\"phase\":\"console\","
                          "\"tftp_host_after\":\"unchanged\",\"tries\":1,\"site\":null,\"format\":3}"));
      nExit = 1;
      break;
    case 13:
      Say(Report(strAddress, "skipped", 0, "既に 3.02.15 です"));
      break;
    case 14:
      Say(Report(strAddress, "refused", 32896, ""));
      nExit = 1;
      break;
    case 15:
      Say(Report(strAddress, "verified", 0, ""));
      break;
    case 16:
      Say(Report(strAddress, "verify-timeout", 32898, ""));
      nExit = 1;
      break;
    default:
      return 2;
  }
  Log("end " + strAddress);
  return nExit;
}
