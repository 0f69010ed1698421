// `zb-firmcast-cli check --routers FILE [--jobs N] [--report FILE]`: the
// fleet of router checks. Each router's check runs as a child
// (`check ADDRESS --child`, the passwords on its standard input as for an
// upgrade's child) under the fleet's supervisor and live table; this kind
// reads each child's check line, shows its plan, and counts the plans for
// the summary.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "cli/fleet_supervisor.h"

namespace cli {

class CCheckFleet final : public IFleetKind {
 public:
  // The options each check weighs the revision with (as the upgrade would),
  // and how long its login waits for the router's first word (0: the
  // child's default).
  CCheckFleet(bool bForce, bool bAllowDowngrade, int nConnectTimeoutSeconds = 0)
      : m_bForce(bForce), m_bAllowDowngrade(bAllowDowngrade), m_nConnectTimeoutSeconds(nConnectTimeoutSeconds) {}

  std::vector<std::string> ChildArguments(const std::string& strProgram, const FleetJob& job) const override;
  bool ReadReport(const std::string& strReport, RouterPhase& phase, std::string& strResult) override;
  fleet::ReportLine ReportWithoutChild(const fleet::ReportLine& report) const override;
  // "plans: upgrade 3  skip 1  refuse 3  unreachable 1". The routers left
  // without a plan count as failed in the fleet's own summary.
  std::string Summary() const override;

  // How many routers got the plan so far.
  int Count(fleet::Plan plan) const;

 private:
  bool m_bForce;
  bool m_bAllowDowngrade;
  int m_nConnectTimeoutSeconds;
  std::map<fleet::Plan, int> m_counts;
};

}  // namespace cli
