// The command line of zb-firmcast-cli:
//   zb-firmcast-cli check ADDRESS [--report FILE]
//   zb-firmcast-cli upgrade ADDRESS [--separate-admin] [--password-file FILE] [--report FILE]
//   zb-firmcast-cli upgrade --routers FILE [--jobs N] [--separate-admin] [--password-file FILE] [--report FILE]
//   zb-firmcast-cli --help | --version
// Options may come before or after the address; an option's value is the
// next argument or follows "=". Passwords are never taken from it.
#pragma once

#include <string>

namespace cli {

enum class Command { None, Check, Upgrade, Help, Version };

struct CliOptions {
  Command command = Command::None;
  std::string address;
  bool separateAdmin = false;
  std::string passwordFile;
  std::string reportFile;
  // The fleet mode: the routers' file and how many run at once.
  std::string routersFile;
  int jobs = 0;  // 0: not given
  // Internal: run as one router's child of a fleet run (passwords on
  // standard input, machine lines on standard output).
  bool child = false;
};

// Fills options; returns "" or the usage error's message.
std::string ParseCommandLine(int argc, const char* const* argv, CliOptions& options);

// The --help text.
std::string UsageText();

}  // namespace cli
