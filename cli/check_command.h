// zb-firmcast-cli check ADDRESS: the router check of the window program's
// start-up. The console is opened with empty passwords and closed again; a
// router counts as found when it answered (also with a refused login, a
// busy administrator or another model).
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "cli/cli_window.h"
#include "cli/run_report.h"
#include "run/router_check.h"
#include "run/run_session.h"

namespace cli {

class CCheckCommand : public CWnd, public IRouterCheckView {
 public:
  explicit CCheckCommand(std::string address) : m_strAddress(std::move(address)) {}

  // Runs the check on the current loop. Returns the exit status: 0 a
  // router answered, 1 none did, 128 + the signal when stopped by one
  // (130 for Ctrl-C, 143 for SIGTERM). Lines for the
  // person go to outFd (the verdict; none when outFd < 0) and errFd (errors).
  int Run(RunReport& report, int outFd, int errFd);

  // -v: the console dialogue goes to the trace (passwords masked).
  void SetConsoleTrace(ConsoleTrace trace) { m_session.Console().SetTrace(std::move(trace)); }

  // A second Ctrl-C: called just before the program ends at once.
  std::function<void()> onEndNow;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // IRouterCheckView
  void NoRouterAnswered(int) override {}
  void CheckEnded(bool) override;
  void ReportConsoleError(int nCode) override;

 private:
  std::string m_strAddress;
  int m_nSignals = 0;
  int m_nStopSignal = 0;  // the first signal that stopped the check
  int m_nErrFd = 2;
  CRunSession m_session;
  CRouterCheck m_check{*this, *this, m_session};
};

}  // namespace cli
