// How a run's progress reaches the person or program that started it.
//  - TerminalDisplay: one line redrawn in place (address, status text, bar,
//    percent, elapsed time, and during the flash write the seconds waited
//    out of 180); messages go above it.
//  - PlainDisplay: not a terminal: one plain line per status change and
//    per 10 %, no control characters.
//  - ChildDisplay: the fleet child's machine lines on standard output
//    (status / percent / flash, tab separated; the report line is written
//    by the caller).
// Messages (errors, notes) go to standard error, one line each.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace cli {

class ProgressDisplay {
 public:
  virtual ~ProgressDisplay() = default;
  // The status line's text changed (UTF-8; may be empty).
  virtual void Status(const std::string& text) = 0;
  virtual void Percent(int percent) = 0;
  // Time moved on: elapsedMs since the run began; flashSeconds the seconds
  // waited for the flash write so far, or -1 outside it.
  virtual void Tick(std::int64_t elapsedMs, int flashSeconds) = 0;
  // A line for the person (an error, a note).
  virtual void Message(const std::string& line) = 0;
  // The run is over: leaves the last state on screen.
  virtual void Finish() = 0;
  // True when the display wants Tick every second.
  virtual bool WantsTicks() const = 0;
};

// outFd: where the progress goes (standard output); errFd: messages.
std::unique_ptr<ProgressDisplay> MakeTerminalDisplay(const std::string& address, int outFd, int errFd);
std::unique_ptr<ProgressDisplay> MakePlainDisplay(const std::string& address, int outFd, int errFd);
std::unique_ptr<ProgressDisplay> MakeChildDisplay(int outFd, int errFd);

// Writes all of text to fd (retrying short writes); false on an error.
bool WriteAll(int fd, const std::string& text);
// "m:ss" of a duration.
std::string FormatElapsed(std::int64_t ms);
// Columns a UTF-8 text takes on a terminal (wide characters count 2).
int DisplayWidth(const std::string& utf8);

}  // namespace cli
