// zb-firmcast-cli upgrade ADDRESS, and each router's run of a fleet (its
// --child): one router's run (fleet/router_run.h) in the command line's
// words, its signals taken from the loop, and its exit status.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cli/progress_display.h"
#include "fleet/router_run.h"

namespace cli {

class CUpgradeCommand : public fleet::CRouterRun {
 public:
  CUpgradeCommand(std::string address, bool separateAdmin, IProgressDisplay& display);

  // Runs the upgrade (CRouterRun::Run), Ctrl-C and the other stopping
  // signals reaching it through the loop. Returns the exit status: 0
  // success, 1 failed or past the time limit, 128 + the signal when stopped
  // by one (130 for Ctrl-C).
  int Run(const std::optional<std::string>& loginSjis, const std::optional<std::string>& adminSjis,
          fleet::ReportLine& report);

  // A second Ctrl-C: called with the report so far, just before the
  // program ends at once.
  std::function<void(const fleet::ReportLine&)> onEndNow;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

}  // namespace cli
