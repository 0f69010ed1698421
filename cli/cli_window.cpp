#include "cli/cli_window.h"

#include "platform/message_loop.h"

namespace cli {

HWND& SignalTarget() {
  static HWND target = 0;
  return target;
}

std::unique_ptr<platform::EventWaiter> MakeSignalWaiter(platform::CSignalPipe& signals) {
  return std::make_unique<platform::CSignalAwareWaiter>(signals, [](int signo) {
    if (HWND target = SignalTarget()) ::PostMessage(target, WM_CLI_SIGNAL, static_cast<WPARAM>(signo), 0);
  });
}

}  // namespace cli
