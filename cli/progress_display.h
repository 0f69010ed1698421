// How a run's progress reaches the person or program that started it.
//  - CTerminalDisplay: one line redrawn in place (address, status text, bar,
//    percent, elapsed time, and during the flash write the seconds waited
//    out of 180); messages go above it.
//  - CPlainDisplay: not a terminal: one plain line per status change and
//    per 10 %, no control characters.
//  - CChildDisplay: the fleet child's machine lines on standard output
//    (status / percent / flash: fleet/child_reporter.h; the report line is
//    written by the caller).
//  - CQuietDisplay (-q): the messages only.
// Messages (errors, notes) go to standard error, one line each.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace fleet {
class CChildReporter;
}  // namespace fleet

namespace cli {

class IProgressDisplay {
 public:
  virtual ~IProgressDisplay() = default;
  // The status line's text changed (UTF-8; may be empty).
  virtual void Status(const std::string& strText) = 0;
  virtual void Percent(int nPercent) = 0;
  // Time moved on: nElapsedMs since the run began; nFlashSeconds the
  // seconds waited for the flash write so far, or -1 outside it.
  virtual void Tick(std::int64_t nElapsedMs, int nFlashSeconds) = 0;
  // A line for the person (an error, a note).
  virtual void Message(const std::string& strLine) = 0;
  // The run is over: leaves the last state on screen.
  virtual void Finish() = 0;
  // True when the display wants Tick every second.
  virtual bool WantsTicks() const = 0;
};

// nOutFd: where the progress goes (standard output); nErrFd: messages.
std::unique_ptr<IProgressDisplay> MakeTerminalDisplay(const std::string& strAddress, int nOutFd, int nErrFd);
std::unique_ptr<IProgressDisplay> MakePlainDisplay(const std::string& strAddress, int nOutFd, int nErrFd);
std::unique_ptr<IProgressDisplay> MakeChildDisplay(fleet::CChildReporter& reporter, int nErrFd);
// -q: no progress at all, only the messages (errors) on nErrFd.
std::unique_ptr<IProgressDisplay> MakeQuietDisplay(int nErrFd);

// "m:ss" of a duration.
std::string FormatElapsed(std::int64_t nMs);

}  // namespace cli
