// From a fleet file to the rollout's jobs: a resume leaves out the routers
// an earlier report says are done, each router takes its own passwords from
// its line or the common ones, and the file's passwords are wiped once the
// jobs hold them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fleet/fleet_file.h"
#include "fleet/fleet_settings.h"
#include "fleet/results.h"

namespace fleet {

// Leaves out the routers whose last result (mapLastResult, by address
// number: resume_report.h) is done; returns how many. Whether every router
// left gives its own passwords is told anew.
std::size_t LeaveOutDone(FleetFile& file, const std::map<std::uint32_t, Result>& mapLastResult);

// The first router whose line gives its passwords but not the
// administrator's, which bSeparateAdmin asks of every line that gives any;
// nullptr when there is none.
const FleetRouter* FirstWithoutAdmin(const FleetFile& file, bool bSeparateAdmin);

// Each router's job: its line's passwords, or strLogin (and with
// bSeparateAdmin strAdmin) for a line that gives none. The file's
// passwords are wiped.
std::vector<FleetJob> JobsOf(FleetFile& file, const std::string& strLogin, const std::string& strAdmin,
                             bool bSeparateAdmin);

}  // namespace fleet
