// Resuming a rollout (--resume REPORT): an earlier report read back for the
// last word on each router. The report is JSON Lines (report_line.h),
// appended to by every run, so a router's last line is the one that counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "fleet/results.h"

namespace fleet {

// The largest report a resume reads.
inline constexpr size_t MAX_RESUME_MIB = 256;

enum class ResumeFault {
  None,
  CannotRead,      // nErrno
  LineUnreadable,  // nLine is no report line
  TooLarge,        // past MAX_RESUME_MIB
};

struct ResumeError {
  ResumeFault fault = ResumeFault::None;
  int nLine = 0;
  int nErrno = 0;
};

// Router (its address as a number, fleet_file.h) -> the result of its last
// line. Blank lines are passed over, and so are the lines of a check (their
// "plan" key): they say nothing of an upgrade. Any other line that is no
// report line is refused (false, and the line's number).
bool ParseResumeText(const std::string& strText, std::map<std::uint32_t, Result>& mapLastResult,
                     ResumeError& error);
// Reads and parses the file; with pstrText, its whole text too.
bool ReadResumeReport(const std::string& strPath, std::map<std::uint32_t, Result>& mapLastResult,
                      ResumeError& error, std::string* pstrText = nullptr);

}  // namespace fleet
