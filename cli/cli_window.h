// The command-line program's message target. It has no window on screen:
// it owns the console session and the TFTP engine during a run (their
// notifications and timers reach it), and gets the signals that the loop's
// waiter turns into messages.
#pragma once

#include <memory>

#include "platform/signal_pipe.h"
#include "platform/event_waiter.h"
#include "platform/window.h"

namespace cli {

// A signal reached the loop: wParam = the signal's number.
constexpr UINT WM_CLI_SIGNAL = WM_USER + 100;

// The window the loop's waiter posts signals to (0: none yet).
HWND& SignalTarget();

// The loop's waiter: poll() over the loop's sockets and the signal pipe;
// each signal is posted to SignalTarget() as WM_CLI_SIGNAL.
std::unique_ptr<platform::EventWaiter> MakeSignalWaiter(platform::CSignalPipe& signals);

}  // namespace cli
