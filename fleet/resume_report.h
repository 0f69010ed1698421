// Resuming a rollout (--resume REPORT): an earlier report read back for
// what each router went through, its last word first. The report is JSON
// Lines (report_line.h), appended to by every run, so a router's last line
// is the one that counts. A single run reads its own report the same way
// for its router's past (router_past.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "fleet/fleet_settings.h"
#include "fleet/router_past.h"

namespace platform {
class CSignalPipe;
}  // namespace platform

namespace fleet {

// The largest report a resume reads.
inline constexpr size_t MAX_RESUME_MIB = 256;

enum class ResumeFault {
  None,
  CannotRead,      // nErrno
  LineUnreadable,  // nLine is no report line
  TooLarge,        // past MAX_RESUME_MIB
  TimedOut,        // a pipe whose writer did not finish in time (platform::PIPE_READ_LIMIT_MS)
  Interrupted,     // a signal that stops a run came first: nSignal
  Held,            // a rollout that still runs writes it (report_lock.h)
};

struct ResumeError {
  ResumeFault fault = ResumeFault::None;
  int nLine = 0;
  int nErrno = 0;
  int nSignal = 0;
};

// Router (its address as a number, fleet_file.h) -> what its lines say.
using RouterPasts = std::map<std::uint32_t, RouterPast>;

// Reads the text's lines in their order. Blank lines are passed over; a
// check's line (its "plan" key) gives only the revision it saw. Any other
// line that is no report line is refused (false, and the line's number).
// With nOnly, the lines of that router alone are read (and only theirs are
// refused).
bool ParseResumeText(const std::string& strText, RouterPasts& mapPasts, ResumeError& error,
                     std::optional<std::uint32_t> nOnly = std::nullopt);
// Reads and parses the file, as platform/bounded_open.h reads a file a
// user names (a pipe's writer has a limited time; a signal that stops a run
// ends the read). A report that a running rollout holds is refused: what it
// says is not its last word yet. With pstrText, its whole text too.
bool ReadResumeReport(const std::string& strPath, platform::CSignalPipe& signals, RouterPasts& mapPasts,
                      ResumeError& error, std::optional<std::uint32_t> nOnly = std::nullopt,
                      std::string* pstrText = nullptr);

// What the report a run appends its lines to already says, read once the
// run holds it (it has opened it: report_file.h): as ReadResumeReport, but
// nothing (true, no pasts) for a report that is no regular file ("-", a
// FIFO, /dev/null): no later run reads those back.
bool ReadAppendedReport(const std::string& strPath, platform::CSignalPipe& signals, RouterPasts& mapPasts,
                        ResumeError& error, std::optional<std::uint32_t> nOnly = std::nullopt);

// The job's past, as the report says it (by its address).
void GivePast(const RouterPasts& mapPasts, FleetJob& job);

}  // namespace fleet
