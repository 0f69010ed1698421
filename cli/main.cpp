// zb-firmcast-cli: the upgrade of a ZBN30e router from a terminal, a script
// or a fleet parent, without windows. It links the core only: the run
// sequencer, the console session, the TFTP engine and the error table.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/check_command.h"
#include "cli/cli_window.h"
#include "cli/cli_language.h"
#include "cli/cli_options.h"
#include "cli/cli_texts.h"
#include "cli/console_trace.h"
#include "cli/exit_status.h"
#include "platform/fd_output.h"
#include "cli/fleet_command.h"
#include "cli/fleet_texts.h"
#include "fleet/child_display.h"
#include "cli/passwords.h"
#include "cli/progress_display.h"
#include "cli/report_command.h"
#include "fleet/fleet_file.h"
#include "fleet/one_run_report.h"
#include "fleet/report_line.h"
#include "platform/signal_pipe.h"
#include "cli/upgrade_command.h"
#include "cli/version_text.h"
#include "platform/message_loop.h"
#include "platform/process_hardening.h"
#include "platform/sjis_text.h"
#include "run/run_states.h"

namespace {

using cli::EXIT_OK;
using cli::EXIT_USAGE;

using cli::UsageError;

// Writes the run's line (fleet/one_run_report.h); false (and said on
// standard error) when the report file could not take it whole.
bool WriteReport(fleet::COneRunReport& report, const fleet::ReportLine& line) {
  const std::string strWhy = report.Write(line);
  if (!strWhy.empty()) cli::Complain(cli::ReportWriteFailedText(strWhy));
  return strWhy.empty();
}

// How the messages name the input of --password-stdin or --password-fd.
std::string PasswordInputName(const cli::CliOptions& options) {
  return options.bPasswordStdin
             ? std::string(cli::Tr("標準入力 (--password-stdin)", "standard input (--password-stdin)"))
             : cli::Tr("ファイル記述子 ", "file descriptor ") + std::to_string(options.nPasswordFd) + " (--password-fd)";
}

// A fleet child ends as if interrupted when its parent dies (a SIGHUP that
// the loop takes like any stop). A parent gone before this call is seen
// from the new parent.
void FollowParent(pid_t nParent) {
  ::prctl(PR_SET_PDEATHSIG, SIGHUP);
  if (::getppid() != nParent) ::raise(SIGHUP);
}

// The passwords of an upgrade. Returns an exit status when the program must
// end without a run: 2 for an input that is refused, 128 + the signal that
// stopped the reading.
std::optional<int> GetPasswords(const cli::CliOptions& options, platform::CSignalPipe& signals, cli::Passwords& out) {
  std::string strWhy;
  int nSignal = 0;
  cli::InputResult result = cli::InputResult::Ok;
  if (options.bChild) {
    result = cli::ReadPasswordLines(STDIN_FILENO, signals, out, strWhy, nSignal);
  } else if (options.bPasswordStdin || options.nPasswordFd >= 0) {
    const int nFd = options.bPasswordStdin ? STDIN_FILENO : options.nPasswordFd;
    result = cli::ReadPasswordInput(nFd, PasswordInputName(options), options.bSeparateAdmin, signals, out, strWhy,
                                    nSignal);
  } else if (!options.strPasswordFile.empty()) {
    strWhy = cli::ReadPasswordFile(options.strPasswordFile, options.bSeparateAdmin, signals, out);
    if (!strWhy.empty()) result = cli::InputResult::Refused;
  } else {
    result = cli::PromptPasswords(options.bSeparateAdmin, signals, out, strWhy, nSignal);
  }
  if (result == cli::InputResult::Interrupted) return cli::ExitForSignal(nSignal);
  if (result == cli::InputResult::Refused) return UsageError(strWhy);
  // A password the router cannot take (or that holds a NUL) is wrong
  // usage, as in a fleet file: refused here, before any connection.
  strWhy = cli::PasswordFault(out.strLogin, false);
  if (strWhy.empty() && options.bSeparateAdmin) strWhy = cli::PasswordFault(out.strAdmin, true);
  if (!strWhy.empty()) {
    platform::WipeSecret(out.strLogin);
    platform::WipeSecret(out.strAdmin);
    return UsageError(strWhy);
  }
  return std::nullopt;
}

// The passwords of one router's run in Shift_JIS, as the router takes them
// (nullopt: a text Shift_JIS cannot hold, which GetPasswords refused
// already). The typed UTF-8 is wiped. Returns an exit status when the
// program must end without a run.
std::optional<int> GetSjisPasswords(const cli::CliOptions& options, platform::CSignalPipe& signals,
                                    std::optional<std::string>& login, std::optional<std::string>& admin) {
  cli::Passwords passwords;
  if (std::optional<int> status = GetPasswords(options, signals, passwords)) return status;
  login = platform::Utf8ToSjis(passwords.strLogin);
  admin = platform::Utf8ToSjis(options.bSeparateAdmin ? passwords.strAdmin : passwords.strLogin);
  platform::WipeSecret(passwords.strLogin);
  platform::WipeSecret(passwords.strAdmin);
  return std::nullopt;
}

// The passwords of a fleet's routers whose line gives none, asked once.
cli::CommonPasswords FleetPasswords(const cli::CliOptions& options, platform::CSignalPipe& signals) {
  return [&options, &signals](std::string& strLogin, std::string& strAdmin) -> std::optional<int> {
    cli::Passwords passwords;
    if (std::optional<int> status = GetPasswords(options, signals, passwords)) return status;
    strLogin = passwords.strLogin;
    strAdmin = passwords.strAdmin;
    platform::WipeSecret(passwords.strLogin);
    platform::WipeSecret(passwords.strAdmin);
    return std::nullopt;
  };
}

// The report of a single run, opened and held for this run, and for an
// upgrade what it already says of the router. An exit status when it
// cannot be.
std::optional<int> OpenReport(const cli::CliOptions& options, platform::CSignalPipe& signals,
                              fleet::COneRunReport& report) {
  if (options.strReportFile.empty()) return std::nullopt;
  if (const int nErrno = report.Open(options.strReportFile); nErrno != 0)
    return UsageError(cli::ReportOpenFailedText(options.strReportFile, nErrno));
  if (options.command == cli::Command::Check) return std::nullopt;
  const std::uint32_t nAddress = fleet::FleetAddressNumber(options.strAddress).value_or(0);
  if (fleet::ResumeError error; !report.ReadPast(options.strReportFile, signals, nAddress, error)) {
    if (error.fault == fleet::ResumeFault::Interrupted) return cli::ExitForSignal(error.nSignal);
    return UsageError(cli::ResumeErrorText(options.strReportFile, error));
  }
  return std::nullopt;
}

// check ADDRESS: the router check on the loop; its exit status.
int RunCheck(const cli::CliOptions& options, platform::CSignalPipe& signals, fleet::COneRunReport& report) {
  cli::CCheckCommand check(options.strAddress);
  // The passwords only when some are given (or asked for with
  // --separate-admin); without, the check tries empty ones as the window
  // program's start-up check does.
  if (options.bChild || options.bSeparateAdmin || !options.strPasswordFile.empty() || options.bPasswordStdin ||
      options.nPasswordFd >= 0) {
    std::optional<std::string> login, admin;
    if (std::optional<int> status = GetSjisPasswords(options, signals, login, admin)) return *status;
    check.SetLogin(login.value_or(""), admin.value_or(""));
    if (login) platform::WipeSecret(*login);
    if (admin) platform::WipeSecret(*admin);
  }
  check.SetRunOptions(options.fleet.run);
  if (options.bVerbose) check.SetConsoleTrace(cli::MakeConsoleTrace(STDERR_FILENO));
  check.onEndNow = [&](const fleet::ReportLine& result) { WriteReport(report, result); };
  fleet::ReportLine result;
  // The fleet's table shows what its child is doing.
  if (options.bChild) report.Child().Status(cli::TEXT_CHECKING, 0);
  // With the report on standard output, the person's lines go to standard error.
  // -q and a fleet's child: no verdict line, only the errors.
  const int nOutFd = options.bQuiet || options.bChild ? -1 : cli::PersonOutputFd(options);
  check.Run(result, nOutFd, STDERR_FILENO);
  // Over: the table's status column is left for the plan in its result column.
  if (options.bChild) report.Child().Status("", 0);
  fleet::FleetOutcome outcome = check.Outcome(result);
  outcome.bReportFailed = !WriteReport(report, result);
  return cli::ExitStatusOf(outcome);
}

// upgrade ADDRESS: one run on the loop; its exit status.
int RunUpgrade(const cli::CliOptions& options, platform::CSignalPipe& signals, fleet::COneRunReport& report) {
  // The router takes Shift_JIS: a password it cannot hold is refused, never altered.
  std::optional<std::string> login, admin;
  if (std::optional<int> status = GetSjisPasswords(options, signals, login, admin)) return *status;

  // With the report on standard output the progress goes to standard error.
  const int nDisplayFd = cli::PersonOutputFd(options);
  std::unique_ptr<cli::IProgressDisplay> display =
      options.bChild               ? std::make_unique<fleet::CChildDisplay>(report.Child(), STDERR_FILENO)
      : options.bQuiet              ? cli::MakeQuietDisplay(STDERR_FILENO)
      : platform::IsTerminal(nDisplayFd) ? cli::MakeTerminalDisplay(options.strAddress, nDisplayFd, STDERR_FILENO)
                                    : cli::MakePlainDisplay(options.strAddress, nDisplayFd, STDERR_FILENO);
  cli::CUpgradeCommand upgrade(options.strAddress, options.bSeparateAdmin, *display);
  upgrade.onEndNow = [&](const fleet::ReportLine& result) { WriteReport(report, result); };
  if (options.bVerbose) upgrade.SetConsoleTrace(cli::MakeConsoleTrace(STDERR_FILENO));
  upgrade.SetRunOptions(options.fleet.run);
  upgrade.SetCleanupOnly(options.bCleanupOnly);
  if (options.bChild) upgrade.SetSecondSignalEndsNow(false);
  // The parent hears where the run is, its revision and what the router's
  // TFTP host was as soon as they are known. A clean-up alone tells only
  // its report.
  if (options.bChild && !options.bCleanupOnly)
    upgrade.onProgress = [&](const fleet::ReportLine& now, const char* pszPhase) {
      report.Child().Progress(now, pszPhase, upgrade.HasRevisionBefore());
    };
  fleet::ReportLine result;
  upgrade.Run(login, admin, result);
  if (login) platform::WipeSecret(*login);
  if (admin) platform::WipeSecret(*admin);
  fleet::FleetOutcome outcome = upgrade.Outcome(result);
  outcome.bReportFailed = !WriteReport(report, result);
  return cli::ExitStatusOf(outcome);
}

}  // namespace

int main(int argc, char** argv) {
  // Passwords pass through this process (and every fleet child): no core
  // file, no debugger of another process.
  platform::MakeProcessUndumpable();
  // English for English locales, as the window program; Japanese otherwise.
  cli::ChooseCliLanguage();
  cli::CliOptions options;
  if (std::string strError = cli::ParseCommandLine(argc, argv, options); !strError.empty()) return UsageError(strError);
  if (options.command == cli::Command::Help) {
    platform::WriteAll(STDOUT_FILENO, cli::UsageText());
    return EXIT_OK;
  }
  if (options.command == cli::Command::Version) {
    platform::WriteAll(STDOUT_FILENO, cli::VERSION_TEXT);
    return EXIT_OK;
  }
  // report reads files and writes files: no router, no password.
  if (options.command == cli::Command::Report) return cli::RunReportCommand(options);

  // The passwords' descriptor is the caller's: it is checked before this
  // program opens any descriptor of its own (one of them could take that
  // number), and no program this one starts (a fleet's children) inherits it.
  if (options.nPasswordFd >= 0) {
    if (::fcntl(options.nPasswordFd, F_GETFD) < 0) return UsageError(PasswordInputName(options) + cli::Tr(" は開いていません", " is not open"));
    if (options.nPasswordFd > STDERR_FILENO) ::fcntl(options.nPasswordFd, F_SETFD, FD_CLOEXEC);
  }
  const pid_t nParent = ::getppid();
  platform::CSignalPipe signals;
  if (options.bChild) FollowParent(nParent);
  if (!options.strRoutersFile.empty()) return cli::RunFleet(options, signals, FleetPasswords(options, signals));
  fleet::COneRunReport report(options.bChild, STDOUT_FILENO);
  if (std::optional<int> status = OpenReport(options, signals, report)) return *status;

  platform::MessageLoop loop(nullptr, cli::MakeSignalWaiter(signals));
  return options.command == cli::Command::Check ? RunCheck(options, signals, report)
                                                : RunUpgrade(options, signals, report);
}
