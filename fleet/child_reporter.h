// The child's side of the fleet protocol (fleet_protocol.h): what one
// router's run tells its fleet parent on its standard output as it goes,
// and its report line last. The parent redraws its table at most ten times
// a second and prints a plain line at each tenth, so a percent line for
// each of the hundred steps would only wake it: a new tenth and the end go
// out at once, other steps at most every PERCENT_EVERY_MS, and whatever is
// left with the next status, flash second or the end of the run.
#pragma once

#include <cstdint>
#include <string>

#include "fleet/report_line.h"

namespace fleet {

class CChildReporter {
 public:
  static constexpr std::int64_t PERCENT_EVERY_MS = 100;

  // Writes the lines to nFd.
  explicit CChildReporter(int nFd) : m_nFd(nFd) {}

  // The status line's text at nNowMs of the run's clock (each change once).
  void Status(const std::string& strText, std::int64_t nNowMs);
  // The transfer's percentage at nNowMs of the run's clock.
  void Percent(int nPercent, std::int64_t nNowMs);
  // Time moved on: the seconds waited for the flash write (-1 outside it).
  void Tick(int nFlashSeconds, std::int64_t nNowMs);
  // The run is over: the percent not yet told.
  void Finish(std::int64_t nNowMs);
  // Where the run is, from its report so far (told when it changed): its
  // phase (pszPhase: the report's, or "verify"), the revision once the
  // greeting has been read (bRevisionKnown), the TFTP host before once it
  // has been read. A line the parent must write itself (a run that died)
  // carries them too.
  void Progress(const ReportLine& now, const char* pszPhase, bool bRevisionKnown);
  // The run's report line, the last line.
  void Report(const ReportLine& line);

 private:
  void SendPercent(std::int64_t nNowMs);
  void SendPendingPercent(std::int64_t nNowMs);

  int m_nFd;
  std::string m_strStatus;
  int m_nPercent = -1;
  int m_nSentPercent = -1;
  std::int64_t m_nSentMs = 0;
  int m_nFlashSeconds = -1;
  bool m_bRevisionTold = false;
};

}  // namespace fleet
