// --resume REPORT: an earlier fleet report read back for the last word on
// each router. The report is JSON Lines (run_report.h), appended to by every
// run, so a router's last line is the one that counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "fleet/results.h"

namespace cli {

// The largest report --resume reads.
inline constexpr size_t MAX_RESUME_MIB = 256;

// Router (its address as a number, fleet_file.h) -> the result of its last
// line (fleet/report_line.h). Blank lines are passed over, and so are the
// lines of a check (their "plan" key): they say nothing of an upgrade. Any
// other line that is no report line is refused (false, a message naming
// the path and the line).
bool ParseResumeText(const std::string& strText, const std::string& strPath,
                     std::map<std::uint32_t, fleet::Result>& mapLastResult, std::string& strError);
// Reads and parses the file.
bool ReadResumeReport(const std::string& strPath, std::map<std::uint32_t, fleet::Result>& mapLastResult,
                      std::string& strError);

}  // namespace cli
