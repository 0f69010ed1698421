#include "cli/cli_options.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>

#include "cli/cli_language.h"
#include "fleet/fleet_protocol.h"
#include "fleet/report_outputs.h"
#include "texts/shown_word.h"
#include "fleet/duration_text.h"
#include "fleet/start_window.h"
#include "fleet/wave_list.h"

namespace cli {

namespace {

constexpr CliOption OPTIONS[] = {
    {OptionId::SeparateAdmin, "--separate-admin", nullptr, nullptr, "管理者パスワードをログインパスワードと別に使います",
     "the administrator password is not the login password", true},
    {OptionId::PasswordFile, "--password-file", nullptr, "FILE",
     "1 行目にログインパスワード、2 行目に管理者パスワード。\n"
     "所有者だけが読めるファイル (chmod 600) でなければ使いません。\n"
     "パスワードの指定がなければ端末でエコーなしに尋ねます",
     "line 1 the login password, line 2 the administrator password;\n"
     "used only when its owner alone may read it (chmod 600).\n"
     "Without a password option the passwords are asked on the terminal, without echo",
     true},
    {OptionId::PasswordStdin, "--password-stdin", nullptr, nullptr,
     "標準入力の 1 行目をログインパスワード、2 行目を管理者パスワード\n"
     "(--separate-admin のとき) として読みます (スクリプト用)",
     "reads line 1 of standard input as the login password, line 2 as the\n"
     "administrator password (with --separate-admin); for scripts",
     true},
    {OptionId::PasswordFd, "--password-fd", nullptr, "N", "同じ行を開いているファイル記述子 N から読みます",
     "reads the same lines from the open file descriptor N", true},
    {OptionId::Routers, "--routers", nullptr, "FILE",
     "FILE に並べた複数のルータを更新 (check では確認) します (1 行に 1 アドレス、\n"
     "# 以降は注釈。行ごとのパスワードを書くときは所有者だけが読めるファイルに)",
     "upgrades (with check: checks) every router listed in FILE (one address a\n"
     "line, # starts a comment; a file with passwords on its lines must be its\n"
     "owner's alone)",
     true},
    {OptionId::Jobs, "--jobs", nullptr, "N", "同時に更新 (check では確認) するルータの数 (--routers と使います)",
     "how many routers are upgraded (with check: checked) at once (with --routers)", true},
    {OptionId::Report, "--report", nullptr, "FILE",
     "結果を JSON Lines で FILE に追記します (- は標準出力。\n"
     "そのときほかの出力はすべて標準エラー出力へ)",
     "appends the results to FILE as JSON Lines (- is standard output,\n"
     "and then everything else goes to standard error)",
     true},
    {OptionId::Resume, "--resume", nullptr, "REPORT",
     "前回のレポート REPORT で最後の行が ok, skipped, verified でないルータだけを\n"
     "更新し、結果を REPORT に追記します (--report があればそのファイルに)",
     "upgrades only the routers whose last line in REPORT is not ok, skipped\n"
     "or verified, and appends to REPORT (to the --report file if given)",
     true},
    {OptionId::Retry, "--retry", nullptr, "N",
     "コンソールにつながらなかったルータを列の最後に回し、あと N 回まで試します",
     "a router whose console could not be reached goes to the back of the\n"
     "queue and is tried up to N more times",
     true},
    {OptionId::RetryDelay, "--retry-delay", nullptr, "SECONDS",
     "最初の再試行までの秒数 (既定 30 秒、再試行のたびに倍)",
     "seconds before the first retry (default 30), doubled for each further one", true},
    {OptionId::RetryUntil, "--retry-until", nullptr, "TIME|DURATION",
     "コンソールにつながらなかったルータを、回数を決めずに TIME まで (または\n"
     "開始から DURATION の間) 間隔を倍にしながら試し続けます。--retry もあれば\n"
     "先に尽きた方まで",
     "a router whose console could not be reached is tried again, the delay\n"
     "doubled each time, until TIME (or for DURATION from the start) rather than\n"
     "a number of times; with --retry, until either runs out",
     true},
    {OptionId::Canary, "--canary", nullptr, "N",
     "一覧の最初の N 台だけを先に更新し、すべて ok か skipped (--verify では\n"
     "verified か skipped) で終わったときだけ残りを始めます (--waves N,100%)",
     "upgrades the first N routers of the list alone first, and starts the\n"
     "rest only if all of them ended ok or skipped (verified or skipped with\n"
     "--verify): --waves N,100%",
     true},
    {OptionId::Waves, "--waves", nullptr, "LIST",
     "ウェーブに分けて更新します。LIST は各ウェーブまでの累計を台数か一覧の割合で\n"
     "並べたもの (1,5%,25%,100%: 最初の 1 台、次に一覧の 5 % まで...)。最後は 100%\n"
     "か一覧の台数。前のウェーブが終わり関門を通ったときだけ次を始めます",
     "upgrades in waves: LIST gives how far each wave goes, as a count or a share\n"
     "of the list (1,5%,25%,100%: the first router, then up to 5 % of the list...),\n"
     "the last 100% or the list's count; a wave starts only once the one before\n"
     "it is over and its gate held",
     true},
    {OptionId::WaveSuccess, "--wave-success", nullptr, "P%",
     "次のウェーブを始めるのに要る、ウェーブのルータのうち ok, skipped, verified\n"
     "で終わった割合 (既定 100%。refused はどちらにも数えません)",
     "the share of a wave's routers that must end ok, skipped or verified for\n"
     "the next wave to start (default 100%; refused counts neither way)",
     true},
    {OptionId::Soak, "--soak", nullptr, "DURATION",
     "ウェーブが終わってから DURATION (90s, 15m, 1h または秒数) 待ち、そのルータに\n"
     "もう一度ログインして版を読みます。応答がないか古い版のルータは関門を通りません",
     "after a wave, waits DURATION (90s, 15m, 1h or seconds), then logs into its\n"
     "routers again to read their revision; one that does not answer or shows\n"
     "the old revision fails the wave's gate",
     true},
    {OptionId::MaxFailures, "--max-failures", nullptr, "N|P%",
     "失敗が N 台 (または一覧の P %) に達したら、新しいルータを始めません",
     "starts no further router once N routers (or P % of the list) have failed", true},
    {OptionId::StartAt, "--start-at", nullptr, "TIME",
     "TIME (HH:MM はその次の時刻、または ISO 8601) になるまでどのルータも始めずに\n"
     "待ちます。Ctrl-C で待つのをやめます",
     "starts no router before TIME (HH:MM: its next occurrence, or ISO 8601);\n"
     "Ctrl-C ends the wait",
     true},
    {OptionId::StopStartingAt, "--stop-starting-at", nullptr, "TIME",
     "TIME (HH:MM はその次の時刻、または ISO 8601) 以後はルータを始めません。\n"
     "実行中のルータは最後まで続けます",
     "starts no router at or after TIME (HH:MM: its next occurrence, or ISO\n"
     "8601); the routers already running finish",
     true},
    {OptionId::PerSite, "--per-site", nullptr, "N",
     "同じサイト (一覧の site=NAME) のルータを同時に N 台までにします",
     "runs at most N routers of one site (site=NAME in the list) at once", true},
    {OptionId::Timeout, "--timeout", nullptr, "SECONDS",
     "1 台の更新にかける時間の上限 (既定 600 秒)。\n"
     "過ぎると Ctrl-C と同じく中断し、失敗とします",
     "the limit of one router's whole run (default 600 s);\n"
     "past it the run stops as on Ctrl-C and counts as failed",
     true},
    {OptionId::ConnectTimeout, "--connect-timeout", nullptr, "SECONDS",
     "ログインのたびにルータのコンソールが最初に応答するまで待つ秒数\n"
     "(既定 10 秒)。接続を拒否されたときは待たずにすぐ失敗します",
     "how long each login waits for the router's console to say its first\n"
     "word (default 10 s); a refused connection fails at once",
     true},
    {OptionId::Force, "--force", nullptr, nullptr,
     "内蔵の版 (3.02.15) で既に動いているルータも更新します\n"
     "(指定がなければ何も変えずに skipped とします)",
     "upgrades a router that runs the built-in revision (3.02.15) already\n"
     "(without it such a router is left as it is: skipped)",
     true},
    {OptionId::AllowDowngrade, "--allow-downgrade", nullptr, nullptr,
     "内蔵の版より新しい版で動いているルータも書き換えます\n"
     "(指定がなければダウングレードとして refused とします)",
     "writes the built-in firmware over a newer revision too\n"
     "(without it that downgrade is refused: refused)",
     true},
    {OptionId::Verify, "--verify", nullptr, "[SECONDS]",
     "更新の後、ルータが内蔵の版 (3.02.15) を示すまでログインを繰り返して\n"
     "確かめます (既定 600 秒): verified, not-verified, verify-timeout,\n"
     "verify-unknown",
     "after the upgrade, logs in again and again until the router shows the\n"
     "built-in revision (3.02.15), for SECONDS (default 600): verified,\n"
     "not-verified, verify-timeout or verify-unknown",
     true},
    {OptionId::RestoreTftpHost, "--restore-tftp-host", nullptr, nullptr,
     "確かめたログインでルータの TFTP ホスト設定を更新前の値に戻します\n"
     "(--verify と使います。指定がなければこの PC のままです)",
     "the login that proves the upgrade sets the router's TFTP host back to\n"
     "what it was (with --verify; without it the router keeps this PC)",
     true},
    {OptionId::Html, "--html", nullptr, "FILE",
     "report と --routers: それだけで完結する HTML のページ (集計、タイムライン、\n"
     "失敗、すべてのルータの表) を FILE に書きます (--routers ではルータが終わるたびに)",
     "report and --routers: writes one self-contained HTML page (counts, timeline,\n"
     "failures, every router) to FILE (with --routers: anew as routers end)",
     true},
    {OptionId::Inventory, "--inventory", nullptr, "FILE",
     "report と --routers: ルータごとに 1 行の一覧 (最後に見た版、内蔵の版か、結果、\n"
     "この PC を TFTP ホストとして信頼しているか) を FILE に書きます。\n"
     "FILE の名前が .csv なら CSV、.json なら JSON",
     "report and --routers: writes one row per router (the revision last seen,\n"
     "whether it is the built-in one, the result, whether it trusts this PC as TFTP\n"
     "host) to FILE: CSV for a name ending in .csv, JSON for .json",
     true},
    {OptionId::Junit, "--junit", nullptr, "FILE",
     "report と --routers: CI が読む JUnit XML (サイトごとの testsuite、ルータごとの\n"
     "testcase) を FILE に書きます",
     "report and --routers: writes JUnit XML for CI systems (a testsuite per site,\n"
     "a testcase per router) to FILE",
     true},
    {OptionId::Metrics, "--metrics", nullptr, "FILE",
     "report と --routers: Prometheus のテキスト形式 (node_exporter の textfile\n"
     "collector が読む形) を FILE に書きます",
     "report and --routers: writes the Prometheus text format (as node_exporter's\n"
     "textfile collector reads it) to FILE",
     true},
    {OptionId::OnEvent, "--on-event", nullptr, "PROGRAM",
     "--routers: ルータが終わるたび、ロールアウトが止まったとき、終わったときに\n"
     "PROGRAM を実行し、出来事を 1 行の JSON で標準入力に渡します (シェルは使いません。\n"
     "同時に 4 つまで、それぞれ 10 秒まで。失敗してもロールアウトは続けます)",
     "with --routers: runs PROGRAM for each router that ends, when the rollout\n"
     "stops and when it ends, with the event as one line of JSON on its standard\n"
     "input (no shell; four at once, each for at most 10 s; a failure never stops\n"
     "the rollout)",
     true},
    {OptionId::OnEventArg, "--on-event-arg", nullptr, "ARG",
     "--on-event の PROGRAM に渡す引数 (繰り返すと順に渡します)",
     "an argument for the PROGRAM of --on-event (repeated: each in turn)", true},
    {OptionId::Quiet, "--quiet", "-q", nullptr, "エラーと最後のまとめだけを出力します",
     "prints only errors and the summary at the end", true},
    {OptionId::Verbose, "--verbose", "-v", nullptr,
     "ルータのコンソールとのやりとりを標準エラー出力に書きます\n"
     "(パスワードは伏せ字)",
     "traces the dialogue with the router's console on standard error\n"
     "(passwords masked)",
     true},
    {OptionId::Help, "--help", "-h", nullptr, "この説明", "this help", true},
    {OptionId::Version, "--version", "-V", nullptr, "版情報", "the version", true},
    {OptionId::Child, fleet::CHILD_OPTION, nullptr, nullptr, nullptr, nullptr, false},
    {OptionId::CleanupOnly, fleet::CLEANUP_ONLY_OPTION, nullptr, nullptr, nullptr, nullptr, false},
    {OptionId::ImageReceivedBefore, fleet::IMAGE_NOT_AGAIN_OPTION, nullptr, nullptr, nullptr, nullptr, false},
};

constexpr CliCommand COMMANDS[] = {{Command::Check, "check"}, {Command::Upgrade, "upgrade"}, {Command::Report, "report"}};

constexpr const char* REFUSED_PASSWORD_OPTIONS[] = {"--password", "--login-password", "--admin-password"};

// Where a description starts in --help: the labels take the columns before it.
constexpr std::size_t HELP_LABEL_COLUMNS = 20;

const CliOption* FindOption(const std::string& strName) {
  for (const CliOption& option : OPTIONS)
    if (strName == option.pszName || (option.pszShortName != nullptr && strName == option.pszShortName))
      return &option;
  return nullptr;
}

// A value in brackets may be left out.
bool HasOptionalValue(const CliOption& option) {
  return option.pszValueName != nullptr && option.pszValueName[0] == '[';
}

// The next word is an optional value only when it is a number.
bool IsNumberWord(const std::string& strWord) {
  if (strWord.empty()) return false;
  for (char c : strWord)
    if (c < '0' || c > '9') return false;
  return true;
}

bool IsRefusedPasswordOption(const std::string& strName) {
  for (const char* pszName : REFUSED_PASSWORD_OPTIONS)
    if (strName == pszName) return true;
  return false;
}

// A dotted-decimal IPv4 address, as the console and the TFTP socket take it.
bool IsIpv4(const std::string& strText) {
  in_addr address{};
  return ::inet_pton(AF_INET, strText.c_str(), &address) == 1;
}

std::string UnknownOptionText(const std::string& strWord) { return Tr("不明なオプション: ", "unknown option: ") + ShownWord(strWord); }

// A whole number from nMin to nMax.
bool ParseNumber(const std::string& strValue, int nMin, int nMax, int& nOut) {
  char* pEnd = nullptr;
  errno = 0;
  long n = std::strtol(strValue.c_str(), &pEnd, 10);
  if (pEnd == strValue.c_str() || *pEnd != '\0' || errno != 0 || n < nMin || n > nMax) return false;
  nOut = static_cast<int>(n);
  return true;
}

std::string NumberRangeText(const char* pszOption, int nMin, int nMax) {
  return std::string(pszOption) + Tr(" には ", " takes a number from ") + std::to_string(nMin) + Tr(" から ", " to ") +
         std::to_string(nMax) + Tr(" までの数を指定してください", "");
}

// A whole number of seconds from nMin to nMax for the option.
std::string ApplySeconds(const char* pszOption, const std::string& strValue, int nMin, int nMax, int& nOut) {
  if (ParseNumber(strValue, nMin, nMax, nOut)) return "";
  return std::string(pszOption) + Tr(" には ", " takes a number of seconds from ") + std::to_string(nMin) +
         Tr(" から ", " to ") + std::to_string(nMax) + Tr(" までの秒数を指定してください", "");
}

std::string TimeFormText(const char* pszOption, const std::string& strValue) {
  return pszOption + std::string(Tr(" には HH:MM か ISO 8601 の日時 (2026-12-16T03:00 など) を指定してください: ",
                                    " takes HH:MM or an ISO 8601 date and time (such as 2026-12-16T03:00): ")) +
         ShownWord(strValue);
}

std::string DurationFormText(const char* pszOption, const std::string& strValue) {
  return pszOption + std::string(Tr(" には 7 日までの時間 (90s, 15m, 1h, 1h30m または秒数) を指定してください: ",
                                    " takes a time of up to 7 days (90s, 15m, 1h, 1h30m or seconds): ")) +
         ShownWord(strValue);
}

// The waves and when unreachable routers are tried again.
std::string ApplyWaves(OptionId id, const std::string& strValue, CliOptions& options) {
  fleet::RolloutRules& rules = options.fleet.rules;
  switch (id) {
    case OptionId::Waves: {
      std::optional<std::vector<fleet::WaveStep>> steps = fleet::ParseWaveList(strValue, MAX_ROUTER_COUNT);
      if (!steps)
        return Tr("--waves には台数か割合 (1% から 100%) をコンマで区切り、同じ種類では前より大きく並べてください "
                  "(1,5%,25%,100% など): ",
                  "--waves takes counts or shares (1% to 100%) separated by commas, each beyond the one of its kind "
                  "before (such as 1,5%,25%,100%): ") +
               ShownWord(strValue);
      rules.vecWaves = *steps;
      break;
    }
    case OptionId::WaveSuccess: {
      const std::string strNumber = !strValue.empty() && strValue.back() == '%' ? strValue.substr(0, strValue.size() - 1) : strValue;
      if (!ParseNumber(strNumber, 1, 100, rules.nWaveSuccessPercent))
        return Tr("--wave-success には割合 (1% から 100%) を指定してください", "--wave-success takes a share (1% to 100%)");
      break;
    }
    case OptionId::Soak: {
      std::optional<std::chrono::seconds> soak = fleet::ParseDuration(strValue, MAX_ROLLOUT_DURATION);
      if (!soak || soak->count() == 0) return DurationFormText("--soak", strValue);
      rules.soak = *soak;
      break;
    }
    case OptionId::RetryUntil: {
      // A time of day or a date first; anything else is a length of time.
      rules.tRetryUntil = fleet::ParseStopTime(strValue, std::chrono::system_clock::now());
      std::optional<std::chrono::seconds> length;
      if (!rules.tRetryUntil) length = fleet::ParseDuration(strValue, MAX_ROLLOUT_DURATION);
      if (!rules.tRetryUntil && (!length || length->count() == 0))
        return Tr("--retry-until には時刻 (HH:MM か ISO 8601) か時間 (90s, 15m, 1h) を指定してください: ",
                  "--retry-until takes a time (HH:MM or ISO 8601) or a length of time (90s, 15m, 1h): ") +
               ShownWord(strValue);
      rules.retryFor = length;
      break;
    }
    default: break;
  }
  return "";
}

// The options of a fleet's rollout, straight into its rules.
std::string ApplyRollout(OptionId id, const std::string& strValue, CliOptions& options) {
  fleet::RolloutRules& rules = options.fleet.rules;
  int nValue = 0;
  switch (id) {
    case OptionId::Resume: options.strResumeFile = strValue; break;
    case OptionId::Retry:
      if (!ParseNumber(strValue, 1, MAX_RETRIES, rules.nRetries)) return NumberRangeText("--retry", 1, MAX_RETRIES);
      break;
    case OptionId::RetryDelay:
      if (!ParseNumber(strValue, 0, MAX_RETRY_DELAY_SECONDS, nValue))
        return NumberRangeText("--retry-delay", 0, MAX_RETRY_DELAY_SECONDS);
      rules.retryDelay = std::chrono::seconds(nValue);
      break;
    case OptionId::Canary:
      if (!ParseNumber(strValue, 1, MAX_ROUTER_COUNT, rules.nCanary))
        return NumberRangeText("--canary", 1, MAX_ROUTER_COUNT);
      break;
    case OptionId::MaxFailures: {
      const bool bPercent = !strValue.empty() && strValue.back() == '%';
      rules.nMaxFailures = rules.nMaxFailuresPercent = 0;
      if (bPercent ? !ParseNumber(strValue.substr(0, strValue.size() - 1), 1, 100, rules.nMaxFailuresPercent)
                   : !ParseNumber(strValue, 1, MAX_ROUTER_COUNT, rules.nMaxFailures))
        return Tr("--max-failures には台数 (1 から ", "--max-failures takes a count (1 to ") +
               std::to_string(MAX_ROUTER_COUNT) + Tr(") か割合 (1% から 100%) を指定してください",
                                                     ") or a share (1% to 100%)");
      break;
    }
    case OptionId::StopStartingAt:
      rules.tStopStarting = fleet::ParseStopTime(strValue, std::chrono::system_clock::now());
      if (!rules.tStopStarting) return TimeFormText("--stop-starting-at", strValue);
      options.strStopStartingAt = strValue;
      break;
    case OptionId::StartAt:
      rules.tStartAt = fleet::ParseStopTime(strValue, std::chrono::system_clock::now());
      if (!rules.tStartAt) return TimeFormText("--start-at", strValue);
      options.strStartAt = strValue;
      break;
    case OptionId::PerSite:
      if (!ParseNumber(strValue, 1, MAX_PER_SITE, rules.nPerSite)) return NumberRangeText("--per-site", 1, MAX_PER_SITE);
      break;
    case OptionId::Jobs:
      if (!ParseNumber(strValue, MIN_JOBS, MAX_JOBS, rules.nJobs))
        return Tr("--jobs には ", "--jobs takes a number from ") + std::to_string(MIN_JOBS) + Tr(" から ", " to ") +
               std::to_string(MAX_JOBS) + Tr(" までの数を指定してください", "");
      break;
    default: return ApplyWaves(id, strValue, options);
  }
  return "";
}

// Sets what the option stands for; returns "" or why its value is wrong.
std::string Apply(OptionId id, const std::string& strValue, CliOptions& options) {
  options.setGiven.insert(id);
  fleet::RunOptions& run = options.fleet.run;
  switch (id) {
    case OptionId::SeparateAdmin: options.bSeparateAdmin = true; break;
    case OptionId::PasswordFile: options.strPasswordFile = strValue; break;
    case OptionId::PasswordStdin: options.bPasswordStdin = true; break;
    case OptionId::PasswordFd:
      if (!ParseNumber(strValue, 0, INT_MAX, options.nPasswordFd))
        return Tr("--password-fd には開いているファイル記述子の番号 (0 以上) を指定してください",
                  "--password-fd takes the number of an open file descriptor (0 or more)");
      break;
    case OptionId::Routers: options.strRoutersFile = strValue; break;
    case OptionId::Report: options.strReportFile = strValue; break;
    case OptionId::Quiet: options.bQuiet = true; break;
    case OptionId::Verbose: options.bVerbose = true; break;
    case OptionId::Help: options.command = Command::Help; break;
    case OptionId::Version: options.command = Command::Version; break;
    case OptionId::Child: options.bChild = true; break;
    case OptionId::CleanupOnly: options.bCleanupOnly = true; break;
    case OptionId::ImageReceivedBefore: run.bImageOnce = true; break;
    case OptionId::Force: run.bForce = true; break;
    case OptionId::AllowDowngrade: run.bAllowDowngrade = true; break;
    case OptionId::RestoreTftpHost: run.bRestoreTftpHost = true; break;
    case OptionId::Verify:
      if (strValue.empty()) {
        run.nVerifySeconds = DEFAULT_VERIFY_SECONDS;
        break;
      }
      return ApplySeconds("--verify", strValue, MIN_VERIFY_SECONDS, MAX_VERIFY_SECONDS, run.nVerifySeconds);
    case OptionId::Timeout:
      return ApplySeconds("--timeout", strValue, MIN_TIMEOUT_SECONDS, MAX_TIMEOUT_SECONDS, run.nTimeoutSeconds);
    case OptionId::ConnectTimeout:
      return ApplySeconds("--connect-timeout", strValue, MIN_CONNECT_TIMEOUT_SECONDS, MAX_CONNECT_TIMEOUT_SECONDS,
                          run.nConnectTimeoutSeconds);
    case OptionId::Html: options.strHtmlFile = strValue; break;
    case OptionId::Inventory:
      if (!fleet::InventoryFormatOf(strValue))
        return Tr("--inventory には名前が .csv か .json で終わるファイルを指定してください: ",
                  "--inventory takes a file whose name ends in .csv or .json: ") +
               ShownWord(strValue);
      options.strInventoryFile = strValue;
      break;
    case OptionId::Junit: options.strJunitFile = strValue; break;
    case OptionId::Metrics: options.strMetricsFile = strValue; break;
    case OptionId::OnEvent: options.strOnEvent = strValue; break;
    case OptionId::OnEventArg: options.vecOnEventArgs.push_back(strValue); break;
    default: return ApplyRollout(id, strValue, options);
  }
  return "";
}

// How many of the ways to hand over the passwords were given.
int PasswordSources(const CliOptions& options) {
  return (options.strPasswordFile.empty() ? 0 : 1) + (options.bPasswordStdin ? 1 : 0) + (options.nPasswordFd >= 0 ? 1 : 0);
}

// The first of these options that was given, or nullptr.
const char* FirstGiven(const CliOptions& options, std::initializer_list<OptionId> ids) {
  for (OptionId id : ids)
    if (options.setGiven.count(id) != 0)
      for (const CliOption& option : OPTIONS)
        if (option.id == id) return option.pszName;
  return nullptr;
}

bool IsReportOutput(OptionId id) {
  return id == OptionId::Html || id == OptionId::Inventory || id == OptionId::Junit || id == OptionId::Metrics;
}

// report FILE...: the reports to read and at least one file to write;
// no option of a run goes with it.
std::string CheckReportCommand(const std::vector<std::string>& vecPositional, const std::vector<const CliOption*>& vecGiven,
                               CliOptions& options) {
  for (const CliOption* pOption : vecGiven)
    if (!IsReportOutput(pOption->id))
      return pOption->pszName + std::string(Tr(" は report のオプションではありません", " is no option of report"));
  options.vecReportInputs.assign(vecPositional.begin() + 1, vecPositional.end());
  if (options.vecReportInputs.empty())
    return Tr("report には読むレポートのファイルが必要です", "report needs the report files to read");
  if (options.strHtmlFile.empty() && options.strInventoryFile.empty() && options.strJunitFile.empty() &&
      options.strMetricsFile.empty())
    return Tr("report には --html, --inventory, --junit, --metrics の少なくとも 1 つが必要です",
              "report needs at least one of --html, --inventory, --junit and --metrics");
  return "";
}

// The start window: a time of day for its end is the next one after its
// opening; an end at or before the opening leaves no window.
std::string CheckWindow(CliOptions& options) {
  fleet::RolloutRules& rules = options.fleet.rules;
  if (!rules.tStartAt || !rules.tStopStarting) return "";
  rules.tStopStarting = fleet::ParseStopTime(options.strStopStartingAt, *rules.tStartAt);
  if (rules.tStopStarting && *rules.tStopStarting > *rules.tStartAt) return "";
  return Tr("--stop-starting-at の時刻 ", "--stop-starting-at ") + ShownWord(options.strStopStartingAt) +
         Tr(" が --start-at の時刻 ", " is not after --start-at ") + ShownWord(options.strStartAt) +
         Tr(" より後ではありません (開始できる時間がありません)", " (the window would be empty)");
}

// The rollout's options of --routers, together.
std::string CheckRollout(CliOptions& options) {
  const auto given = [&](OptionId id) { return options.setGiven.count(id) != 0; };
  if (given(OptionId::RetryDelay) && !given(OptionId::Retry) && !given(OptionId::RetryUntil))
    return Tr("--retry-delay は --retry か --retry-until と使います", "--retry-delay goes with --retry or --retry-until");
  if (options.strResumeFile == "-")
    return Tr("--resume にはレポートのファイルを指定してください (- は使えません)", "--resume takes the report's file (not -)");
  if (!options.vecOnEventArgs.empty() && options.strOnEvent.empty())
    return Tr("--on-event-arg は --on-event と使います", "--on-event-arg goes with --on-event");
  // A check changes nothing: there is no upgrade to resume, to try on a
  // canary or in waves first, or to stop after failures.
  if (options.command == Command::Check) {
    const char* pszUpgradeOnly = FirstGiven(options, {OptionId::Resume, OptionId::Canary, OptionId::Waves,
                                                      OptionId::WaveSuccess, OptionId::Soak, OptionId::MaxFailures});
    if (pszUpgradeOnly != nullptr)
      return pszUpgradeOnly + std::string(Tr(" は upgrade --routers のオプションです", " is an option of upgrade --routers"));
  }
  if (given(OptionId::Waves) && given(OptionId::Canary))
    return Tr("--waves と --canary は同時に使えません (--canary N は --waves N,100% と同じです)",
              "--waves and --canary do not go together (--canary N is --waves N,100%)");
  if (const char* pszWaveOnly = FirstGiven(options, {OptionId::WaveSuccess, OptionId::Soak});
      pszWaveOnly != nullptr && !given(OptionId::Waves) && !given(OptionId::Canary))
    return pszWaveOnly + std::string(Tr(" は --waves か --canary と使います", " goes with --waves or --canary"));
  return CheckWindow(options);
}

// What the words say together, once every option has been read.
std::string CheckCombination(const std::vector<std::string>& vecPositional, const std::vector<const CliOption*>& vecGiven,
                             CliOptions& options) {
  if (options.command == Command::Help || options.command == Command::Version) return "";
  if (options.bQuiet && options.bVerbose) return Tr("-q と -v は同時に使えません", "-q and -v do not go together");
  if (vecPositional.empty())
    return Tr("コマンドがありません (check, upgrade または report)", "no command (check, upgrade or report)");
  const std::string& strVerb = vecPositional[0];
  const CliCommand* pCommand = nullptr;
  for (const CliCommand& command : COMMANDS)
    if (strVerb == command.pszName) pCommand = &command;
  if (pCommand == nullptr) return Tr("不明なコマンド: ", "unknown command: ") + ShownWord(strVerb);
  options.command = pCommand->command;
  if (options.command == Command::Report) return CheckReportCommand(vecPositional, vecGiven, options);
  for (const CliOption* pOption : vecGiven)
    if (IsReportOutput(pOption->id) && options.strRoutersFile.empty())
      return pOption->pszName + std::string(Tr(" は report か --routers と使います", " goes with report or --routers"));
  if (PasswordSources(options) > 1)
    return Tr("パスワードの読み先 (--password-file, --password-stdin, --password-fd) は 1 つだけ指定してください",
              "give only one place to read the passwords from (--password-file, --password-stdin, --password-fd)");
  if (options.bCleanupOnly && (!options.bChild || options.command != Command::Upgrade))
    return Tr("--cleanup-only は upgrade --child と使います", "--cleanup-only goes with upgrade --child");
  if (options.setGiven.count(OptionId::ImageReceivedBefore) != 0 && (!options.bChild || options.command != Command::Upgrade))
    return Tr("--image-received-before は upgrade --child と使います", "--image-received-before goes with upgrade --child");
  if (options.fleet.run.bRestoreTftpHost && options.fleet.run.nVerifySeconds == 0)
    return Tr("--restore-tftp-host は --verify と使います", "--restore-tftp-host goes with --verify");
  // The check plans with --force and --allow-downgrade as the upgrade would
  // weigh the revision; it never upgrades, so there is nothing to verify.
  if (options.command == Command::Check && options.fleet.run.nVerifySeconds != 0)
    return Tr("--verify と --restore-tftp-host は upgrade のオプションです",
              "--verify and --restore-tftp-host are options of upgrade");
  if (!options.strRoutersFile.empty()) {
    if (vecPositional.size() > 1) return Tr("--routers とルータのアドレスは同時に使えません", "--routers and a router address do not go together");
    if (options.bChild) return Tr("--child と --routers は同時に使えません", "--child and --routers do not go together");
    if (options.bVerbose) return Tr("-v は 1 台のルータの実行で使います (--routers とは使えません)", "-v is for the run of one router (not with --routers)");
    // A resume sends the image to each router once, unless forced.
    options.fleet.run.bImageOnce = !options.strResumeFile.empty() && !options.fleet.run.bForce;
    return CheckRollout(options);
  }
  if (const char* pszRollout = FirstGiven(options, {OptionId::Resume, OptionId::Retry, OptionId::RetryDelay,
                                                    OptionId::RetryUntil, OptionId::Canary, OptionId::Waves,
                                                    OptionId::WaveSuccess, OptionId::Soak, OptionId::MaxFailures,
                                                    OptionId::StartAt, OptionId::StopStartingAt, OptionId::PerSite,
                                                    OptionId::OnEvent, OptionId::OnEventArg}))
    return pszRollout + std::string(Tr(" は --routers と使います", " goes with --routers"));
  if (options.setGiven.count(OptionId::Jobs) != 0) return Tr("--jobs は --routers と使います", "--jobs goes with --routers");
  if (vecPositional.size() < 2) return strVerb + Tr(" にはルータのアドレスが必要です", " needs the router's address");
  if (vecPositional.size() > 2) return Tr("余分な引数: ", "extra argument: ") + ShownWord(vecPositional[2]);
  options.strAddress = vecPositional[1];
  if (!IsIpv4(options.strAddress)) return Tr("ルータのアドレスが IPv4 の形式ではありません: ", "the router's address is no IPv4 address: ") +
                                       ShownWord(options.strAddress);

  if (options.bChild && !options.strPasswordFile.empty()) return Tr("--child と --password-file は同時に使えません", "--child and --password-file do not go together");
  if (options.bChild && options.bPasswordStdin) return Tr("--child と --password-stdin は同時に使えません", "--child and --password-stdin do not go together");
  if (options.bChild && options.nPasswordFd >= 0) return Tr("--child と --password-fd は同時に使えません", "--child and --password-fd do not go together");
  return "";
}

// "  LABEL               the description", its further lines below the first.
std::string HelpEntry(const std::string& strLabel, const std::string& strHelp) {
  std::string strIndent(2 + HELP_LABEL_COLUMNS + 1, ' ');
  std::string strEntry = "  " + strLabel;
  strEntry += strLabel.size() < HELP_LABEL_COLUMNS ? std::string(HELP_LABEL_COLUMNS - strLabel.size(), ' ') : "";
  strEntry += " ";
  for (char c : strHelp) {
    strEntry += c;
    if (c == '\n') strEntry += strIndent;
  }
  return strEntry + "\n";
}

std::string OptionLabel(const CliOption& option) {
  std::string strLabel = option.pszShortName != nullptr ? std::string(option.pszShortName) + ", " : "";
  strLabel += option.pszName;
  return option.pszValueName != nullptr ? strLabel + " " + option.pszValueName : strLabel;
}

}  // namespace

std::span<const CliOption> CliOptionTable() { return OPTIONS; }

std::span<const CliCommand> CliCommandTable() { return COMMANDS; }

int ConnectTimeoutOf(const CliOptions& options) {
  const int nSeconds = options.fleet.run.nConnectTimeoutSeconds;
  return nSeconds > 0 ? nSeconds : DEFAULT_CONNECT_TIMEOUT_SECONDS;
}

int PersonOutputFd(const CliOptions& options) {
  return options.strReportFile == "-" && !options.bChild ? STDERR_FILENO : STDOUT_FILENO;
}

std::span<const char* const> RefusedPasswordOptions() { return REFUSED_PASSWORD_OPTIONS; }

std::string ParseArguments(const std::vector<std::string>& vecArgs, CliOptions& options) {
  std::vector<std::string> vecPositional;
  std::vector<const CliOption*> vecGiven;
  for (std::size_t i = 0; i < vecArgs.size(); ++i) {
    std::string strWord = vecArgs[i];
    if (strWord == "--") {
      vecPositional.insert(vecPositional.end(), vecArgs.begin() + static_cast<std::ptrdiff_t>(i) + 1, vecArgs.end());
      break;
    }
    if (strWord.rfind("--", 0) != 0) {
      if (!strWord.empty() && strWord[0] == '-' && strWord != "-") {
        // A short name stands alone: "-q", never "-qv" or "-q=1".
        const CliOption* pShort = FindOption(strWord);
        if (pShort == nullptr || pShort->pszShortName == nullptr) return UnknownOptionText(strWord);
        if (std::string strError = Apply(pShort->id, "", options); !strError.empty()) return strError;
        vecGiven.push_back(pShort);
        continue;
      }
      vecPositional.push_back(strWord);
      continue;
    }
    std::string strValue;
    bool bInlineValue = false;
    if (std::size_t nEq = strWord.find('='); nEq != std::string::npos) {
      strValue = strWord.substr(nEq + 1);
      strWord.erase(nEq);
      bInlineValue = true;
    }
    const CliOption* pOption = FindOption(strWord);
    if (pOption == nullptr) {
      if (IsRefusedPasswordOption(strWord))
        return Tr("パスワードはコマンドラインでは受け付けません "
                  "(端末での入力か --password-file, --password-stdin, --password-fd を使ってください)",
                  "passwords are never taken from the command line "
                  "(type them on the terminal or use --password-file, --password-stdin or --password-fd)");
      return UnknownOptionText(strWord);
    }
    if (pOption->pszValueName == nullptr) {
      if (bInlineValue) return strWord + Tr(" は値を取りません", " takes no value");
    } else if (HasOptionalValue(*pOption)) {
      if (!bInlineValue && i + 1 < vecArgs.size() && IsNumberWord(vecArgs[i + 1])) strValue = vecArgs[++i];
      if (bInlineValue && strValue.empty()) return strWord + Tr(" の値が空です", " has an empty value");
    } else {
      if (!bInlineValue) {
        if (i + 1 >= vecArgs.size()) return strWord + Tr(" には値が必要です", " needs a value");
        strValue = vecArgs[++i];
      }
      if (strValue.empty()) return strWord + Tr(" の値が空です", " has an empty value");
    }
    if (std::string strError = Apply(pOption->id, strValue, options); !strError.empty()) return strError;
    vecGiven.push_back(pOption);
  }
  return CheckCombination(vecPositional, vecGiven, options);
}

std::string ParseCommandLine(int argc, const char* const* argv, CliOptions& options) {
  std::vector<std::string> vecArgs;
  for (int i = 1; i < argc; ++i) vecArgs.emplace_back(argv[i]);
  return ParseArguments(vecArgs, options);
}

std::string UsageText() {
  std::string strText = std::string(Tr("使い方:\n", "Usage:\n")) +
      "  zb-firmcast-cli check ADDRESS [--separate-admin] [PASSWORDS] [--report FILE] [-q | -v]\n"
      "                        [--force] [--allow-downgrade]\n"
      "  zb-firmcast-cli check --routers FILE [--jobs N] [--separate-admin] [PASSWORDS]\n"
      "                        [--report FILE] [-q] [--force] [--allow-downgrade] [VIEWS]\n"
      "  zb-firmcast-cli upgrade ADDRESS [--separate-admin] [PASSWORDS] [--report FILE] [-q | -v]\n"
      "                          [REVISION]\n"
      "  zb-firmcast-cli upgrade --routers FILE [--jobs N] [--separate-admin] [PASSWORDS]\n"
      "                          [--report FILE] [-q] [REVISION] [ROLLOUT] [VIEWS]\n"
      "  zb-firmcast-cli -h | --help | -V | --version\n"
      "  PASSWORDS: --password-file FILE | --password-stdin | --password-fd N\n"
      "  REVISION: [--force] [--allow-downgrade] [--verify [SECONDS] [--restore-tftp-host]]\n"
      "  ROLLOUT: [--resume REPORT] [--retry N] [--retry-until TIME|DURATION] [--retry-delay SECONDS]\n"
      "           [--canary N | --waves LIST] [--wave-success P%] [--soak DURATION]\n"
      "           [--max-failures N|P%] [--start-at TIME] [--stop-starting-at TIME] [--per-site N]\n"
      "  VIEWS: [--html FILE] [--inventory FILE] [--junit FILE] [--metrics FILE]\n"
      "         [--on-event PROGRAM [--on-event-arg ARG]...]\n"
      "  zb-firmcast-cli report FILE... [--html FILE] [--inventory FILE] [--junit FILE] [--metrics FILE]\n"
      "\n" +
      Tr("ZBN30e ルータのファームウェアを、本プログラムに内蔵の版に更新します (TELNET コンソールと TFTP)。\n",
         "Upgrades ZBN30e routers to the firmware built into this program (TELNET console and TFTP).\n") +
      "\n";
  strText += HelpEntry("check ADDRESS", Tr("ルータが応答するかを調べ、版と TFTP ホスト設定を読んで更新の計画\n"
                                           "(upgrade, skip, refuse, unreachable) を立てます。何も変えません。\n"
                                           "パスワードの指定がなければ空のパスワードで試します",
                                           "checks whether a router answers, reads its revision and TFTP host\n"
                                           "setting and plans its upgrade (upgrade, skip, refuse, unreachable);\n"
                                           "changes nothing. Without PASSWORDS it tries empty passwords"));
  strText += HelpEntry("upgrade ADDRESS", Tr("ファームウェアを更新します。ウィンドウ版と同じ手順で、失敗したときは\n"
                                             "ルータの TFTP ホストを none に戻します",
                                             "upgrades the firmware, as the window program does; after a failure\n"
                                             "the router's TFTP host is set back to none"));
  strText += HelpEntry("report FILE...", Tr("レポート (ロールアウト、再開、確認) を読み、ルータごとの最新の結果とそれまでに\n"
                                            "分かったこと (最後に見た版、受け取ったイメージ、試行、サイト、計画) を\n"
                                            "書きます。レポートには何も書き込みません。終了ステータス: 0 すべて読めた,\n"
                                            "1 読めない行があった (標準エラー出力に示します) か出力を書けなかった",
                                            "reads reports (a rollout, its resumes, a check) and writes each router's\n"
                                            "latest word with what earlier lines said (revision last seen, images\n"
                                            "received, tries, site, plan); the reports are only read. Exit status: 0 all\n"
                                            "read, 1 a line could not be read (named on standard error) or an output\n"
                                            "could not be written"));
  const std::span<const CliOption> table = CliOptionTable();
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (!table[i].bPublic || table[i].pszHelp == nullptr) continue;
    std::string strLabel = OptionLabel(table[i]);
    for (std::size_t k = i + 1; k < table.size() && table[k].bPublic && table[k].pszHelp == nullptr; ++k)
      strLabel += ", " + OptionLabel(table[k]);
    strText += HelpEntry(strLabel, Tr(table[i].pszHelp, table[i].pszHelpEnglish));
  }
  return strText + "\n" +
         Tr("パスワードはコマンドラインや環境変数では受け付けず、出力やレポートにも現れません。\n"
            "-- の後の語はオプションとして読みません (zb-firmcast-cli upgrade --password-stdin -- ADDRESS)。\n"
            "設定ファイル (ウィンドウ版の履歴) は読みも書きもしません。\n"
            "端末では進み具合を 1 行で書き換えて表示し、端末でなければ状態の変化と 10 % ごとに 1 行ずつ出力します。\n"
            "Ctrl-C: 転送前と転送中は中止して TFTP ホストを none に戻します。フラッシュ ROM への書き込み中は\n"
            "待ち合わせだけを止めます (ルータの電源は切らないでください)。2 回目の Ctrl-C ですぐに終了します。\n"
            "\n"
            "終了ステータス (1 台でも --routers でも、upgrade でも check でも同じ):\n"
            "  0           すべてのルータが済んだ: ok, skipped, verified (check は計画が立った)\n"
            "  1           済まないルータがある: failed, refused, not-verified, verify-timeout,\n"
            "              verify-unknown, timeout, interrupted、開始しなかったルータ、書けなかったレポートの行\n"
            "  2           使い方の誤り\n"
            "  128+シグナル番号  プログラム自身が止められた (Ctrl-C は 130)\n",
            "Passwords are never taken from the command line or the environment, and never appear in any output\n"
            "or report.\n"
            "Words after -- are never read as options (zb-firmcast-cli upgrade --password-stdin -- ADDRESS).\n"
            "The settings file (the window program's history) is neither read nor written.\n"
            "On a terminal the progress is one line redrawn in place; otherwise a line for each change and each 10 %.\n"
            "Ctrl-C: before and during the transfer the run stops and the TFTP host is set back to none. While the\n"
            "router writes its flash ROM only the waiting stops (do not switch the router off). A second Ctrl-C\n"
            "ends at once.\n"
            "\n"
            "Exit status (one router or --routers, upgrade or check alike):\n"
            "  0           every router is done: ok, skipped, verified (check: planned)\n"
            "  1           a router is not: failed, refused, not-verified, verify-timeout,\n"
            "              verify-unknown, timeout, interrupted; a router not started; a report line lost\n"
            "  2           wrong usage\n"
            "  128+signal  the program itself was stopped (Ctrl-C: 130)\n");
}

}  // namespace cli
