/*
 * Folds a router's earlier report lines into a RouterPast with AddToPast, one by one in written
 * order, and stamps the totals onto its next upgrade line with CarryPast.
 */
#include "fleet/router_past.h"

#include <algorithm>

namespace fleet {

bool ImageReceived(const ReportLine& line) {
  if (line.kind != LineKind::Upgrade || line.result == Result::Skipped) return false;
  return line.phase == ReportPhase::Flashing || line.phase == ReportPhase::Done;
}

std::optional<std::string> RevisionSeenBy(const ReportLine& line) {
  if (line.kind == LineKind::Check) return line.revision;
  return line.revisionAfter ? line.revisionAfter : line.revisionBefore;
}

void AddToPast(RouterPast& past, const ReportLine& line) {
  if (line.kind == LineKind::Upgrade) past.lastResult = line.result;
  // Taking the larger number avoids counting twice: with 1 so far, a line that received the image
  // and carries 2 gives 2, not 3.
  if (ImageReceived(line)) ++past.nImagesReceived;
  // What the line carried counts too: it may have been written from another
  // report (--resume REPORT --report FILE).
  past.nImagesReceived = std::max(past.nImagesReceived, line.nImagesReceived);
  if (std::optional<std::string> revision = RevisionSeenBy(line)) past.revisionLastSeen = std::move(revision);
  else if (line.revisionLastSeen) past.revisionLastSeen = line.revisionLastSeen;
}

void CarryPast(const RouterPast& past, ReportLine& line) {
  if (line.kind != LineKind::Upgrade) return;
  // The past is not changed here; this run's image enters it only when the finished line goes
  // through AddToPast.
  line.nImagesReceived = past.nImagesReceived + (ImageReceived(line) ? 1 : 0);
  std::optional<std::string> revision = RevisionSeenBy(line);
  line.revisionLastSeen = revision ? revision : past.revisionLastSeen;
}

}  // namespace fleet
