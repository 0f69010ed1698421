// `zb-firmcast-cli upgrade --routers FILE ...` and `check --routers FILE
// ...`, once the command line has been read (cli_options.h): reads the
// fleet file (and with --resume the earlier report), opens the report,
// gathers the passwords the file does not give, runs the fleet engine on
// this process's loop with the live table or the plain lines, and ends
// with the exit status of its outcome.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cli/cli_options.h"

namespace platform {
class CSignalPipe;
}  // namespace platform

namespace cli {

// Gives the passwords for the routers whose line has none (the terminal
// prompt, --password-file, --password-stdin or --password-fd); asked at
// most once, and only when needed. The exit status when there are none to
// be had (2: refused, said already; 128 + the signal that stopped the
// reading).
using CommonPasswords = std::function<std::optional<int>(std::string& strLogin, std::string& strAdmin)>;

// The exit status as the manual documents it; wrong usage is said on
// standard error. The files are read with signals watched (a stopping
// signal while one is read ends with 128 + it).
int RunFleet(const CliOptions& options, platform::CSignalPipe& signals, const CommonPasswords& commonPasswords);

}  // namespace cli
