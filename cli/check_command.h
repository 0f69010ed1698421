// zb-firmcast-cli check ADDRESS: the router check. It logs in (with the
// passwords given, else with empty ones as the window program's start-up
// check does), reads the revision the greeting shows and the TFTP host
// setting, times that console exchange, logs out, and plans the router's
// upgrade (check_plan.h). It changes nothing on the router. A router counts
// as found when it answered (also with a refused login, a busy
// administrator or another model).
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "cli/cli_window.h"
#include "fleet/report_line.h"
#include "console/connect_params.h"
#include "run/revision_gate.h"
#include "run/router_check.h"
#include "run/run_session.h"

namespace cli {

class CCheckCommand : public CWnd, public IRouterCheckView {
 public:
  explicit CCheckCommand(std::string address);

  // The passwords of the login (Shift_JIS; empty: none given) and the gate
  // the plan weighs the revision with. Before Run.
  void SetLogin(const std::string& strLogin, const std::string& strAdmin);
  void SetRevisionGate(const RevisionGate& gate) { m_gate = gate; }

  // Runs the check on the current loop; report gets the check's line
  // (its findings and plan). Returns the exit status: 0 a
  // router answered (its plan is not unreachable; without passwords a
  // router that refuses the empty ones gets no plan), 1 none did,
  // 128 + the signal when stopped by one
  // (130 for Ctrl-C, 143 for SIGTERM). Lines for the person go to outFd (the verdict
  // and the plan; none when outFd < 0) and errFd (errors).
  int Run(fleet::ReportLine& report, int outFd, int errFd);

  // -v: the console dialogue goes to the trace (passwords masked).
  void SetConsoleTrace(ConsoleTrace trace) { m_session.Console().SetTrace(std::move(trace)); }
  // How long the login waits for the router's first word
  // (DEFAULT_CONNECT_TIMEOUT_SECONDS unless set).
  void SetConnectTimeout(int nSeconds);

  // A second Ctrl-C: called just before the program ends at once.
  std::function<void()> onEndNow;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // IRouterCheckView
  void NoRouterAnswered(int) override {}
  void CheckEnded(bool) override;
  void ReportConsoleError(int nCode) override;

 private:
  std::string m_strAddress;
  ConnectParams m_login;
  bool m_bPasswordsGiven = false;  // else empty ones: a refused password plans nothing
  RevisionGate m_gate;
  int m_nSignals = 0;
  int m_nStopSignal = 0;  // the first signal that stopped the check
  int m_nErrFd = 2;
  CRunSession m_session;
  CRouterCheck m_check{*this, *this, m_session};
};

}  // namespace cli
