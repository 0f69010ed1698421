// One router's check as the command line makes it, alone or as a fleet's
// child. It logs in (with the passwords given, else with empty ones as the
// window program's start-up check does), reads the revision the greeting
// shows and the TFTP host setting, times that console exchange, logs out,
// and plans the router's upgrade (run/check_plan.h), on the current loop.
// It changes nothing on the router. A router counts as found when it
// answered (also with a refused login, a busy administrator or another
// model).
#pragma once

#include <functional>
#include <string>

#include "console/connect_params.h"
#include "fleet/fleet_outcome.h"
#include "fleet/fleet_settings.h"
#include "fleet/report_line.h"
#include "fleet/run_words.h"
#include "platform/window.h"
#include "run/revision_gate.h"
#include "run/router_check.h"
#include "run/run_session.h"

namespace fleet {

class CCheckRun : public CWnd, public IRouterCheckView {
 public:
  CCheckRun(std::string address, const IRunWords& words);

  // The passwords of the login (Shift_JIS; empty: none given), and the
  // revision options the plan weighs the revision with, as an upgrade run
  // with them would, and the login's wait for the router's first word (its
  // verify options mean nothing here). Before Run.
  void SetLogin(const std::string& strLogin, const std::string& strAdmin);
  void SetRunOptions(const RunOptions& options);
  // The console dialogue goes to the trace (passwords masked).
  void SetConsoleTrace(ConsoleTrace trace) { m_session.Console().SetTrace(std::move(trace)); }
  // How long the login waits for the router's first word
  // (DEFAULT_CONNECT_TIMEOUT_SECONDS unless set).
  void SetConnectTimeout(int nSeconds);

  // Runs the check; report gets the check's line (its findings and plan: a
  // router that did not answer is planned unreachable and failed; without
  // passwords a router that refuses the empty ones answered, with no plan).
  // Returns what it came to (Outcome(report)).
  FleetOutcome Run(ReportLine& report);
  // The class of its report's result, and the signal that stopped it.
  FleetOutcome Outcome(const ReportLine& report) const;
  const std::string& Address() const { return m_strAddress; }
  // A console answered the check.
  bool Answered() const { return m_check.Answered(); }

  // A console's error that no exchange took, as it comes.
  std::function<void(int nCode)> onConsoleError;
  // The second stop ends the program at once: called with the check's line
  // (interrupted) and the outcome; it does not return.
  std::function<void(const ReportLine&, const FleetOutcome&)> endNow;
  // A signal (0: SIGINT): the first stops the check at once (it changes
  // nothing on the router), the second ends the program.
  void OnSignal(int nSignal);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // IRouterCheckView
  void NoRouterAnswered(int) override {}
  void CheckEnded(bool) override;
  void ReportConsoleError(int nCode) override;

 private:
  std::string m_strAddress;
  const IRunWords& m_words;
  ConnectParams m_login;
  bool m_bPasswordsGiven = false;  // else empty ones: a refused password plans nothing
  RevisionGate m_gate;
  int m_nSignals = 0;
  int m_nStopSignal = 0;  // the first signal that stopped the check
  ReportLine* m_pReport = nullptr;  // the line Run fills
  CRunSession m_session;
  CRouterCheck m_check{*this, *this, m_session};
};

}  // namespace fleet
