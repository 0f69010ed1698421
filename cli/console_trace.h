// -v: the console dialogue of a run, line by line on standard error.
// "> " begins what the program sent, "< " what the router answered; the
// console's bytes as UTF-8, control bytes escaped. The passwords come
// masked from the console session (router_console.h) and never reach it.
#pragma once

#include <string>
#include <string_view>

#include "console/router_console.h"

namespace cli {

// A watcher that writes those lines to nFd.
ConsoleTrace MakeConsoleTrace(int nFd);

}  // namespace cli
