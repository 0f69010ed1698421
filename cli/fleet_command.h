// `zb-firmcast-cli upgrade --routers FILE ...` and `check --routers FILE
// ...`, once the command line has been read (cli_options.h): reads the
// fleet file (and with --resume the earlier report), opens the report,
// gathers the passwords the file does not give, runs the fleet engine on
// this process's loop with the live table or the plain lines, and ends
// with the exit status of its outcome.
#pragma once

#include <functional>
#include <string>

#include "cli/cli_options.h"

namespace platform {
class CSignalPipe;
}  // namespace platform

namespace cli {

// Gives the passwords for the routers whose line has none (the terminal
// prompt, --password-file, --password-stdin or --password-fd); asked at
// most once, and only when needed. False when there are none to be had
// (the reason has been said, or is in strError).
using CommonPasswords = std::function<bool(std::string& strLogin, std::string& strAdmin, std::string& strError)>;

// The exit status as the manual documents it; wrong usage is said on
// standard error. The signals end the wait for a fleet file that a pipe
// brings (--routers -, /dev/fd/N, a shell's <(...)).
int RunFleet(const CliOptions& options, platform::CSignalPipe& signals, const CommonPasswords& commonPasswords);

}  // namespace cli
