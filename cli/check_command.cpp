#include "cli/check_command.h"

#include <signal.h>

#include <cstdlib>

#include "cli/cli_texts.h"
#include "cli/exit_status.h"
#include "cli/fd_output.h"
#include "platform/message_loop.h"
#include "run/run_states.h"

namespace cli {

int CCheckCommand::Run(RunReport& report, int outFd, int errFd) {
  m_nErrFd = errFd;
  CreateHandle();
  SignalTarget() = GetSafeHwnd();
  report.strAddress = m_strAddress;
  report.tStarted = std::chrono::system_clock::now();
  std::int64_t startMs = LoopNowMs();

  // Empty passwords, as the window program's start-up check.
  m_check.Begin(m_strAddress);
  while (::AfxPumpMessage()) {
  }
  int nCode = m_check.GetCode();
  bool bAnswered = m_check.Answered();

  int status = 0;
  if (m_nSignals > 0 && !bAnswered) {
    report.strResult = "interrupted";
    report.nCode = 0;
    report.strMessage = TEXT_INTERRUPTED;
    status = ExitForSignal(m_nStopSignal);
  } else if (bAnswered) {
    report.strResult = "ok";
    report.nCode = 0;
    report.strMessage = TEXT_ROUTER_ANSWERED;
    if (outFd >= 0) WriteAll(outFd, m_strAddress + ": " + TEXT_ROUTER_ANSWERED + "\n");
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

void CCheckCommand::CheckEnded(bool) { ::PostQuitMessage(0); }

void CCheckCommand::ReportConsoleError(int nCode) {
  WriteAll(m_nErrFd, m_strAddress + ": " + ErrorLine(nCode) + "\n");
}

LRESULT CCheckCommand::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (m_check.HandleMessage(message, wParam, lParam, result)) return result;
  switch (message) {
    case WM_TIMER:
      m_check.OnTimer(static_cast<UINT_PTR>(wParam));
      return 0;
    case WM_CLI_SIGNAL:
      if (m_nStopSignal == 0) m_nStopSignal = wParam != 0 ? static_cast<int>(wParam) : SIGINT;
      if (++m_nSignals >= 2) {
        WriteAll(m_nErrFd, std::string(TEXT_ENDING_NOW) + "\n");
        if (onEndNow) onEndNow();
        std::_Exit(ExitForSignal(m_nStopSignal));
      }
      // The check changes nothing on the router: it stops at once.
      m_check.Stop();
      return 0;
    default:
      return CWnd::WindowProc(message, wParam, lParam);
  }
}

}  // namespace cli
