// zb-firmcast-cli report FILE...: the reports of a rollout read back and
// written as the files asked for (--html, --inventory, --junit, --metrics).
// The reports are only read: regular files, opened without blocking; an
// output that is also one of them, or two outputs of one file, is refused
// before anything is written. Each output is written whole to a temporary
// file beside it and renamed into place.
#pragma once

#include "cli/cli_options.h"

namespace cli {

// Returns the exit status: 0 everything was read and written, 1 a line
// could not be read (each named on standard error; the rest is written)
// or an output could not be written, 2 wrong usage (said on standard
// error; nothing written).
int RunReportCommand(const CliOptions& options);

}  // namespace cli
