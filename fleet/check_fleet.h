// The rollout of router checks (check --routers): each router's check runs
// as this program's `check ADDRESS ... --child`, the passwords on its
// standard input as for an upgrade's. Every plan is the check's success
// (the router could be planned); the kind counts the plans.
#pragma once

#include <map>

#include "fleet/fleet_kind.h"

namespace fleet {

class CCheckFleet final : public IFleetKind {
 public:
  // The options each check weighs the revision with (as the upgrade would).
  explicit CCheckFleet(const RunOptions& options) : m_options(options) {}

  std::vector<std::string> ChildArguments(const std::string& strProgram, const RunRequest& request) const override;
  std::optional<RouterEnd> ReadReport(const std::string& strReport) override;
  ReportLine LineWithoutRun(const ReportLine& line) const override;
  // A check changes nothing on its router.
  bool NeedsCleanup(const RunTold&) const override { return false; }

  // How many routers got the plan so far.
  int Count(Plan plan) const;

 private:
  const RunOptions& m_options;
  std::map<Plan, int> m_counts;
};

}  // namespace fleet
