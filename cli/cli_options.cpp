/*
 * Turns the words of the command line into a CliOptions and writes the usage text, both from the
 * same tables of options, commands and forms. ParseArguments has the words split by the option
 * table, lets Apply store each value in the order given, and only then has CheckCombination judge
 * the command, its form and the options together. The checks pass on one convention: an empty
 * string means all is well, anything else is the message for the user, and the first one ends the
 * parse. On an error the CliOptions is left partly filled. Texts go through Tr, so the language
 * has to be chosen before the first call here.
 */
#include "cli/cli_options.h"

#include <unistd.h>

#include <chrono>
#include <climits>

#include "cli/cli_language.h"
#include "fleet/fleet_file.h"
#include "fleet/fleet_protocol.h"
#include "fleet/report_outputs.h"
#include "fleet/duration_text.h"
#include "fleet/start_window.h"
#include "fleet/wave_list.h"
#include "texts/shown_word.h"

namespace cli {

namespace {

// One entry per option: long name, short name, name of the value, the forms that take it, the
// group whose members exclude each other, the options it goes with (separated by |), then the
// flags, the id and the help in Japanese and English. --help lists the options in this order. A
// new entry also needs a case in Apply or ApplyRollout: an id without one is accepted and changes
// nothing. The last three are passed between a fleet and its children; they have no help text and
// stay out of --help.
constexpr CliOption OPTIONS[] = {
    {{"--separate-admin", nullptr, nullptr, FORMS_RUN}, OptionId::SeparateAdmin,
     "管理者パスワードをログインパスワードと別に使います",
     "the administrator password is not the login password"},
    {{"--password-file", nullptr, "FILE", FORMS_RUN, GROUP_PASSWORDS}, OptionId::PasswordFile,
     "1 行目にログインパスワード、2 行目に管理者パスワード。\n"
     "所有者だけが読めるファイル (chmod 600) でなければ使いません。\n"
     "パスワードの指定がなければ端末でエコーなしに尋ねます",
     "line 1 the login password, line 2 the administrator password;\n"
     "used only when its owner alone may read it (chmod 600).\n"
     "Without a password option the passwords are asked on the terminal, without echo"},
    {{"--password-stdin", nullptr, nullptr, FORMS_RUN, GROUP_PASSWORDS}, OptionId::PasswordStdin,
     "標準入力の 1 行目をログインパスワード、2 行目を管理者パスワード\n"
     "(--separate-admin のとき) として読みます (スクリプト用)",
     "reads line 1 of standard input as the login password, line 2 as the\n"
     "administrator password (with --separate-admin); for scripts"},
    {{"--password-fd", nullptr, "N", FORMS_RUN, GROUP_PASSWORDS}, OptionId::PasswordFd,
     "同じ行を開いているファイル記述子 N から読みます",
     "reads the same lines from the open file descriptor N"},
    {{"--routers", nullptr, "FILE", FORMS_FLEET}, OptionId::Routers,
     "FILE に並べた複数のルータを更新 (check では確認) します (- は標準入力。1 行に\n"
     "1 アドレス、# 以降は注釈。行ごとのパスワードを書くときは所有者だけが読めるファイルに)",
     "upgrades (with check: checks) every router listed in FILE (- is standard input;\n"
     "one address a line, # starts a comment; a file with passwords on its lines must\n"
     "be its owner's alone)"},
    {{"--jobs", nullptr, "N", FORMS_FLEET}, OptionId::Jobs,
     "同時に更新 (check では確認) するルータの数 (--routers と使います)",
     "how many routers are upgraded (with check: checked) at once (with --routers)"},
    {{"--report", nullptr, "FILE", FORMS_RUN}, OptionId::Report,
     "結果を JSON Lines で FILE に追記します (- は標準出力。\n"
     "そのときほかの出力はすべて標準エラー出力へ)",
     "appends the results to FILE as JSON Lines (- is standard output,\n"
     "and then everything else goes to standard error)"},
    {{"--resume", nullptr, "REPORT", FORM_UPGRADE_FLEET}, OptionId::Resume,
     "前回のレポート REPORT で最後の行が ok, skipped, verified でないルータだけを\n"
     "更新し、結果を REPORT に追記します (--report があればそのファイルに)",
     "upgrades only the routers whose last line in REPORT is not ok, skipped\n"
     "or verified, and appends to REPORT (to the --report file if given)"},
    {{"--retry", nullptr, "N", FORMS_FLEET}, OptionId::Retry,
     "コンソールにつながらなかったルータを列の最後に回し、あと N 回まで試します",
     "a router whose console could not be reached goes to the back of the\n"
     "queue and is tried up to N more times"},
    {{"--retry-delay", nullptr, "SECONDS", FORMS_FLEET, 0, "--retry|--retry-until"}, OptionId::RetryDelay,
     "最初の再試行までの秒数 (既定 30 秒、再試行のたびに倍)",
     "seconds before the first retry (default 30), doubled for each further one"},
    {{"--retry-until", nullptr, "TIME|DURATION", FORMS_FLEET}, OptionId::RetryUntil,
     "コンソールにつながらなかったルータを、回数を決めずに TIME まで (または\n"
     "開始から DURATION の間) 間隔を倍にしながら試し続けます。--retry もあれば\n"
     "先に尽きた方まで",
     "a router whose console could not be reached is tried again, the delay\n"
     "doubled each time, until TIME (or for DURATION from the start) rather than\n"
     "a number of times; with --retry, until either runs out"},
    {{"--canary", nullptr, "N", FORM_UPGRADE_FLEET, GROUP_WAVES}, OptionId::Canary,
     "一覧の最初の N 台だけを先に更新し、すべて ok か skipped (--verify では\n"
     "verified か skipped) で終わったときだけ残りを始めます (--waves N,100%)",
     "upgrades the first N routers of the list alone first, and starts the\n"
     "rest only if all of them ended ok or skipped (verified or skipped with\n"
     "--verify): --waves N,100%"},
    {{"--waves", nullptr, "LIST", FORM_UPGRADE_FLEET, GROUP_WAVES}, OptionId::Waves,
     "ウェーブに分けて更新します。LIST は各ウェーブまでの累計を台数か一覧の割合で\n"
     "並べたもの (1,5%,25%,100%: 最初の 1 台、次に一覧の 5 % まで...)。最後は 100%\n"
     "か一覧の台数。前のウェーブが終わり関門を通ったときだけ次を始めます",
     "upgrades in waves: LIST gives how far each wave goes, as a count or a share\n"
     "of the list (1,5%,25%,100%: the first router, then up to 5 % of the list...),\n"
     "the last 100% or the list's count; a wave starts only once the one before\n"
     "it is over and its gate held"},
    {{"--wave-success", nullptr, "P%", FORM_UPGRADE_FLEET, 0, "--waves|--canary"}, OptionId::WaveSuccess,
     "次のウェーブを始めるのに要る、ウェーブのルータのうち ok, skipped, verified\n"
     "で終わった割合 (既定 100%。refused はどちらにも数えません)",
     "the share of a wave's routers that must end ok, skipped or verified for\n"
     "the next wave to start (default 100%; refused counts neither way)"},
    {{"--soak", nullptr, "DURATION", FORM_UPGRADE_FLEET, 0, "--waves|--canary"}, OptionId::Soak,
     "ウェーブが終わってから DURATION (90s, 15m, 1h または秒数) 待ち、そのルータに\n"
     "もう一度ログインして版を読みます。応答がないか古い版のルータは関門を通りません",
     "after a wave, waits DURATION (90s, 15m, 1h or seconds), then logs into its\n"
     "routers again to read their revision; one that does not answer or shows\n"
     "the old revision fails the wave's gate"},
    {{"--max-failures", nullptr, "N|P%", FORM_UPGRADE_FLEET}, OptionId::MaxFailures,
     "失敗が N 台 (または一覧の P %) に達したら、新しいルータを始めません",
     "starts no further router once N routers (or P % of the list) have failed"},
    {{"--start-at", nullptr, "TIME", FORMS_FLEET}, OptionId::StartAt,
     "TIME (HH:MM はその次の時刻、または ISO 8601) になるまでどのルータも始めずに\n"
     "待ちます。Ctrl-C で待つのをやめます",
     "starts no router before TIME (HH:MM: its next occurrence, or ISO 8601);\n"
     "Ctrl-C ends the wait"},
    {{"--stop-starting-at", nullptr, "TIME", FORMS_FLEET}, OptionId::StopStartingAt,
     "TIME (HH:MM はその次の時刻、または ISO 8601) 以後はルータを始めません。\n"
     "実行中のルータは最後まで続けます",
     "starts no router at or after TIME (HH:MM: its next occurrence, or ISO\n"
     "8601); the routers already running finish"},
    {{"--per-site", nullptr, "N", FORMS_FLEET}, OptionId::PerSite,
     "同じサイト (一覧の site=NAME) のルータを同時に N 台までにします",
     "runs at most N routers of one site (site=NAME in the list) at once"},
    {{"--timeout", nullptr, "SECONDS", FORMS_UPGRADE}, OptionId::Timeout,
     "1 台の更新にかける時間の上限 (既定 600 秒)。\n"
     "過ぎると Ctrl-C と同じく中断し、失敗とします",
     "the limit of one router's whole run (default 600 s);\n"
     "past it the run stops as on Ctrl-C and counts as failed"},
    {{"--connect-timeout", nullptr, "SECONDS", FORMS_RUN}, OptionId::ConnectTimeout,
     "ログインのたびにルータのコンソールが最初に応答するまで待つ秒数\n"
     "(既定 10 秒)。接続を拒否されたときは待たずにすぐ失敗します",
     "how long each login waits for the router's console to say its first\n"
     "word (default 10 s); a refused connection fails at once"},
    {{"--force", nullptr, nullptr, FORMS_RUN}, OptionId::Force,
     "内蔵の版 (3.02.15) で既に動いているルータも更新します\n"
     "(指定がなければ何も変えずに skipped とします)",
     "upgrades a router that runs the built-in revision (3.02.15) already\n"
     "(without it such a router is left as it is: skipped)"},
    {{"--allow-downgrade", nullptr, nullptr, FORMS_RUN}, OptionId::AllowDowngrade,
     "内蔵の版より新しい版で動いているルータも書き換えます\n"
     "(指定がなければダウングレードとして refused とします)",
     "writes the built-in firmware over a newer revision too\n"
     "(without it that downgrade is refused: refused)"},
    {{"--verify", nullptr, "[SECONDS]", FORMS_UPGRADE}, OptionId::Verify,
     "更新の後、ルータが内蔵の版 (3.02.15) を示すまでログインを繰り返して\n"
     "確かめます (既定 600 秒): verified, not-verified, verify-timeout,\n"
     "verify-unknown",
     "after the upgrade, logs in again and again until the router shows the\n"
     "built-in revision (3.02.15), for SECONDS (default 600): verified,\n"
     "not-verified, verify-timeout or verify-unknown"},
    {{"--restore-tftp-host", nullptr, nullptr, FORMS_UPGRADE, 0, "--verify"}, OptionId::RestoreTftpHost,
     "確かめたログインでルータの TFTP ホスト設定を更新前の値に戻します\n"
     "(--verify と使います。指定がなければこの PC のままです)",
     "the login that proves the upgrade sets the router's TFTP host back to\n"
     "what it was (with --verify; without it the router keeps this PC)"},
    {{"--html", nullptr, "FILE", FORM_REPORT | FORMS_FLEET}, OptionId::Html,
     "report と --routers: それだけで完結する HTML のページ (集計、タイムライン、\n"
     "失敗、すべてのルータの表) を FILE に書きます (--routers ではルータが終わるたびに)",
     "report and --routers: writes one self-contained HTML page (counts, timeline,\n"
     "failures, every router) to FILE (with --routers: anew as routers end)"},
    {{"--inventory", nullptr, "FILE", FORM_REPORT | FORMS_FLEET}, OptionId::Inventory,
     "report と --routers: ルータごとに 1 行の一覧 (最後に見た版、内蔵の版か、結果、\n"
     "この PC を TFTP ホストとして信頼しているか) を FILE に書きます。\n"
     "FILE の名前が .csv なら CSV、.json なら JSON",
     "report and --routers: writes one row per router (the revision last seen,\n"
     "whether it is the built-in one, the result, whether it trusts this PC as TFTP\n"
     "host) to FILE: CSV for a name ending in .csv, JSON for .json"},
    {{"--junit", nullptr, "FILE", FORM_REPORT | FORMS_FLEET}, OptionId::Junit,
     "report と --routers: CI が読む JUnit XML (サイトごとの testsuite、ルータごとの\n"
     "testcase) を FILE に書きます",
     "report and --routers: writes JUnit XML for CI systems (a testsuite per site,\n"
     "a testcase per router) to FILE"},
    {{"--metrics", nullptr, "FILE", FORM_REPORT | FORMS_FLEET}, OptionId::Metrics,
     "report と --routers: Prometheus のテキスト形式 (node_exporter の textfile\n"
     "collector が読む形) を FILE に書きます",
     "report and --routers: writes the Prometheus text format (as node_exporter's\n"
     "textfile collector reads it) to FILE"},
    {{"--on-event", nullptr, "PROGRAM", FORMS_FLEET}, OptionId::OnEvent,
     "--routers: ルータが終わるたび、ロールアウトが止まったとき、終わったときに\n"
     "PROGRAM を実行し、出来事を 1 行の JSON で標準入力に渡します (シェルは使いません。\n"
     "同時に 4 つまで、それぞれ 10 秒まで。失敗してもロールアウトは続けます)",
     "with --routers: runs PROGRAM for each router that ends, when the rollout\n"
     "stops and when it ends, with the event as one line of JSON on its standard\n"
     "input (no shell; four at once, each for at most 10 s; a failure never stops\n"
     "the rollout)"},
    {{"--on-event-arg", nullptr, "ARG", FORMS_FLEET, 0, "--on-event", true, true}, OptionId::OnEventArg,
     "--on-event の PROGRAM に渡す引数 (繰り返すと順に渡します)",
     "an argument for the PROGRAM of --on-event (repeated: each in turn)"},
    {{"--quiet", "-q", nullptr, FORMS_RUN, GROUP_QUIET}, OptionId::Quiet,
     "エラーと最後のまとめだけを出力します",
     "prints only errors and the summary at the end"},
    {{"--verbose", "-v", nullptr, FORMS_ONE_ROUTER, GROUP_QUIET}, OptionId::Verbose,
     "ルータのコンソールとのやりとりを標準エラー出力に書きます\n"
     "(パスワードは伏せ字)",
     "traces the dialogue with the router's console on standard error\n"
     "(passwords masked)"},
    {{"--help", "-h", nullptr, 0}, OptionId::Help,
     "この説明", "this help"},
    {{"--version", "-V", nullptr, 0}, OptionId::Version,
     "版情報", "the version"},
    {{fleet::CHILD_OPTION, nullptr, nullptr, FORMS_ONE_ROUTER, 0, nullptr, false}, OptionId::Child, nullptr, nullptr},
    {{fleet::CLEANUP_ONLY_OPTION, nullptr, nullptr, FORM_UPGRADE, 0, nullptr, false}, OptionId::CleanupOnly, nullptr, nullptr},
    {{fleet::IMAGE_NOT_AGAIN_OPTION, nullptr, nullptr, FORM_UPGRADE, 0, nullptr, false}, OptionId::ImageReceivedBefore,
     nullptr, nullptr},
};

// The verbs a user may type, in the order in which messages list them. Help and Version are
// commands too but have no verb: Apply sets them from their options, so they are missing here.
constexpr CliCommand COMMANDS[] = {{Command::Check, "check"}, {Command::Upgrade, "upgrade"}, {Command::Report, "report"}};

// How each command may be called, one bit per form, with the word that leads its options in the
// synopsis. check and upgrade have two forms each, one router or a list; report has one.
// NotTakenText counts on a command having at most one other form, and CheckCombination on finding
// an entry for each pairing of command and --routers.
constexpr CliForm FORMS[] = {{FORM_CHECK, Command::Check, "ADDRESS"},
                             {FORM_CHECK_FLEET, Command::Check, "--routers"},
                             {FORM_UPGRADE, Command::Upgrade, "ADDRESS"},
                             {FORM_UPGRADE_FLEET, Command::Upgrade, "--routers"},
                             {FORM_REPORT, Command::Report, "FILE..."}};

// Names that are left out of OPTIONS on purpose: the splitter then reports them as unknown, and
// WordFaultText answers with the ways a password can be given. A password typed as an argument
// would show in process listings and in the shell's history.
constexpr const char* REFUSED_PASSWORD_OPTIONS[] = {"--password", "--login-password", "--admin-password"};

// Where a description starts in --help: the labels take the columns before it.
constexpr std::size_t HELP_LABEL_COLUMNS = 20;

// Compares whole names, so --password does not also catch --password-file or --password-stdin,
// which are real options.
bool IsRefusedPasswordOption(const std::string& strName) {
  for (const char* pszName : REFUSED_PASSWORD_OPTIONS)
    if (strName == pszName) return true;
  return false;
}

// The message for a word that is no option, with the closest real name where one is found. The
// brackets and question marks are part of the translated pieces because the two languages close
// the sentence differently.
std::string UnknownOptionText(const std::string& strWord) {
  std::string strText = Tr("不明なオプション: ", "unknown option: ") + ShownWord(strWord);
  // rfind with position 0 can match only at the start, so this asks whether the word begins with
  // "--". A short one such as -x gets no suggestion, and neither does a long one for which
  // NearestOptionName finds nothing.
  if (const char* pszNear = strWord.rfind("--", 0) == 0 ? platform::NearestOptionName(strWord, CliOptionWords()) : nullptr)
    strText += Tr(" (", "; did you mean ") + std::string(pszNear) + Tr(" のことですか?)", "?");
  return strText;
}

// Words the splitter's fault for the user. The splitter knows only the table, so what is
// particular to this program, the refused password options, is told apart here.
std::string WordFaultText(const platform::SplitWords& words) {
  const std::string& strWord = words.strFaultWord;
  switch (words.fault) {
    case platform::WordFault::UnknownOption:
      // Has to come before the general text: these names are unknown to the table as well, and
      // would otherwise be answered with the suggestion of a similar name.
      if (IsRefusedPasswordOption(strWord))
        return Tr("パスワードはコマンドラインでは受け付けません "
                  "(端末での入力か --password-file, --password-stdin, --password-fd を使ってください)",
                  "passwords are never taken from the command line "
                  "(type them on the terminal or use --password-file, --password-stdin or --password-fd)");
      return UnknownOptionText(strWord);
    // {1} stands for the first argument after the two texts, here the word at fault; both
    // languages use the same numbers, so each may place the word where its sentence needs it.
    case platform::WordFault::TakesNoValue: return Tr("{1} は値を取りません", "{1} takes no value", strWord);
    case platform::WordFault::NeedsValue: return Tr("{1} には値が必要です", "{1} needs a value", strWord);
    case platform::WordFault::EmptyValue: return Tr("{1} の値が空です", "{1} has an empty value", strWord);
    case platform::WordFault::None: break;
  }
  return "";
}

// A whole number from nMin to nMax for the option, of seconds or not: ""
// or why not.
std::string NumberOf(const char* pszOption, const std::string& strValue, int nMin, int nMax, int& nOut,
                     bool bSeconds = false) {
  // Both limits are part of the range, and the message names the same two numbers that were
  // tested, so a changed constant changes the text with it.
  if (platform::ParseWholeNumber(strValue, nMin, nMax, nOut)) return "";
  // bSeconds picks the wording alone; the number is read the same way in both cases.
  return bSeconds ? Tr("{1} には {2} から {3} までの秒数を指定してください", "{1} takes a number of seconds from {2} to {3}",
                       pszOption, nMin, nMax)
                  : Tr("{1} には {2} から {3} までの数を指定してください", "{1} takes a number from {2} to {3}", pszOption,
                       nMin, nMax);
}

// --max-failures N or P%: a count or a share of the list.
std::string MaxFailuresOf(const std::string& strValue, fleet::RolloutRules& rules) {
  // The list has not been read at this point, so a count can be held only against the program's
  // own maximum, not against the number of routers listed.
  const std::optional<fleet::WaveStep> limit = fleet::ParseCountOrShare(strValue, MAX_ROUTER_COUNT);
  // Both fields are written each time and at most one is above zero: "5" gives a count of 5 and a
  // share of 0, "5%" a count of 0 and a share of 5, and an unreadable value leaves both at 0.
  rules.nMaxFailures = limit && !limit->bPercent ? limit->nValue : 0;
  rules.nMaxFailuresPercent = limit && limit->bPercent ? limit->nValue : 0;
  if (limit) return "";
  return Tr("--max-failures には台数 (1 から {1}) か割合 (1% から 100%) を指定してください",
            "--max-failures takes a count (1 to {1}) or a share (1% to 100%)", MAX_ROUTER_COUNT);
}

// A moment for --start-at or --stop-starting-at: HH:MM (the next one) or
// an ISO 8601 date and time.
std::string MomentOf(const char* pszOption, const std::string& strValue, std::optional<fleet::WallTime>& tOut,
                     std::string& strGiven) {
  // HH:MM is resolved against the present moment: at 22:00, "01:00" means one o'clock tomorrow.
  tOut = fleet::ParseStopTime(strValue, std::chrono::system_clock::now());
  // The text is kept beside the moment because CheckWindow reads the end of the window a second
  // time, counted from its opening, and because its message quotes both words as they were typed.
  strGiven = strValue;
  if (tOut) return "";
  return Tr("{1} には HH:MM か ISO 8601 の日時 (2026-12-16T03:00 など) を指定してください: {2}",
            "{1} takes HH:MM or an ISO 8601 date and time (such as 2026-12-16T03:00): {2}", pszOption,
            ShownWord(strValue));
}

// --retry-until: a time of day or a date first; anything else is a length
// of time.
std::string RetryUntilOf(const std::string& strValue, fleet::RolloutRules& rules) {
  // The order decides what a value means: only what cannot be read as a time or a date is tried as
  // a length, so "03:00" is a moment and "15m" a duration.
  rules.tRetryUntil = fleet::ParseStopTime(strValue, std::chrono::system_clock::now());
  // Clears a length before the value is judged, so that the moment and the length are not both
  // set.
  rules.retryFor.reset();
  if (!rules.tRetryUntil) rules.retryFor = fleet::ParseDuration(strValue, MAX_ROLLOUT_DURATION);
  // A length of zero is refused although it can be read, since it would leave no time for a retry.
  // A moment needs no such test here.
  if (rules.tRetryUntil || (rules.retryFor && rules.retryFor->count() > 0)) return "";
  return Tr("--retry-until には時刻 (HH:MM か ISO 8601) か時間 (90s, 15m, 1h) を指定してください: {1}",
            "--retry-until takes a time (HH:MM or ISO 8601) or a length of time (90s, 15m, 1h): {1}",
            ShownWord(strValue));
}

// The options of a fleet's rollout, straight into its rules.
std::string ApplyRollout(OptionId id, const std::string& strValue, CliOptions& options) {
  // Reached through Apply's default case, so an id handled there does not come here. Most values
  // go into the rules; the resume file and the typed times go into the CliOptions itself.
  fleet::RolloutRules& rules = options.fleet.rules;
  int nValue = 0;
  switch (id) {
    case OptionId::Resume: options.strResumeFile = strValue; break;
    case OptionId::Retry: return NumberOf("--retry", strValue, 1, MAX_RETRIES, rules.nRetries);
    case OptionId::RetryDelay: {
      // NumberOf writes an int while the rule holds a chrono duration, hence the detour through
      // nValue. Zero is within the range here, unlike for --retry, whose smallest count is 1.
      const std::string strError = NumberOf("--retry-delay", strValue, 0, MAX_RETRY_DELAY_SECONDS, nValue);
      rules.retryDelay = std::chrono::seconds(nValue);
      return strError;
    }
    case OptionId::RetryUntil: return RetryUntilOf(strValue, rules);
    // Stored as a count of its own and not turned into vecWaves; GROUP_WAVES sees to it that
    // --canary and --waves are not both given.
    case OptionId::Canary: return NumberOf("--canary", strValue, 1, MAX_ROUTER_COUNT, rules.nCanary);
    case OptionId::Waves:
      // Only the list itself is judged here: its syntax, the maximum count, and that each step
      // goes beyond the one of its kind before it. In 1,5%,25%,100% the count 1 is not compared
      // with the share 5%, as that depends on how many routers are listed.
      if (std::optional<std::vector<fleet::WaveStep>> steps = fleet::ParseWaveList(strValue, MAX_ROUTER_COUNT)) {
        rules.vecWaves = *steps;
        break;
      }
      return Tr("--waves には台数か割合 (1% から 100%) をコンマで区切り、同じ種類では前より大きく並べてください "
                "(1,5%,25%,100% など): {1}",
                "--waves takes counts or shares (1% to 100%) separated by commas, each beyond the one of its kind "
                "before (such as 1,5%,25%,100%): {1}",
                ShownWord(strValue));
    case OptionId::WaveSuccess:
      // "90%", or "90" for the same share.
      if (std::optional<fleet::WaveStep> share = fleet::ParseCountOrShare(strValue, 100)) {
        // bPercent is not looked at, so "90" and "90%" both store 90. The limit of 100 given to
        // ParseCountOrShare is what keeps the plain number within the range of a share.
        rules.nWaveSuccessPercent = share->nValue;
        break;
      }
      return Tr("--wave-success には割合 (1% から 100%) を指定してください", "--wave-success takes a share (1% to 100%)");
    case OptionId::Soak:
      // Takes what ParseDuration can read within the limit and, in the same condition, refuses
      // zero: "15m" is stored as 900 seconds, while "0" gets the message below.
      if (std::optional<std::chrono::seconds> soak = fleet::ParseDuration(strValue, MAX_ROLLOUT_DURATION);
          soak && soak->count() > 0) {
        rules.soak = *soak;
        break;
      }
      return Tr("--soak には 7 日までの時間 (90s, 15m, 1h, 1h30m または秒数) を指定してください: {1}",
                "--soak takes a time of up to 7 days (90s, 15m, 1h, 1h30m or seconds): {1}", ShownWord(strValue));
    case OptionId::MaxFailures: return MaxFailuresOf(strValue, rules);
    case OptionId::StartAt: return MomentOf("--start-at", strValue, rules.tStartAt, options.strStartAt);
    case OptionId::StopStartingAt:
      // Resolved against the present for now. When --start-at is given too, CheckWindow replaces
      // this moment with one counted from the opening.
      return MomentOf("--stop-starting-at", strValue, rules.tStopStarting, options.strStopStartingAt);
    case OptionId::PerSite: return NumberOf("--per-site", strValue, 1, MAX_PER_SITE, rules.nPerSite);
    case OptionId::Jobs: return NumberOf("--jobs", strValue, MIN_JOBS, MAX_JOBS, rules.nJobs);
    // An id with no case in either switch ends here and returns "", as if it had been applied.
    default: break;
  }
  return "";
}

// Sets what the option stands for (the rollout's straight into its rules);
// returns "" or why its value is wrong.
std::string Apply(OptionId id, const std::string& strValue, CliOptions& options) {
  // Apply looks at one option and its own value alone. Whether options fit each other is left to
  // CheckCombination, because a later word may still change the picture.
  fleet::RunOptions& run = options.fleet.run;
  switch (id) {
    case OptionId::SeparateAdmin: options.bSeparateAdmin = true; break;
    case OptionId::PasswordFile: options.strPasswordFile = strValue; break;
    case OptionId::PasswordStdin: options.bPasswordStdin = true; break;
    case OptionId::PasswordFd:
      // Zero is a valid descriptor, so "not given" has to be a negative number; the later checks
      // test for >= 0. Only the number is checked here, not whether the descriptor is open.
      if (!platform::ParseWholeNumber(strValue, 0, INT_MAX, options.nPasswordFd))
        return Tr("--password-fd には開いているファイル記述子の番号 (0 以上) を指定してください",
                  "--password-fd takes the number of an open file descriptor (0 or more)");
      break;
    case OptionId::Routers: options.strRoutersFile = strValue; break;
    case OptionId::Report: options.strReportFile = strValue; break;
    case OptionId::Quiet: options.bQuiet = true; break;
    case OptionId::Verbose: options.bVerbose = true; break;
    // Help and version take the place of the command, so no verb is needed, and of the two the
    // later one wins. They do not cut the reading short: a wrong value elsewhere, as in --help
    // --jobs x, is still reported.
    case OptionId::Help: options.command = Command::Help; break;
    case OptionId::Version: options.command = Command::Version; break;
    case OptionId::Child: options.bChild = true; break;
    case OptionId::CleanupOnly: options.bCleanupOnly = true; break;
    // The same flag that CheckFleetCommand sets for a resume. Here it comes from the word a parent
    // gives its child, and CheckCombination refuses that word outside upgrade --child.
    case OptionId::ImageReceivedBefore: run.bImageOnce = true; break;
    case OptionId::Force: run.bForce = true; break;
    case OptionId::AllowDowngrade: run.bAllowDowngrade = true; break;
    case OptionId::RestoreTftpHost: run.bRestoreTftpHost = true; break;
    case OptionId::Verify:
      // --verify may stand without a value, which arrives as an empty string and means the default
      // time. A value that is given must lie within the limits.
      if (strValue.empty()) run.nVerifySeconds = DEFAULT_VERIFY_SECONDS;
      else return NumberOf("--verify", strValue, MIN_VERIFY_SECONDS, MAX_VERIFY_SECONDS, run.nVerifySeconds, true);
      break;
    case OptionId::Timeout:
      return NumberOf("--timeout", strValue, MIN_TIMEOUT_SECONDS, MAX_TIMEOUT_SECONDS, run.nTimeoutSeconds, true);
    case OptionId::ConnectTimeout:
      return NumberOf("--connect-timeout", strValue, MIN_CONNECT_TIMEOUT_SECONDS, MAX_CONNECT_TIMEOUT_SECONDS,
                      run.nConnectTimeoutSeconds, true);
    case OptionId::Html: options.strHtmlFile = strValue; break;
    case OptionId::Inventory:
      // The ending of the name chooses the format, so a name that chooses none is refused while
      // the words are read, before a run has begun.
      if (!fleet::InventoryFormatOf(strValue))
        return Tr("--inventory には名前が .csv か .json で終わるファイルを指定してください: {1}",
                  "--inventory takes a file whose name ends in .csv or .json: {1}", ShownWord(strValue));
      options.strInventoryFile = strValue;
      break;
    case OptionId::Junit: options.strJunitFile = strValue; break;
    case OptionId::Metrics: options.strMetricsFile = strValue; break;
    case OptionId::OnEvent: options.strOnEvent = strValue; break;
    // Each repetition adds one argument, and the order on the command line is the order kept.
    case OptionId::OnEventArg: options.vecOnEventArgs.push_back(strValue); break;
    default: return ApplyRollout(id, strValue, options);
  }
  return "";
}

// The cast from the base to CliOption holds only for pointers into OPTIONS. ParseArguments splits
// with CliOptionWords(), whose pointers all lead there; an entry from another table would make
// this undefined behaviour.
const CliOption& EntryOf(const platform::CommandLineOption* pOption) { return *static_cast<const CliOption*>(pOption); }

// "check", "upgrade --routers": the forms of nForms, for a message.
std::string FormsText(unsigned nForms) {
  // Goes through the commands and names each one that has a bit in nForms. An option for the fleet
  // forms and report, such as --html, gives "check --routers, upgrade --routers, report"; one for
  // both forms of upgrade gives just "upgrade".
  std::string strText;
  for (const CliCommand& command : COMMANDS) {
    // The bits of all forms of this command, gathered from FORMS so that a form added there is
    // counted here.
    unsigned nOfCommand = 0;
    for (const CliForm& form : FORMS)
      if (form.command == command.command) nOfCommand |= form.nForm;
    if ((nForms & nOfCommand) == 0) continue;
    // When the option fits the command however it is called, the command's name is enough;
    // otherwise the one form that takes it is added below.
    const bool bBoth = (nForms & nOfCommand) == nOfCommand || command.command == Command::Report;
    strText += (strText.empty() ? "" : ", ") + std::string(command.pszName) +
               (bBoth ? "" : (nForms & nOfCommand & FORMS_FLEET) != 0 ? " --routers" : " ADDRESS");
  }
  return strText;
}

// Why the form does not take the option given.
std::string NotTakenText(const platform::GivenOption& given, const CliForm& form) {
  // The option as the user typed it, so that a message about -v says -v and not --verbose.
  const std::string& strName = given.strSpelling;
  const unsigned nForms = given.pOption->nForms;
  if (form.command == Command::Report) return strName + Tr(" は report のオプションではありません", " is no option of report");
  // The command's other form, which separates "right command, wrong form" from "wrong command".
  // The tests below go from the narrow case to the general one, and their order matters.
  unsigned nOtherForm = 0;
  for (const CliForm& other : FORMS)
    if (other.command == form.command && other.nForm != form.nForm) nOtherForm = other.nForm;
  if ((nForms & nOtherForm) != 0 && (form.nForm & FORMS_FLEET) != 0)
    return strName + Tr(" は 1 台のルータの実行で使います (--routers とは使えません)",
                        " is for the run of one router (not with --routers)");
  // For options that report takes as well: check ADDRESS --html FILE is told that --html goes with
  // report or --routers. After the next test this one would never be reached, since that asks for
  // less.
  if ((nForms & nOtherForm) != 0 && (nForms & FORM_REPORT) != 0)
    return strName + Tr(" は report か --routers と使います", " goes with report or --routers");
  if ((nForms & nOtherForm) != 0) return strName + Tr(" は --routers と使います", " goes with --routers");
  // Neither form of this command takes the option, so the commands that do are named: check
  // ADDRESS --timeout 60 answers "--timeout is an option of upgrade".
  return strName + Tr(" は ", " is an option of ") + FormsText(nForms) + Tr(" のオプションです", "");
}

// The options given that exclude each other, and those given without the
// option they go with.
std::string GroupAndGoesWithText(const platform::SplitWords& words) {
  // Filled in by SecondOfGroup when it finds a pair; it is read only inside the branch where that
  // call returned an option.
  const platform::GivenOption* pFirst = nullptr;
  if (const platform::GivenOption* pSecond = platform::SecondOfGroup(words, pFirst)) {
    if (pSecond->pOption->nGroup == GROUP_PASSWORDS)
      return Tr("パスワードの読み先 (--password-file, --password-stdin, --password-fd) は 1 つだけ指定してください",
                "give only one place to read the passwords from (--password-file, --password-stdin, --password-fd)");
    if (pSecond->pOption->nGroup == GROUP_WAVES)
      return Tr("--waves と --canary は同時に使えません (--canary N は --waves N,100% と同じです)",
                "--waves and --canary do not go together (--canary N is --waves N,100%)");
    // A group without a sentence of its own is reported by the names of the two options, the short
    // name where there is one.
    auto shortName = [](const platform::GivenOption& given) {
      return given.pOption->pszShortName != nullptr ? given.pOption->pszShortName : given.pOption->pszName;
    };
    return shortName(*pFirst) + std::string(Tr(" と ", " and ")) + shortName(*pSecond) +
           Tr(" は同時に使えません", " do not go together");
  }
  // An option that means nothing by itself: --soak 15m without a wave option answers "--soak goes
  // with --waves or --canary". One of the names joined by | in the table is enough to satisfy it.
  if (const platform::GivenOption* pAlone = platform::FirstWithout(words)) {
    std::string strWith;
    for (std::string_view strName : platform::GoesWithNames(*pAlone->pOption))
      strWith += (strWith.empty() ? "" : Tr(" か ", " or ")) + std::string(strName);
    return Tr("{1} は {2} と使います", "{1} goes with {2}", pAlone->strSpelling, strWith);
  }
  return "";
}

// report FILE...: the reports to read and at least one file to write.
std::string CheckReportCommand(const std::vector<std::string>& vecPositional, CliOptions& options) {
  // The first positional word is the verb itself, so the files begin after it. CheckCombination
  // has already refused an empty list, without which begin() + 1 would be out of range.
  options.vecReportInputs.assign(vecPositional.begin() + 1, vecPositional.end());
  if (options.vecReportInputs.empty())
    return Tr("report には読むレポートのファイルが必要です", "report needs the report files to read");
  // report has no output of its own besides these files, so a call that names none of them would
  // read everything and write nothing.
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
  // With only one of the two times there is nothing to compare, and the moment found by MomentOf
  // stays as it is.
  if (!rules.tStartAt || !rules.tStopStarting) return "";
  // Reads the end again, counted from the opening instead of from now. At 22:00, --start-at 01:00
  // --stop-starting-at 23:00 first gives 23:00 today, two hours before the opening; counted from
  // 01:00 tomorrow it becomes 23:00 tomorrow. An ISO 8601 date names a fixed moment and does not
  // move.
  rules.tStopStarting = fleet::ParseStopTime(options.strStopStartingAt, *rules.tStartAt);
  // The comparison is strict: an end equal to the opening leaves no moment at which a router could
  // start.
  if (rules.tStopStarting && *rules.tStopStarting > *rules.tStartAt) return "";
  return Tr("--stop-starting-at の時刻 {1} が --start-at の時刻 {2} より後ではありません (開始できる時間がありません)",
            "--stop-starting-at {1} is not after --start-at {2} (the window would be empty)",
            ShownWord(options.strStopStartingAt), ShownWord(options.strStartAt));
}

// A fleet's words: no address, a resume from a file, the list and the
// passwords not both on standard input, and a window that opens before it
// ends.
std::string CheckFleetCommand(const std::vector<std::string>& vecPositional, CliOptions& options) {
  // The first word is the verb, so a second one can only be an address, and with --routers the
  // addresses come from the list.
  if (vecPositional.size() > 1) return Tr("--routers とルータのアドレスは同時に使えません", "--routers and a router address do not go together");
  // The report of a resume is read for the earlier results and, without --report, appended to as
  // well, which standard input cannot serve.
  if (options.strResumeFile == "-")
    return Tr("--resume にはレポートのファイルを指定してください (- は使えません)", "--resume takes the report's file (not -)");
  // Standard input can be read through once only. --password-fd 0 names the same stream as
  // --password-stdin, so both spellings are caught.
  if (options.strRoutersFile == "-" && (options.bPasswordStdin || options.nPasswordFd == STDIN_FILENO))
    return Tr("--routers - は標準入力からルータの一覧を読むので、パスワードは標準入力からは読めません "
              "(--password-file, 0 以外の --password-fd か端末での入力を使ってください)",
              "--routers - reads the router list from standard input, so the passwords cannot come from it "
              "(use --password-file, --password-fd N other than 0, or the terminal)");
  // A resume sends the image to each router once, unless forced.
  options.fleet.run.bImageOnce = !options.strResumeFile.empty() && !options.fleet.run.bForce;
  // Comes last because it does more than check: it may replace the end of the window in the rules.
  return CheckWindow(options);
}

// One router's words: its address, and a fleet's child takes its passwords
// from its parent alone.
std::string CheckOneRouterCommand(const std::vector<std::string>& vecPositional, CliOptions& options) {
  // Counts the verb too: one word means that the address is missing, and more than two that
  // something follows it. The message starts with the verb as typed, for example "upgrade needs
  // the router's address".
  if (vecPositional.size() < 2) return vecPositional[0] + Tr(" にはルータのアドレスが必要です", " needs the router's address");
  if (vecPositional.size() > 2) return Tr("余分な引数: ", "extra argument: ") + ShownWord(vecPositional[2]);
  options.strAddress = vecPositional[1];
  // Only a numeric IPv4 address passes; a host name is refused here, before anything tries to
  // connect.
  if (!fleet::FleetAddressNumber(options.strAddress))
    return Tr("ルータのアドレスが IPv4 の形式ではありません: ", "the router's address is no IPv4 address: ") +
           ShownWord(options.strAddress);
  if (options.bChild && !options.strPasswordFile.empty()) return Tr("--child と --password-file は同時に使えません", "--child and --password-file do not go together");
  if (options.bChild && options.bPasswordStdin) return Tr("--child と --password-stdin は同時に使えません", "--child and --password-stdin do not go together");
  // Tested with >= 0 and not as a truth value, because descriptor 0 counts as given.
  if (options.bChild && options.nPasswordFd >= 0) return Tr("--child と --password-fd は同時に使えません", "--child and --password-fd do not go together");
  return "";
}

// What the words say together, once every option has been read: the
// command and its form, the options the form takes (the table's), and the
// rules of the combinations.
std::string CheckCombination(const platform::SplitWords& words, CliOptions& options) {
  // Nothing further is checked for these two. The form check below would refuse them, since their
  // entries in OPTIONS name no form at all.
  if (options.command == Command::Help || options.command == Command::Version) return "";
  const std::vector<std::string>& vecPositional = words.vecPositional;
  // Stands before the checks of the verb and the form, so the clash of -q and -v is what the user
  // reads first, also where the form would not take -v.
  if (options.bQuiet && options.bVerbose) return Tr("-q と -v は同時に使えません", "-q and -v do not go together");
  if (vecPositional.empty())
    return Tr("コマンドがありません (check, upgrade または report)", "no command (check, upgrade or report)");
  const std::string& strVerb = vecPositional[0];
  const CliCommand* pCommand = nullptr;
  std::vector<const char*> vecNames;
  // Looks for the verb and collects the names in the same pass; the names serve only the
  // suggestion when no verb matches.
  for (const CliCommand& command : COMMANDS) {
    if (strVerb == command.pszName) pCommand = &command;
    vecNames.push_back(command.pszName);
  }
  if (pCommand == nullptr) {
    std::string strText = Tr("不明なコマンド: ", "unknown command: ") + ShownWord(strVerb);
    if (const char* pszNear = platform::NearestName(strVerb, vecNames))
      strText += Tr(" (", "; did you mean ") + std::string(pszNear) + Tr(" のことですか?)", "?");
    return strText;
  }
  // The test that follows needs the command. It must also run before CheckFleetCommand, which sets
  // bImageOnce for a resume: here the flag can come only from the child's own option, while
  // afterwards every unforced upgrade --routers --resume would be refused.
  options.command = pCommand->command;
  // The parent's own options for its children.
  if ((options.bCleanupOnly || options.fleet.run.bImageOnce) && (!options.bChild || options.command != Command::Upgrade))
    return Tr("{1} は upgrade --child と使います", "{1} goes with upgrade --child",
              options.bCleanupOnly ? fleet::CLEANUP_ONLY_OPTION : fleet::IMAGE_NOT_AGAIN_OPTION);
  // The --routers option alone separates the two forms of check and upgrade; an empty name counts
  // as not given.
  const bool bFleet = !options.strRoutersFile.empty();
  // Starts at a real entry, so the pointer is never null, and the loop moves it to the form that
  // fits. report matches whatever bFleet says: report --routers FILE is judged as report, and
  // --routers is then refused as no option of it.
  const CliForm* pForm = &FORMS[0];
  for (const CliForm& form : FORMS)
    if (form.command == options.command && (form.command == Command::Report || ((form.nForm & FORMS_FLEET) != 0) == bFleet))
      pForm = &form;
  // The form is settled first, so an option that does not belong here is named as such before the
  // rules between options are looked at. check ADDRESS --canary 2 --waves 1,100% hears about
  // upgrade --routers, not about the two excluding each other.
  if (const platform::GivenOption* pNotTaken = platform::FirstNotTaken(words, pForm->nForm))
    return NotTakenText(*pNotTaken, *pForm);
  if (std::string strError = GroupAndGoesWithText(words); !strError.empty()) return strError;
  if (options.command == Command::Report) return CheckReportCommand(vecPositional, options);
  // Both handlers rely on what has been settled by now: a known verb in the first position and
  // only options that this form takes.
  return bFleet ? CheckFleetCommand(vecPositional, options) : CheckOneRouterCommand(vecPositional, options);
}

}  // namespace

// A view of the constant table, which lives as long as the program, so callers may keep it.
std::span<const CliOption> CliOptionTable() { return OPTIONS; }

// The same options as pointers to their base part, the shape the general command line code works
// with. The list is built on the first call and kept, so the pointers handed out with the words
// read stay valid.
platform::CommandLineTable CliOptionWords() {
  static const std::vector<const platform::CommandLineOption*> vecWords = [] {
    std::vector<const platform::CommandLineOption*> vec;
    // The loop variable has to be a reference: a copy would put the address of a local object into
    // the list, and EntryOf would later follow it.
    for (const CliOption& option : OPTIONS) vec.push_back(&option);
    return vec;
  }();
  return vecWords;
}

std::span<const CliCommand> CliCommandTable() { return COMMANDS; }

std::span<const CliForm> CliFormTable() { return FORMS; }

// The usage line of one form. The options in it are picked from the table by the form's bit, so a
// new entry appears under the forms it names without a change here.
std::string SynopsisText(const CliForm& form) {
  const char* pszCommand = "";
  for (const CliCommand& command : COMMANDS)
    if (command.command == form.command) pszCommand = command.pszName;
  const std::string strHead = std::string("  zb-firmcast-cli ") + pszCommand;
  return platform::WrapParts(strHead, platform::SynopsisParts(CliOptionWords(), form.nForm, form.pszLead), 80, 6);
}

// With --report - standard output carries JSON Lines for a program to read, so the texts meant for
// a person move to standard error and do not mix with them. A fleet's child is exempt and keeps to
// standard output.
int PersonOutputFd(const CliOptions& options) {
  return options.strReportFile == "-" && !options.bChild ? STDERR_FILENO : STDOUT_FILENO;
}

std::span<const char* const> RefusedPasswordOptions() { return REFUSED_PASSWORD_OPTIONS; }

// Fills options from the words after the program's name and returns "" or the message to show. The
// caller provides the defaults in options, since an option that is not given leaves its field as
// it was.
std::string ParseArguments(const std::vector<std::string>& vecArgs, CliOptions& options) {
  const platform::SplitWords words = platform::SplitCommandLine(vecArgs, CliOptionWords());
  // The values in their order, up to the first word that could not be read.
  for (const platform::GivenOption& given : words.vecGiven)
    if (std::string strError = Apply(EntryOf(given.pOption).id, given.strValue, options); !strError.empty())
      return strError;
  // The fault waits until the words before it have been applied, so the leftmost mistake is the
  // one reported: --jobs x --bogus complains about --jobs. The combinations are looked at only
  // when every word could be read.
  if (words.fault != platform::WordFault::None) return WordFaultText(words);
  return CheckCombination(words, options);
}

std::string ParseCommandLine(int argc, const char* const* argv, CliOptions& options) {
  std::vector<std::string> vecArgs;
  // argv[0] is the program's name and is skipped. Without further words the list is empty, and
  // CheckCombination answers that there is no command.
  for (int i = 1; i < argc; ++i) vecArgs.emplace_back(argv[i]);
  return ParseArguments(vecArgs, options);
}

// Builds the whole help in the language chosen: a synopsis for each form, the commands, the public
// options, then the notes and the exit status.
std::string UsageText() {
  std::string strText = Tr("使い方:\n", "Usage:\n");
  for (const CliForm& form : FORMS) strText += SynopsisText(form);
  // Written by hand because -h and -V belong to no form and so have no place in a synopsis made
  // from the table.
  strText += std::string("  zb-firmcast-cli -h | --help | -V | --version\n\n") +
             Tr("ZBN30e ルータのファームウェアを、本プログラムに内蔵の版に更新します (TELNET コンソールと TFTP)。\n",
                "Upgrades ZBN30e routers to the firmware built into this program (TELNET console and TFTP).\n") +
             "\n";
  // The commands are described here and not in COMMANDS, which holds only their names; a new verb
  // needs an entry of its own below.
  strText += platform::HelpEntry("check ADDRESS", Tr("ルータが応答するかを調べ、版と TFTP ホスト設定を読んで更新の計画\n"
                                           "(upgrade, skip, refuse, unreachable) を立てます。何も変えません。\n"
                                           "パスワードの指定がなければ空のパスワードで試します",
                                           "checks whether a router answers, reads its revision and TFTP host\n"
                                           "setting and plans its upgrade (upgrade, skip, refuse, unreachable);\n"
                                           "changes nothing. Without a password option it tries empty passwords"), HELP_LABEL_COLUMNS);
  strText += platform::HelpEntry("upgrade ADDRESS", Tr("ファームウェアを更新します。ウィンドウ版と同じ手順で、失敗したときは\n"
                                             "ルータの TFTP ホストを none に戻します",
                                             "upgrades the firmware, as the window program does; after a failure\n"
                                             "the router's TFTP host is set back to none"), HELP_LABEL_COLUMNS);
  strText += platform::HelpEntry("report FILE...", Tr("レポート (ロールアウト、再開、確認) を読み、ルータごとの最新の結果とそれまでに\n"
                                            "分かったこと (最後に見た版、受け取ったイメージ、試行、サイト、計画) を\n"
                                            "書きます。レポートには何も書き込みません。終了ステータス: 0 すべて読めた,\n"
                                            "1 読めない行があった (標準エラー出力に示します) か出力を書けなかった",
                                            "reads reports (a rollout, its resumes, a check) and writes each router's\n"
                                            "latest word with what earlier lines said (revision last seen, images\n"
                                            "received, tries, site, plan); the reports are only read. Exit status: 0 all\n"
                                            "read, 1 a line could not be read (named on standard error) or an output\n"
                                            "could not be written"), HELP_LABEL_COLUMNS);
  // Leaves out the options meant for a fleet's children. Only the Japanese text is tested for
  // null, so an entry that has it must have the English one too, or English help would be handed a
  // null pointer.
  for (const CliOption& option : OPTIONS)
    if (option.bPublic && option.pszHelp != nullptr)
      strText += platform::HelpEntry(platform::OptionLabel(option), Tr(option.pszHelp, option.pszHelpEnglish),
                                     HELP_LABEL_COLUMNS);
  // Both texts state the same rules and exit statuses, and only one of them is shown, so a change
  // to one has to be made in the other as well.
  return strText + "\n" +
         Tr("パスワードはコマンドラインや環境変数では受け付けず、出力やレポートにも現れません。\n"
            "-- の後の語はオプションとして読みません (zb-firmcast-cli upgrade --password-stdin -- ADDRESS)。\n"
            "設定ファイル (ウィンドウ版の履歴) は読みも書きもしません。\n"
            "端末では 1 台の進み具合を 1 行で、--routers ではルータごとに 1 行の表で書き換えて表示し、\n"
            "端末でなければ状態の変化と 10 % ごとに 1 行ずつ出力します。\n"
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
            "On a terminal one router's progress is a line redrawn in place, and with --routers a table of a line per\n"
            "router; otherwise a line for each change and each 10 %.\n"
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
