// The command line's host loop of a fleet: one poll() over the engine's
// descriptors, the observers' (the event hooks') and a signal pipe, waiting
// until the engine's next deadline, the observers' or the live table's next
// redraw. Ctrl-C, SIGTERM, SIGHUP and SIGQUIT stop the engine (the signals
// read together are one stop; a second stop ends every run at once, and
// the observers' work with it); SIGWINCH resizes the table. Once the
// rollout is over the loop goes on until the observers' work is done; a
// stop then ends that at once.
#pragma once

#include <string>

#include "cli/fleet_view.h"
#include "fleet/fleet_engine.h"
#include "fleet/loop_work.h"

namespace cli {

// Runs the engine to its end. "" or why the loop could not run (no pipe
// for the signals, poll failed).
std::string DriveFleet(fleet::CFleetEngine& engine, CFleetView& view, fleet::ILoopWork& work);

}  // namespace cli
