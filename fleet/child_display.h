// What a fleet child's run shows: its machine lines for the parent on the
// reporter's descriptor (status, percent, flash seconds: child_reporter.h),
// timed on the loop's clock; the run's messages for people go to nErrFd,
// which the parent reads for a run that ends without its report line. The
// report line itself is written by the caller.
#pragma once

#include <string>

#include "fleet/child_reporter.h"
#include "fleet/router_run.h"

namespace fleet {

class CChildDisplay final : public IRunDisplay {
 public:
  CChildDisplay(CChildReporter& reporter, int nErrFd) : m_reporter(reporter), m_nErrFd(nErrFd) {}

  void Status(const std::string& strText) override;
  void Percent(int nPercent) override;
  void Tick(std::int64_t nElapsedMs, int nFlashSeconds) override;
  void Message(const std::string& strLine) override;
  void Finish() override;
  bool WantsTicks() const override { return true; }

 private:
  CChildReporter& m_reporter;
  int m_nErrFd;
};

}  // namespace fleet
