#include "cli/check_command.h"

#include <cstdlib>

#include "cli/cli_texts.h"
#include "cli/fd_output.h"
#include "console/console_socket.h"
#include "platform/message_loop.h"
#include "run/console_events.h"
#include "run/program_objects.h"
#include "run/router_check.h"
#include "run/upgrade_run.h"

namespace cli {

int CCheckCommand::Run(RunReport& report, int outFd, int errFd) {
  m_nErrFd = errFd;
  CreateHandle();
  SignalTarget() = GetSafeHwnd();
  report.strAddress = m_strAddress;
  report.tStarted = std::chrono::system_clock::now();
  std::int64_t startMs = LoopNowMs();

  // Empty passwords, as the window program's start-up check.
  g_pSetData->SetConnectParams(ConnectParams{m_strAddress, "", ""});
  int nCode = g_pRouterConsole->Connect(this);
  bool bAnswered = RouterAnswered(nCode);
  if (nCode == 0) g_pRouterConsole->Disconnect();

  int status = 0;
  if (m_nSignals > 0 && !bAnswered) {
    report.strResult = "interrupted";
    report.nCode = 0;
    report.strMessage = TEXT_INTERRUPTED;
    status = 130;
  } else if (bAnswered) {
    report.strResult = "ok";
    report.nCode = 0;
    report.strMessage = TEXT_ROUTER_ANSWERED;
    WriteAll(outFd, m_strAddress + ": " + TEXT_ROUTER_ANSWERED + "\n");
  } else {
    report.strResult = "failed";
    report.nCode = nCode;
    report.strMessage = ErrorText(nCode);
    WriteAll(errFd, m_strAddress + ": " + ErrorLine(nCode) + "\n" + CheckHintText() + "\n");
    status = 1;
  }
  report.tEnded = std::chrono::system_clock::now();
  report.dSeconds = static_cast<double>(LoopNowMs() - startMs) / 1000.0;
  SignalTarget() = 0;
  DestroyHandle();
  return status;
}

LRESULT CCheckCommand::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CONSOLE_EVENT:
      if (wParam == CONSOLE_EVENT_DATA) {
        g_pRouterConsole->OnConsoleData();
        return 0;
      }
      [[fallthrough]];
    case WM_CONSOLE_SOCKET_EVENT:
      if (wParam == CONSOLE_EVENT_ERROR)
        if (int nResult = TakeConsoleEvent(static_cast<int>(lParam)))
          WriteAll(m_nErrFd, m_strAddress + ": " + ErrorLine(nResult) + "\n");
      return 0;
    case WM_TIMER:
      if (wParam == CONSOLE_REPLY_TIMER_ID) g_pRouterConsole->OnReplyTimer();
      return 0;
    case WM_CLI_SIGNAL:
      if (++m_nSignals >= 2) {
        WriteAll(m_nErrFd, std::string(TEXT_ENDING_NOW) + "\n");
        if (onEndNow) onEndNow();
        std::_Exit(130);
      }
      // The check changes nothing on the router: it stops at once.
      g_pRouterConsole->AbortExchange(ERR_RUN_INTERRUPTED);
      return 0;
    default:
      return CWnd::WindowProc(message, wParam, lParam);
  }
}

}  // namespace cli
