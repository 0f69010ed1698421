// zb-firmcast-cli check ADDRESS, and each router's check of a fleet (its
// --child): one router's check (fleet/check_run.h) in the command line's
// words, its signals taken from the loop, what it found said to the person,
// and its exit status.
#pragma once

#include <functional>
#include <string>

#include "fleet/check_run.h"

namespace cli {

class CCheckCommand : public fleet::CCheckRun {
 public:
  explicit CCheckCommand(std::string address);

  // Runs the check; report gets the check's line. Lines for the person go
  // to outFd (that a router answered and its plan; none when outFd < 0) and
  // errFd (errors, and a router that did not answer: the error and what to
  // look at, on one line). Returns the exit status: 0 a router answered
  // (its plan is not unreachable), 1 none did, 128 + the signal when
  // stopped by one (130 for Ctrl-C, 143 for SIGTERM).
  int Run(fleet::ReportLine& report, int outFd, int errFd);

  // A second Ctrl-C: called with the check's line (interrupted) just
  // before the program ends at once.
  std::function<void(const fleet::ReportLine&)> onEndNow;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  int m_nErrFd = 2;
};

}  // namespace cli
