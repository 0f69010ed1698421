// The rollout of upgrades (upgrade --routers): each router's run is this
// program's `upgrade ADDRESS ... --child`; a run that died while it may
// have set its router's TFTP host gets a clean-up alone
// (`... --child --cleanup-only`). After a wave's soak each router of the
// wave is checked again (`check ADDRESS ... --child`, soak_check.h).
#pragma once

#include "fleet/fleet_kind.h"

namespace fleet {

class CUpgradeFleet final : public IFleetKind {
 public:
  explicit CUpgradeFleet(const RunOptions& options) : m_options(options) {}

  std::vector<std::string> ChildArguments(const std::string& strProgram, const RunRequest& request) const override;
  std::optional<RouterEnd> ReadReport(const std::string& strReport) override;
  ReportLine LineWithoutRun(const ReportLine& line) const override { return line; }
  // It had read the TFTP host, or was transferring; never while its router
  // may be writing its flash ROM.
  bool NeedsCleanup(const RunTold& told) const override;

 private:
  const RunOptions& m_options;
};

}  // namespace fleet
