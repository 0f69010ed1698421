#include "fleet/check_run.h"

#include <chrono>
#include <csignal>
#include <cstdlib>

#include "console/console_errors.h"
#include "fleet/router_run.h"
#include "fleet/run_facts.h"
#include "platform/message_loop.h"
#include "run/check_plan.h"
#include "run/run_states.h"

namespace fleet {

CCheckRun::CCheckRun(std::string address, const IRunWords& words) : m_strAddress(std::move(address)), m_words(words) {
  SetConnectTimeout(DEFAULT_CONNECT_TIMEOUT_SECONDS);
}

void CCheckRun::SetRunOptions(const RunOptions& options) {
  m_gate = RevisionGate{true, BuiltInRevision(m_session.Console().GetProfile()), options.bForce, options.bAllowDowngrade};
  SetConnectTimeout(ConnectTimeoutOf(options));
}

void CCheckRun::SetConnectTimeout(int nSeconds) { m_session.Console().SetOptions(RunConsoleOptions(nSeconds)); }

void CCheckRun::SetLogin(const std::string& strLogin, const std::string& strAdmin) {
  m_login.loginPassword = strLogin;
  m_login.adminPassword = strAdmin;
  m_bPasswordsGiven = true;
}

FleetOutcome CCheckRun::Run(ReportLine& report) {
  const platform::Clock& clock = platform::MessageLoop::Current().GetClock();
  CreateHandle();
  m_pReport = &report;
  report.kind = LineKind::Check;
  report.strAddress = m_strAddress;
  report.tStarted = std::chrono::system_clock::now();
  const std::int64_t nStartMs = clock.NowMs();

  // The passwords given, or empty ones as the window program's start-up check.
  m_login.address = m_strAddress;
  m_check.BeginSurvey(m_login);
  m_login.WipePasswords();
  while (::AfxPumpMessage()) {
  }
  const RouterSurvey& survey = m_check.GetSurvey();
  CheckFacts facts;
  facts.nConnectCode = m_check.GetCode();
  facts.nTftpHostCode = survey.nTftpHostCode;
  facts.revision = survey.revision;
  const bool bStopped = m_nSignals > 0 && (!Answered() || facts.nConnectCode == ERR_RUN_INTERRUPTED ||
                                           facts.nTftpHostCode == ERR_RUN_INTERRUPTED);
  report.revision = survey.revision;
  if (survey.bTftpHostRead) report.tftpHost = HostSettingOf(survey.nTftpHostMode, survey.strTftpHostAddress);
  report.rttMs = survey.rttMs;
  // Without passwords the check is the window program's start-up check: a
  // router that refuses the empty ones has answered, but nothing tells
  // what an upgrade with the real ones would do.
  const bool bNoPlan = !m_bPasswordsGiven && (facts.nConnectCode == ERR_BAD_LOGIN_PASSWORD ||
                                              facts.nConnectCode == ERR_BAD_ADMIN_PASSWORD);
  if (bStopped) {
    report.result = Result::Interrupted;
    report.nCode = 0;
    report.strMessage = m_words.Say(RunSay::Interrupted);
  } else if (bNoPlan) {
    report.result = Result::Ok;
    report.nCode = 0;
    report.strMessage = m_words.Say(RunSay::RouterAnswered);
  } else {
    const CheckPlanResult plan = PlanCheckedRouter(facts, m_gate);
    report.plan = PlanOf(plan.plan);
    report.nCode = plan.nCode;
    report.strMessage = plan.nCode != 0 ? m_words.ErrorText(plan.nCode, m_session.Console().GetExpiredWaitMs())
                                        : m_words.Say(RunSay::RouterAnswered);
    report.result = plan.plan == CheckPlan::Unreachable ? Result::Failed : Result::Ok;
  }
  report.tEnded = std::chrono::system_clock::now();
  report.dSeconds = static_cast<double>(clock.NowMs() - nStartMs) / 1000.0;
  DestroyHandle();
  return Outcome(report);
}

FleetOutcome CCheckRun::Outcome(const ReportLine& report) const { return SingleRunOutcome(report, m_nStopSignal); }

void CCheckRun::CheckEnded(bool) { ::PostQuitMessage(0); }

void CCheckRun::ReportConsoleError(int nCode) {
  if (onConsoleError) onConsoleError(nCode);
}

void CCheckRun::OnSignal(int nSignal) {
  if (m_nStopSignal == 0) m_nStopSignal = nSignal != 0 ? nSignal : SIGINT;
  if (++m_nSignals >= 2) {
    ReportLine report = m_pReport != nullptr ? *m_pReport : ReportLine{};
    report.result = Result::Interrupted;
    report.strMessage = m_words.Say(RunSay::Interrupted);
    report.tEnded = std::chrono::system_clock::now();
    if (endNow) endNow(report, SingleRunOutcome(ResultClass::Interrupted, m_nStopSignal));
    std::_Exit(EXIT_FAILURE);  // endNow ends the program: nothing goes on after it
  }
  // The check changes nothing on the router: it stops at once.
  m_check.Stop();
}

LRESULT CCheckRun::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (m_check.HandleMessage(message, wParam, lParam, result)) return result;
  if (message == WM_TIMER) {
    m_check.OnTimer(static_cast<UINT_PTR>(wParam));
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

}  // namespace fleet
