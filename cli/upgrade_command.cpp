/*
 * Wraps one router run as a command: Run creates the window, makes it the target of signals while
 * the run lasts, and turns the outcome into the exit status.
 */
#include "cli/upgrade_command.h"

#include <cstdlib>

#include "cli/cli_texts.h"
#include "cli/cli_window.h"
#include "cli/exit_status.h"

namespace cli {

CUpgradeCommand::CUpgradeCommand(std::string address, bool separateAdmin, IProgressDisplay& display)
    : CRouterRun(std::move(address), separateAdmin, display, CliRunWords()) {
  endNow = [this](const fleet::ReportLine& report, const fleet::FleetOutcome& outcome) {
    // The last chance to put out the report: _Exit runs no destructors or atexit handlers.
    if (onEndNow) onEndNow(report);
    std::_Exit(ExitStatusOf(outcome));
  };
}

int CUpgradeCommand::Run(const std::optional<std::string>& loginSjis, const std::optional<std::string>& adminSjis,
                         fleet::ReportLine& report) {
  CreateHandle();
  SignalTarget() = GetSafeHwnd();
  const fleet::FleetOutcome outcome = CRouterRun::Run(loginSjis, adminSjis, report);
  SignalTarget() = 0;
  return ExitStatusOf(outcome);
}

LRESULT CUpgradeCommand::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The message still goes on to the base class afterwards.
  if (message == WM_CLI_SIGNAL) OnSignal(static_cast<int>(wParam));
  return CRouterRun::WindowProc(message, wParam, lParam);
}

}  // namespace cli
