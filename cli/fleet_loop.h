// The command line's host loop of a fleet: one poll() over the engine's
// descriptors and a signal pipe, waiting until the engine's next deadline
// or the live table's next redraw. Ctrl-C, SIGTERM, SIGHUP and SIGQUIT
// stop the engine (the signals read together are one stop; a second stop
// ends every run at once); SIGWINCH resizes the table.
#pragma once

#include <string>

#include "cli/fleet_view.h"
#include "fleet/fleet_engine.h"

namespace cli {

// Runs the engine to its end. "" or why the loop could not run (no pipe
// for the signals, poll failed).
std::string DriveFleet(fleet::CFleetEngine& engine, CFleetView& view);

}  // namespace cli
