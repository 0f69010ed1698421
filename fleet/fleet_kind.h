// What sort of run each router gets: an upgrade (upgrade_fleet.h) or a
// check (check_fleet.h). The engine is the same for both; the kind builds
// the runs' command lines, reads their report lines, makes the line of a
// router that has no run's line, and says whether a run that died may have
// left its router trusting this PC.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fleet/report_line.h"
#include "fleet/router_end.h"
#include "fleet/run_launcher.h"

namespace fleet {

// What a run told of itself before it ended.
struct RunTold {
  ReportPhase phase = ReportPhase::Console;
  std::optional<TftpHostSetting> tftpHostBefore;
  std::optional<std::string> revisionBefore;
};

class IFleetKind {
 public:
  virtual ~IFleetKind() = default;
  // The run's command line as a child process (argv, the program first).
  virtual std::vector<std::string> ChildArguments(const std::string& strProgram, const RunRequest& request) const = 0;
  // The run's report line; none when it is no whole line of this kind.
  virtual std::optional<RouterEnd> ReadReport(const std::string& strReport) = 0;
  // The line of a router without a run's line (it died, was killed, never
  // started), from the line the engine made of what it knows.
  virtual ReportLine LineWithoutRun(const ReportLine& line) const = 0;
  // A run that died after telling this may have set its router's TFTP
  // host: a clean-up alone must follow.
  virtual bool NeedsCleanup(const RunTold& told) const = 0;
};

}  // namespace fleet
