#include "cli/check_command.h"

#include <cstdlib>

#include "cli/cli_texts.h"
#include "cli/cli_window.h"
#include "fleet/error_line.h"
#include "cli/exit_status.h"
#include "cli/plan_text.h"
#include "platform/fd_output.h"

namespace cli {

CCheckCommand::CCheckCommand(std::string address) : CCheckRun(std::move(address), CliRunWords()) {
  onConsoleError = [this](int nCode) { platform::WriteAll(m_nErrFd, Address() + ": " + ErrorLine(nCode) + "\n"); };
  endNow = [this](const fleet::ReportLine& report, const fleet::FleetOutcome& outcome) {
    platform::WriteAll(m_nErrFd, std::string(TEXT_ENDING_NOW) + "\n");
    if (onEndNow) onEndNow(report);
    std::_Exit(ExitStatusOf(outcome));
  };
}

int CCheckCommand::Run(fleet::ReportLine& report, int outFd, int errFd) {
  m_nErrFd = errFd;
  CreateHandle();
  SignalTarget() = GetSafeHwnd();
  const fleet::FleetOutcome outcome = CCheckRun::Run(report);
  SignalTarget() = 0;
  if (report.result == fleet::Result::Interrupted) return ExitStatusOf(outcome);
  const std::string strPrefix = Address() + ": ";
  const std::string strErrorLine = report.nCode != 0 ? fleet::FormatErrorLine(report.nCode, report.strMessage) : "";
  if (report.plan == fleet::Plan::Unreachable) {
    platform::WriteAll(errFd, strPrefix + strErrorLine + (Answered() ? "" : UnreachableHintText(Address())) + "\n");
  } else if (outFd >= 0) {
    // Without passwords a router that asks for them gets no plan.
    platform::WriteAll(outFd, strPrefix + TEXT_ROUTER_ANSWERED + "\n" + strPrefix +
                                  (report.plan ? PlanText(report, strErrorLine) : TEXT_NO_PLAN_WITHOUT_PASSWORDS) + "\n");
  }
  return ExitStatusOf(outcome);
}

LRESULT CCheckCommand::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLI_SIGNAL) {
    OnSignal(static_cast<int>(wParam));
    return 0;
  }
  return CCheckRun::WindowProc(message, wParam, lParam);
}

}  // namespace cli
