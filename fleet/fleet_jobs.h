// From a fleet file to the rollout's jobs: a resume leaves out the routers
// an earlier report says are done, each router takes its own passwords from
// its line or the common ones and what the report says of it, and the
// file's passwords are wiped once the jobs hold them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "fleet/fleet_file.h"
#include "fleet/fleet_settings.h"
#include "fleet/resume_report.h"

namespace fleet {

// Leaves out the routers whose last result (mapPasts, by address number:
// resume_report.h) is done; returns how many. Whether every router left
// gives its own passwords is told anew.
std::size_t LeaveOutDone(FleetFile& file, const RouterPasts& mapPasts);

// The first router whose line gives its passwords but not the
// administrator's, which bSeparateAdmin asks of every line that gives any;
// nullptr when there is none.
const FleetRouter* FirstWithoutAdmin(const FleetFile& file, bool bSeparateAdmin);

// The passwords for the lines that give none.
struct CommonLogin {
  std::string strLogin;
  std::string strAdmin;  // with bSeparateAdmin
  bool bSeparateAdmin = false;
};

// Each router's job: its line's passwords, or the common ones for a line
// that gives none, and its past (mapPasts). With bBehind its behind= tag
// (only an upgrade cuts off the routers behind its router). The file's
// passwords are wiped.
std::vector<FleetJob> JobsOf(FleetFile& file, const CommonLogin& common, const RouterPasts& mapPasts, bool bBehind);

}  // namespace fleet
