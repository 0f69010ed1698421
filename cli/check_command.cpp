/*
 * Runs one router survey behind a message window and turns its outcome into a report line, text
 * for a person and an exit status. Run starts the survey and pumps the loop until CheckEnded posts
 * the quit message; only then does it read the findings. During the loop WindowProc feeds messages
 * and timers to the check and counts stop signals, which Run weighs afterwards. Passwords, gate
 * and timeout must be set before Run.
 */
#include "cli/check_command.h"

#include <csignal>
#include <cstdlib>

#include "cli/cli_console.h"
#include "cli/cli_options.h"
#include "cli/cli_texts.h"
#include "cli/error_line.h"
#include "cli/exit_status.h"
#include "cli/plan_text.h"
#include "cli/run_facts.h"
#include "cli/fd_output.h"
#include "console/console_errors.h"
#include "platform/message_loop.h"
#include "run/check_plan.h"
#include "run/run_states.h"

namespace cli {

CCheckCommand::CCheckCommand(std::string address) : m_strAddress(std::move(address)) {
  // This also turns on whole replies, so the session has the command line's options even when no
  // caller picks a timeout.
  SetConnectTimeout(DEFAULT_CONNECT_TIMEOUT_SECONDS);
}

void CCheckCommand::SetConnectTimeout(int nSeconds) { m_session.Console().SetOptions(CliConsoleOptions(nSeconds)); }

void CCheckCommand::SetLogin(const std::string& strLogin, const std::string& strAdmin) {
  m_login.loginPassword = strLogin;
  m_login.adminPassword = strAdmin;
  // Set even for two empty strings: a refused login then gets a plan instead of the plain
  // "answered" result.
  m_bPasswordsGiven = true;
}

int CCheckCommand::Run(fleet::ReportLine& report, int outFd, int errFd) {
  m_nErrFd = errFd;
  CreateHandle();
  // Needs the handle made above, and is cleared before DestroyHandle so that no signal is aimed at
  // a dead window.
  SignalTarget() = GetSafeHwnd();
  report.kind = fleet::LineKind::Check;
  report.strAddress = m_strAddress;
  report.tStarted = std::chrono::system_clock::now();
  std::int64_t startMs = LoopNowMs();

  // The passwords given, or empty ones as the window program's start-up check.
  m_login.address = m_strAddress;
  m_check.BeginSurvey(m_login);
  // Wiped before the loop starts, so nothing handled during the survey can read the passwords from
  // m_login.
  m_login.WipePasswords();
  while (::AfxPumpMessage()) {
  }
  const RouterSurvey& survey = m_check.GetSurvey();
  CheckFacts facts;
  facts.nConnectCode = m_check.GetCode();
  facts.nTftpHostCode = survey.nTftpHostCode;
  facts.revision = survey.revision;
  const bool bAnswered = m_check.Answered();
  // A signal counts as a stop only if it cut something short. When the router answered and neither
  // code is ERR_RUN_INTERRUPTED, it came too late to matter and the plan and its exit status
  // stand.
  const bool bStopped = m_nSignals > 0 && (!bAnswered || facts.nConnectCode == ERR_RUN_INTERRUPTED ||
                                           facts.nTftpHostCode == ERR_RUN_INTERRUPTED);

  report.revision = survey.revision;
  if (survey.bTftpHostRead) report.tftpHost = HostSettingOf(survey.nTftpHostMode, survey.strTftpHostAddress);
  report.rttMs = survey.rttMs;

  // Without passwords the check is the window program's start-up check: a
  // router that refuses the empty ones has answered, but nothing tells
  // what an upgrade with the real ones would do.
  const bool bNoPlan = !m_bPasswordsGiven && (facts.nConnectCode == ERR_BAD_LOGIN_PASSWORD ||
                                              facts.nConnectCode == ERR_BAD_ADMIN_PASSWORD);
  int status = EXIT_OK;
  if (bStopped) {
    report.result = fleet::Result::Interrupted;
    report.nCode = 0;
    report.strMessage = TEXT_INTERRUPTED;
    status = ExitForSignal(m_nStopSignal);
  } else if (bNoPlan) {
    report.result = fleet::Result::Ok;
    report.nCode = 0;
    report.strMessage = TEXT_ROUTER_ANSWERED;
    if (outFd >= 0)
      WriteAll(outFd, m_strAddress + ": " + TEXT_ROUTER_ANSWERED + "\n" + m_strAddress + ": " + TEXT_NO_PLAN_WITHOUT_PASSWORDS + "\n");
  } else {
    const CheckPlanResult plan = PlanCheckedRouter(facts, m_gate);
    report.plan = PlanOf(plan.plan);
    report.nCode = plan.nCode;
    const std::string strReason = ConsoleErrorText(plan.nCode, m_session.Console().GetExpiredWaitMs());
    report.strMessage = plan.nCode != 0 ? strReason : std::string(TEXT_ROUTER_ANSWERED);
    const std::string strErrorLine = plan.nCode != 0 ? FormatErrorLine(plan.nCode, strReason) : std::string();
    // Only this plan fails the command. A refusal keeps its non-zero code in the report, yet its
    // result is Ok and the status EXIT_OK.
    if (plan.plan == CheckPlan::Unreachable) {
      report.result = fleet::Result::Failed;
      // Written even when outFd is negative; the hint is added only if nothing answered.
      WriteAll(errFd, m_strAddress + ": " + strErrorLine + "\n" + (bAnswered ? "" : CheckHintText() + "\n"));
      status = EXIT_FAILED;
    } else {
      report.result = fleet::Result::Ok;
      if (outFd >= 0)
        WriteAll(outFd, m_strAddress + ": " + TEXT_ROUTER_ANSWERED + "\n" + m_strAddress + ": " +
                            PlanText(report, strErrorLine) + "\n");
    }
  }
  report.tEnded = std::chrono::system_clock::now();
  // Taken from the loop's clock rather than the two system times, so a clock adjustment cannot
  // distort it; 2500 ms gives 2.5.
  report.dSeconds = static_cast<double>(LoopNowMs() - startMs) / 1000.0;
  SignalTarget() = 0;
  DestroyHandle();
  return status;
}

void CCheckCommand::CheckEnded(bool) { ::PostQuitMessage(0); }

// Called while the loop runs, hence the descriptor Run stored in m_nErrFd.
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
      // The first signal fixes the exit status, and a zero wParam counts as SIGINT: Ctrl-C
      // followed by SIGTERM still ends with 130.
      if (m_nStopSignal == 0) m_nStopSignal = wParam != 0 ? static_cast<int>(wParam) : SIGINT;
      if (++m_nSignals >= 2) {
        WriteAll(m_nErrFd, std::string(TEXT_ENDING_NOW) + "\n");
        if (onEndNow) onEndNow();
        // _Exit runs no destructors or exit handlers, so onEndNow is the last chance to tidy up.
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
