// The command line of zb-firmcast-cli: check and upgrade, of one router
// (ADDRESS) or of a fleet (--routers FILE), report FILE..., --help and
// --version (--help prints each form's synopsis).
// Options may come before or after the address; an option's value is the
// next argument or follows "=". "--" ends the options: every word after it
// is the command or the address. Passwords are never taken from it.
//
// One table (CliOptionTable) names every option and the forms that take
// it: the parser reads it and refuses an option that the form does not
// take, the --help text and its synopses are written from it, the shell
// completions are generated from it, and the manual page is tested
// against it. CliCommandTable names the commands, CliFormTable the forms.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fleet/fleet_settings.h"
#include "platform/command_line.h"

namespace cli {

enum class Command { None, Check, Upgrade, Report, Help, Version };

enum class OptionId {
  SeparateAdmin, PasswordFile, PasswordStdin, PasswordFd, Routers, Jobs, Report, Timeout, ConnectTimeout, Force,
  AllowDowngrade, Verify,
  RestoreTftpHost, Quiet, Verbose, Help, Version, Child, CleanupOnly, ImageReceivedBefore,
  // How a fleet's rollout goes (with --routers).
  Resume, Retry, RetryDelay, RetryUntil, Canary, Waves, WaveSuccess, Soak, MaxFailures, StartAt, StopStartingAt,
  PerSite,
  // What the report command writes (and a fleet as its routers end).
  Html, Inventory, Junit, Metrics,
  // A fleet's event hooks.
  OnEvent, OnEventArg
};

// The forms of the command line, a bit each.
enum CliFormBit : unsigned {
  FORM_CHECK = 1u << 0,          // check ADDRESS
  FORM_CHECK_FLEET = 1u << 1,    // check --routers FILE
  FORM_UPGRADE = 1u << 2,        // upgrade ADDRESS
  FORM_UPGRADE_FLEET = 1u << 3,  // upgrade --routers FILE
  FORM_REPORT = 1u << 4,         // report FILE...
};
inline constexpr unsigned FORMS_ONE_ROUTER = FORM_CHECK | FORM_UPGRADE;
inline constexpr unsigned FORMS_FLEET = FORM_CHECK_FLEET | FORM_UPGRADE_FLEET;
inline constexpr unsigned FORMS_UPGRADE = FORM_UPGRADE | FORM_UPGRADE_FLEET;
inline constexpr unsigned FORMS_RUN = FORMS_ONE_ROUTER | FORMS_FLEET;
// The options of which one alone may be given.
inline constexpr int GROUP_PASSWORDS = 1;
inline constexpr int GROUP_QUIET = 2;
inline constexpr int GROUP_WAVES = 3;

// One option of the command line: its names, value, forms, group and the
// option it goes with (platform/command_line.h), and its description in
// --help, lines separated by "\n" (UTF-8), in Japanese and in English
// (nullptr for the options the program keeps to itself: --child is the
// fleet's own, the parent starts its runs with it).
struct CliOption : platform::CommandLineOption {
  OptionId id;
  const char* pszHelp;
  const char* pszHelpEnglish;
};

// Every option, in the order --help lists them.
std::span<const CliOption> CliOptionTable();
// The same table as the parser reads it.
platform::CommandLineTable CliOptionWords();

// A command: the first word that is no option names it.
struct CliCommand {
  Command command;
  const char* pszName;  // "check"
};

// check, upgrade and report, in the order --help lists them.
std::span<const CliCommand> CliCommandTable();

// A form: its bit, its command and what stands after the command ("ADDRESS",
// "FILE...", or "--routers", the option that makes the form).
struct CliForm {
  unsigned nForm;
  Command command;
  const char* pszLead;
};
// The five forms, in the order --help gives their synopses.
std::span<const CliForm> CliFormTable();
// "zb-firmcast-cli check ADDRESS [--separate-admin] ...": the form's
// synopsis from the option table, wrapped before 80 columns.
std::string SynopsisText(const CliForm& form);

// The options the passwords are never taken through: each is refused with
// the message that says where they come from instead.
std::span<const char* const> RefusedPasswordOptions();

// How many routers a fleet upgrades at once (--jobs).
inline constexpr int MIN_JOBS = 1;
inline constexpr int MAX_JOBS = 256;
inline constexpr int DEFAULT_JOBS = fleet::DEFAULT_JOBS;

// The whole run's limit (--timeout), in seconds: the default
// (fleet::DEFAULT_TIMEOUT_SECONDS) covers the logins, a slow transfer and
// the three-minute flash-write wait.
inline constexpr int MIN_TIMEOUT_SECONDS = 1;
inline constexpr int MAX_TIMEOUT_SECONDS = 86400;

// How long a login waits for the router's console to say its first word
// (--connect-timeout), in seconds.
inline constexpr int MIN_CONNECT_TIMEOUT_SECONDS = 1;
inline constexpr int MAX_CONNECT_TIMEOUT_SECONDS = 3600;
inline constexpr int DEFAULT_CONNECT_TIMEOUT_SECONDS = fleet::DEFAULT_CONNECT_TIMEOUT_SECONDS;

// How long --verify tries to read the new revision, in seconds.
inline constexpr int MIN_VERIFY_SECONDS = 1;
inline constexpr int MAX_VERIFY_SECONDS = 86400;
inline constexpr int DEFAULT_VERIFY_SECONDS = 600;

// A fleet's rollout (--retry, --retry-delay, --canary, --max-failures, --per-site,
// --soak, --retry-until).
inline constexpr int MAX_RETRIES = 100;
inline constexpr std::chrono::seconds MAX_ROLLOUT_DURATION = std::chrono::hours(7 * 24);
inline constexpr int MAX_RETRY_DELAY_SECONDS = 86400;
inline constexpr int MAX_ROUTER_COUNT = 1000000;  // --canary N, --max-failures N
inline constexpr int MAX_PER_SITE = MAX_JOBS;

struct CliOptions {
  Command command = Command::None;
  std::string strAddress;
  bool bSeparateAdmin = false;
  std::string strPasswordFile;
  // The passwords from standard input, or from this open descriptor (-1:
  // not given).
  bool bPasswordStdin = false;
  int nPasswordFd = -1;
  std::string strReportFile;
  // -q: only errors and the summary; -v: the console dialogue traced on
  // standard error, passwords masked.
  bool bQuiet = false;
  bool bVerbose = false;
  // The fleet mode: the routers' file.
  std::string strRoutersFile;
  // What every run is asked to do (a single run's and each router's of a
  // fleet: the time limit, the revision gate, the verify step) and the
  // rollout's rules (how many at once, retries, the canary, the failure
  // limit, the start window's end, the limit per site), as the option
  // table's entries set them.
  fleet::FleetSettings fleet;
  // The earlier report to resume from, and the start window's opening and
  // end as given (for messages).
  std::string strResumeFile;
  std::string strStartAt;
  std::string strStopStartingAt;
  // report FILE...: the reports read, and the files written from them
  // (empty: not asked for); a fleet writes the same files as it goes.
  std::vector<std::string> vecReportInputs;
  std::string strHtmlFile;
  std::string strInventoryFile;
  std::string strJunitFile;
  std::string strMetricsFile;
  // --routers: the program run for each event, and its arguments (none:
  // no hooks).
  std::string strOnEvent;
  std::vector<std::string> vecOnEventArgs;
  // Internal: run as one router's child of a fleet run (passwords on
  // standard input, machine lines on standard output).
  bool bChild = false;
  // Internal, with --child: only the clean-up of a router whose fleet run
  // died (fleet_protocol.h).
  bool bCleanupOnly = false;
};

// Where the lines for people go: standard error when the report goes to
// standard output (--report -), else standard output.
int PersonOutputFd(const CliOptions& options);

// Fills options from the arguments after the program's name; returns "" or
// the usage error's message.
std::string ParseArguments(const std::vector<std::string>& vecArgs, CliOptions& options);
// The same from main()'s arguments.
std::string ParseCommandLine(int argc, const char* const* argv, CliOptions& options);

// The --help text, in the language chosen (cli_language.h).
std::string UsageText();

}  // namespace cli
