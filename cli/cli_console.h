// How the command line's runs talk to a router's console, beyond the
// window program's dialogue: every reply read whole (the pager answered),
// and a login that fails fast, giving the router a set time for its first
// word.
#pragma once

#include "console/router_console.h"

namespace cli {

inline ConsoleSessionOptions CliConsoleOptions(int nConnectTimeoutSeconds) {
  ConsoleSessionOptions options;
  options.bWholeReplies = true;
  options.nFirstWordTimeoutMs = static_cast<UINT>(nConnectTimeoutSeconds) * 1000u;
  return options;
}

}  // namespace cli
