/*
 * Sorts a report line into the outcome the rollout plan works with, keeping the line and its cause
 * beside it.
 */
#include "fleet/router_end.h"

#include "fleet/unreachable.h"

namespace fleet {

RouterEnd EndOfLine(const ReportLine& line, EndCause cause) {
  RouterEnd end;
  end.line = line;
  end.resultClass = InfoOf(line.result).resultClass;
  // The first match wins, so IsUnreachable is asked only about lines neither done nor refused.
  end.forPlan = IsDone(line.result)                         ? RouterOutcome::GOOD
                : end.resultClass == ResultClass::Refused ? RouterOutcome::REFUSED
                : IsUnreachable(line)                     ? RouterOutcome::UNREACHABLE
                                                          : RouterOutcome::FAILED;
  end.cause = cause;
  return end;
}

}  // namespace fleet
