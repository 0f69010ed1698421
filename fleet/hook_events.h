// What an event hook (--on-event) reads on its standard input: one JSON
// object on one line, for
//   a router that ended, with its report line as the report holds it:
//     {"event":"router-ended","report":{"address":"10.0.0.5","result":"ok",...}}
//   the rollout's stop (nothing more starts), once:
//     {"event":"rollout-stopped","why":"canary","not_started":3,"stopped_by":["10.0.0.2"]}
//   the rollout's end, last:
//     {"event":"rollout-finished","routers":40,"counts":{"ok":31,"skipped":2,...},
//      "not_started":3,"stop":"canary","report_complete":true,"exit_status":1}
// "why" and "stop" name the stop (results.h; "stop" null when the rollout
// did not stop); "counts" holds every result of the report, 0 when no
// router ended with it. No event carries a password: a report line never
// holds one.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "fleet/fleet_outcome.h"
#include "fleet/report_line.h"

namespace fleet {

inline constexpr const char* EVENT_ROUTER_ENDED = "router-ended";
inline constexpr const char* EVENT_ROLLOUT_STOPPED = "rollout-stopped";
inline constexpr const char* EVENT_ROLLOUT_FINISHED = "rollout-finished";

std::string RouterEndedEvent(const ReportLine& line);
std::string RolloutStoppedEvent(RolloutStop why, std::size_t nNotStarted, const std::vector<std::string>& vecStoppedBy);
// The routers' results counted over their lines; the outcome; the exit
// status the front end ends with.
std::string RolloutFinishedEvent(const std::map<Result, int>& mapCounts, const FleetOutcome& outcome,
                                 int nExitStatus);

}  // namespace fleet
