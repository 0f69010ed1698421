// How a run's progress reaches the person or program that started it.
//  - CTerminalDisplay: one line redrawn in place (address, status text, bar,
//    percent, elapsed time, and during the flash write the seconds waited
//    out of 180); messages go above it.
//  - CPlainDisplay: not a terminal: one plain line per status change and
//    per 10 %, no control characters.
//  - CQuietDisplay (-q): the messages only.
// (A fleet child shows its machine lines: fleet/child_display.h.)
// Messages (errors, notes) go to standard error, one line each.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "fleet/router_run.h"

namespace cli {

// What a run shows (fleet/router_run.h).
using IProgressDisplay = fleet::IRunDisplay;

// nOutFd: where the progress goes (standard output); nErrFd: messages.
std::unique_ptr<IProgressDisplay> MakeTerminalDisplay(const std::string& strAddress, int nOutFd, int nErrFd);
std::unique_ptr<IProgressDisplay> MakePlainDisplay(const std::string& strAddress, int nOutFd, int nErrFd);
// -q: no progress at all, only the messages (errors) on nErrFd.
std::unique_ptr<IProgressDisplay> MakeQuietDisplay(int nErrFd);

}  // namespace cli
