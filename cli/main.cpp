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
#include "cli/cli_language.h"
#include "cli/cli_options.h"
#include "cli/cli_texts.h"
#include "cli/console_trace.h"
#include "cli/exit_status.h"
#include "platform/fd_output.h"
#include "cli/fleet_command.h"
#include "cli/fleet_texts.h"
#include "fleet/fleet_protocol.h"
#include "cli/passwords.h"
#include "cli/progress_display.h"
#include "cli/report_command.h"
#include "fleet/report_file.h"
#include "fleet/report_line.h"
#include "fleet/fleet_file.h"
#include "fleet/resume_report.h"
#include "platform/signal_pipe.h"
#include "cli/upgrade_command.h"
#include "cli/version_text.h"
#include "device/zbn30e_profile.h"
#include "platform/message_loop.h"
#include "platform/process_hardening.h"
#include "platform/sjis_text.h"
#include "run/revision_gate.h"
#include "run/run_states.h"

namespace {

using cli::EXIT_OK;
using cli::EXIT_USAGE;

int UsageError(const std::string& strMessage) {
  platform::WriteAll(STDERR_FILENO, "zb-firmcast-cli: " + strMessage + "\n" +
                                   cli::Tr("使い方は zb-firmcast-cli --help を見てください\n",
                                           "See zb-firmcast-cli --help for the usage\n"));
  return EXIT_USAGE;
}

// Where the report line goes: the report file, and for a fleet child its
// machine line on standard output (always last, exactly once).
struct ReportTargets {
  fleet::CReportFile file;
  bool bChild = false;
  fleet::RouterPast past;  // what the report already says of the router

  // False (and said on standard error) when the report file could not take
  // the line whole.
  bool Write(fleet::ReportLine report) {
    fleet::CarryPast(past, report);
    if (bChild) platform::WriteAll(STDOUT_FILENO, fleet::ChildReportLine(fleet::WriteReportLine(report)));
    const std::string strWhy = file.Write(report);
    if (!strWhy.empty())
      platform::WriteAll(STDERR_FILENO, "zb-firmcast-cli: " + cli::ReportWriteFailedText(strWhy) + "\n");
    return strWhy.empty();
  }
};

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
    cli::Wipe(out.strLogin);
    cli::Wipe(out.strAdmin);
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
  cli::Wipe(passwords.strLogin);
  cli::Wipe(passwords.strAdmin);
  return std::nullopt;
}

// The gate the check plans with, as an upgrade run with these options would
// weigh the revision.
RevisionGate CheckGate(const cli::CliOptions& options) {
  RevisionGate gate;
  gate.bOn = true;
  gate.strBuiltIn = BuiltInRevision(Zbn30eProfile());
  gate.bForce = options.fleet.run.bForce;
  gate.bAllowDowngrade = options.fleet.run.bAllowDowngrade;
  return gate;
}

// The passwords of a fleet's routers whose line gives none, asked once.
cli::CommonPasswords FleetPasswords(const cli::CliOptions& options, platform::CSignalPipe& signals) {
  return [&options, &signals](std::string& strLogin, std::string& strAdmin) -> std::optional<int> {
    cli::Passwords passwords;
    if (std::optional<int> status = GetPasswords(options, signals, passwords)) return status;
    strLogin = passwords.strLogin;
    strAdmin = passwords.strAdmin;
    cli::Wipe(passwords.strLogin);
    cli::Wipe(passwords.strAdmin);
    return std::nullopt;
  };
}

// The report of a single run, opened and held for this run, and for an
// upgrade what it already says of the router. An exit status when it
// cannot be.
std::optional<int> OpenReport(const cli::CliOptions& options, platform::CSignalPipe& signals, ReportTargets& report) {
  report.bChild = options.bChild;
  if (options.strReportFile.empty()) return std::nullopt;
  if (const int nErrno = report.file.Open(options.strReportFile); nErrno != 0)
    return UsageError(cli::ReportOpenFailedText(options.strReportFile, nErrno));
  if (options.command == cli::Command::Check) return std::nullopt;
  const std::uint32_t nAddress = fleet::FleetAddressNumber(options.strAddress).value_or(0);
  fleet::RouterPasts mapPasts;
  if (fleet::ResumeError error; !fleet::ReadAppendedReport(options.strReportFile, signals, mapPasts, error, nAddress)) {
    if (error.fault == fleet::ResumeFault::Interrupted) return cli::ExitForSignal(error.nSignal);
    return UsageError(cli::ResumeErrorText(options.strReportFile, error));
  }
  report.past = mapPasts[nAddress];
  return std::nullopt;
}

// check ADDRESS: the router check on the loop; its exit status.
int RunCheck(const cli::CliOptions& options, platform::CSignalPipe& signals, ReportTargets& report) {
  cli::CCheckCommand check(options.strAddress);
  // The passwords only when some are given (or asked for with
  // --separate-admin); without, the check tries empty ones as the window
  // program's start-up check does.
  if (options.bChild || options.bSeparateAdmin || !options.strPasswordFile.empty() || options.bPasswordStdin ||
      options.nPasswordFd >= 0) {
    std::optional<std::string> login, admin;
    if (std::optional<int> status = GetSjisPasswords(options, signals, login, admin)) return *status;
    check.SetLogin(login.value_or(""), admin.value_or(""));
    if (login) cli::Wipe(*login);
    if (admin) cli::Wipe(*admin);
  }
  check.SetRevisionGate(CheckGate(options));
  check.SetConnectTimeout(cli::ConnectTimeoutOf(options));
  if (options.bVerbose) check.SetConsoleTrace(cli::MakeConsoleTrace(STDERR_FILENO));
  fleet::ReportLine result;
  result.kind = fleet::LineKind::Check;
  check.onEndNow = [&] {
    result.result = fleet::Result::Interrupted;
    result.strMessage = cli::TEXT_INTERRUPTED;
    result.tEnded = std::chrono::system_clock::now();
    report.Write(result);
  };
  // The fleet's table shows what its child is doing.
  if (options.bChild) platform::WriteAll(STDOUT_FILENO, fleet::ChildStatusLine(cli::TEXT_CHECKING));
  // With the report on standard output, the person's lines go to standard error.
  // -q and a fleet's child: no verdict line, only the errors.
  const int nOutFd = options.bQuiet || options.bChild ? -1 : cli::PersonOutputFd(options);
  check.Run(result, nOutFd, STDERR_FILENO);
  // Over: the table's status column is left for the plan in its result column.
  if (options.bChild) platform::WriteAll(STDOUT_FILENO, fleet::ChildStatusLine(""));
  fleet::FleetOutcome outcome = check.Outcome(result);
  outcome.bReportFailed = !report.Write(result);
  return cli::ExitStatusOf(outcome);
}

// upgrade ADDRESS: one run on the loop; its exit status.
int RunUpgrade(const cli::CliOptions& options, platform::CSignalPipe& signals, ReportTargets& report) {
  // The router takes Shift_JIS: a password it cannot hold is refused, never altered.
  std::optional<std::string> login, admin;
  if (std::optional<int> status = GetSjisPasswords(options, signals, login, admin)) return *status;

  // With the report on standard output the progress goes to standard error.
  const int nDisplayFd = cli::PersonOutputFd(options);
  std::unique_ptr<cli::IProgressDisplay> display =
      options.bChild               ? cli::MakeChildDisplay(STDOUT_FILENO, STDERR_FILENO)
      : options.bQuiet              ? cli::MakeQuietDisplay(STDERR_FILENO)
      : platform::IsTerminal(nDisplayFd) ? cli::MakeTerminalDisplay(options.strAddress, nDisplayFd, STDERR_FILENO)
                                    : cli::MakePlainDisplay(options.strAddress, nDisplayFd, STDERR_FILENO);
  cli::CUpgradeCommand upgrade(options.strAddress, options.bSeparateAdmin, *display);
  upgrade.onEndNow = [&](const fleet::ReportLine& result) { report.Write(result); };
  if (options.bVerbose) upgrade.SetConsoleTrace(cli::MakeConsoleTrace(STDERR_FILENO));
  upgrade.SetTimeLimit(options.fleet.run.nTimeoutSeconds);
  upgrade.SetConnectTimeout(cli::ConnectTimeoutOf(options));
  upgrade.SetCleanupOnly(options.bCleanupOnly);
  upgrade.SetRevisionOptions(options.fleet.run);
  if (options.bChild) upgrade.SetSecondSignalEndsNow(false);
  if (options.bChild && !options.bCleanupOnly) {
    // The parent hears where the run is, its revision and what the router's
    // TFTP host was as soon as they are known: a line it must write itself
    // (a run that died) carries them too. A clean-up alone tells only its
    // report.
    upgrade.onProgress = [&upgrade, bRevisionTold = false](const fleet::ReportLine& now,
                                                           const char* pszPhase) mutable {
      if (!bRevisionTold && upgrade.HasRevisionBefore()) {
        bRevisionTold = true;
        platform::WriteAll(STDOUT_FILENO, fleet::ChildRevisionLine(now.revisionBefore.value_or("")));
      }
      platform::WriteAll(STDOUT_FILENO, fleet::ChildPhaseLine(pszPhase));
      if (now.tftpHostBefore) platform::WriteAll(STDOUT_FILENO, fleet::ChildTftpHostLine(fleet::TftpHostJson(now.tftpHostBefore)));
    };
  }
  fleet::ReportLine result;
  upgrade.Run(login, admin, result);
  if (login) cli::Wipe(*login);
  if (admin) cli::Wipe(*admin);
  fleet::FleetOutcome outcome = upgrade.Outcome(result);
  outcome.bReportFailed = !report.Write(result);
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
  ReportTargets report;
  if (std::optional<int> status = OpenReport(options, signals, report)) return *status;

  platform::MessageLoop loop(nullptr, cli::MakeSignalWaiter(signals));
  return options.command == cli::Command::Check ? RunCheck(options, signals, report)
                                                : RunUpgrade(options, signals, report);
}
