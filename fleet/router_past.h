// What a router went through, as the earlier lines of a report recorded
// it, carried onto its next line: how many times it received the image
// ("images_received") and the last revision it was seen with
// ("revision_last_seen"), so that a router's last line alone says whether
// it was ever flashed and whether it proves the new revision.
#pragma once

#include <optional>
#include <string>

#include "fleet/report_line.h"
#include "fleet/results.h"

namespace fleet {

struct RouterPast {
  std::optional<Result> lastResult;  // of its last upgrade line; none: no upgrade line
  int nImagesReceived = 0;
  std::optional<std::string> revisionLastSeen;
};

// The line's run delivered the whole image to the router: it went past the
// transfer (phase flashing or done), and the router did not skip it as
// already on the built-in revision. A check never does.
bool ImageReceived(const ReportLine& line);

// The revision the line's run saw: the verify's, else the greeting's (a
// check's: the one it read); none when it saw none.
std::optional<std::string> RevisionSeenBy(const ReportLine& line);

// Takes one more line of the router, in the order the lines were written
// (what the line itself carried counts as well).
void AddToPast(RouterPast& past, const ReportLine& line);

// Sets an upgrade line's images_received (the earlier ones and this run's)
// and revision_last_seen (this run's, else the earlier lines').
void CarryPast(const RouterPast& past, ReportLine& line);

}  // namespace fleet
