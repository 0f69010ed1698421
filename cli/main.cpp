// zb-firmcast-cli: the upgrade of a ZBN30e router from a terminal, a script
// or a fleet parent, without windows. It links the core only: the run
// sequencer, the console session, the TFTP engine and the error table.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "cli/check_command.h"
#include "cli/cli_options.h"
#include "cli/cli_texts.h"
#include "cli/fleet_command.h"
#include "cli/passwords.h"
#include "cli/progress_display.h"
#include "cli/run_report.h"
#include "cli/signal_pipe.h"
#include "cli/upgrade_command.h"
#include "cli/version_text.h"
#include "platform/message_loop.h"
#include "platform/sjis_text.h"
#include "run/run_states.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_INTERRUPTED = 130;

int UsageError(const std::string& message) {
  cli::WriteAll(STDERR_FILENO, "zb-firmcast-cli: " + message + "\n" +
                                   "使い方は zb-firmcast-cli --help を見てください\n");
  return EXIT_USAGE;
}

// Where the report line goes: the report file, and for a fleet child its
// machine line on standard output (always last, exactly once).
struct ReportTargets {
  cli::ReportFile file;
  bool child = false;

  void Write(const cli::RunReport& report) {
    std::string json = cli::ReportJson(report);
    if (child) cli::WriteAll(STDOUT_FILENO, "report\t" + json + "\n");
    if (file.IsOpen() && !file.Append(json))
      cli::WriteAll(STDERR_FILENO, "zb-firmcast-cli: レポートを書けませんでした\n");
  }
};

// The passwords of an upgrade. Returns an exit status when the program must
// end without a run.
std::optional<int> GetPasswords(const cli::CliOptions& options, cli::SignalPipe& signals, cli::Passwords& out) {
  if (options.child) {
    std::string why = cli::ReadPasswordLines(STDIN_FILENO, out);
    if (!why.empty()) return UsageError(why);
  } else if (!options.passwordFile.empty()) {
    std::string why = cli::ReadPasswordFile(options.passwordFile, out);
    if (!why.empty()) return UsageError(why);
    if (options.separateAdmin && !out.hasAdmin)
      return UsageError("--separate-admin にはパスワードファイルの 2 行目 (管理者パスワード) が必要です");
  } else {
    switch (cli::PromptPasswords(options.separateAdmin, signals, out)) {
      case cli::PromptResult::Ok:
        break;
      case cli::PromptResult::Interrupted:
        return EXIT_INTERRUPTED;
      case cli::PromptResult::NoTerminal:
        return UsageError("パスワードを尋ねる端末がありません: --password-file FILE を指定してください");
    }
  }
  return std::nullopt;
}

// upgrade --routers FILE: the fleet parent. The passwords the fleet file
// does not give are asked once (terminal or password file).
int RunFleet(const cli::CliOptions& options, cli::SignalPipe& signals) {
  fleet::FleetCommand command;
  command.strRoutersFile = options.routersFile;
  if (options.jobs != 0) command.nJobs = options.jobs;
  command.bSeparateAdmin = options.separateAdmin;
  command.strReportPath = options.reportFile;
  auto commonPasswords = [&](std::string& login, std::string& admin, std::string& error) {
    cli::Passwords passwords;
    if (std::optional<int> status = GetPasswords(options, signals, passwords)) {
      error = *status == EXIT_INTERRUPTED ? cli::TEXT_INTERRUPTED : "パスワードがありません";
      return false;
    }
    login = passwords.login;
    admin = passwords.admin;
    cli::Wipe(passwords.login);
    cli::Wipe(passwords.admin);
    return true;
  };
  // The fleet parent watches its children and the signals on a loop of its
  // own, with handlers of its own for that time.
  std::string error;
  int status = fleet::RunFleetCommand(command, commonPasswords, error);
  if (!error.empty()) cli::WriteAll(STDERR_FILENO, "zb-firmcast-cli: " + error + "\n");
  return status;
}

// Standard output is a terminal that can redraw a line.
bool IsTerminal(int fd) {
  const char* term = std::getenv("TERM");
  return ::isatty(fd) != 0 && !(term != nullptr && std::string(term) == "dumb");
}

}  // namespace

int main(int argc, char** argv) {
  cli::CliOptions options;
  if (std::string error = cli::ParseCommandLine(argc, argv, options); !error.empty()) return UsageError(error);
  if (options.command == cli::Command::Help) {
    cli::WriteAll(STDOUT_FILENO, cli::UsageText());
    return EXIT_OK;
  }
  if (options.command == cli::Command::Version) {
    cli::WriteAll(STDOUT_FILENO, cli::VERSION_TEXT);
    return EXIT_OK;
  }

  cli::SignalPipe signals;
  if (!options.routersFile.empty()) return RunFleet(options, signals);
  ReportTargets report;
  report.child = options.child;
  if (!options.reportFile.empty())
    if (std::string why = report.file.Open(options.reportFile); !why.empty()) return UsageError(why);

  platform::MessageLoop loop(nullptr, cli::MakeSignalWaiter(signals));

  if (options.command == cli::Command::Check) {
    cli::CheckCommand check(options.address);
    cli::RunReport result;
    check.onEndNow = [&] {
      result.result = "interrupted";
      result.message = cli::TEXT_INTERRUPTED;
      result.ended = std::chrono::system_clock::now();
      report.Write(result);
    };
    int status = check.Run(result, STDOUT_FILENO, STDERR_FILENO);
    report.Write(result);
    return status;
  }

  cli::Passwords passwords;
  if (std::optional<int> status = GetPasswords(options, signals, passwords)) return *status;
  // The router takes Shift_JIS: a password it cannot hold is refused, never altered.
  std::optional<std::string> login = platform::Utf8ToSjis(passwords.login);
  std::optional<std::string> admin = platform::Utf8ToSjis(options.separateAdmin ? passwords.admin : passwords.login);
  cli::Wipe(passwords.login);
  cli::Wipe(passwords.admin);

  // With the report on standard output the progress goes to standard error.
  const int displayFd = options.reportFile == "-" && !options.child ? STDERR_FILENO : STDOUT_FILENO;
  std::unique_ptr<cli::ProgressDisplay> display =
      options.child          ? cli::MakeChildDisplay(STDOUT_FILENO, STDERR_FILENO)
      : IsTerminal(displayFd) ? cli::MakeTerminalDisplay(options.address, displayFd, STDERR_FILENO)
                              : cli::MakePlainDisplay(options.address, displayFd, STDERR_FILENO);
  cli::UpgradeCommand upgrade(options.address, options.separateAdmin, *display);
  upgrade.onEndNow = [&](const cli::RunReport& result) { report.Write(result); };
  cli::RunReport result;
  int status = upgrade.Run(login, admin, result);
  if (login) cli::Wipe(*login);
  if (admin) cli::Wipe(*admin);
  report.Write(result);
  return status;
}
