// The command line's one option table and its one parser: the table against
// the manual page and --help, and the parser over a table of arguments,
// each limit with its one message.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_language.h"
#include "cli/cli_options.h"
#include "cli/exit_status.h"
#include "fleet/fleet_outcome.h"
#include "fleet/fleet_protocol.h"

using namespace cli;
using fleet::ChildArguments;
using fleet::RevisionChildOptions;

namespace {

// Reads the whole page into one string, line ends included, because the checks below search across
// lines. A page that cannot be opened gives an empty string rather than an error, so it is the
// callers' searches for a heading that notice it.
std::string ReadManual(const char* pszPath) {
  std::ifstream file(pszPath);
  std::stringstream text;
  // Inserting the stream's buffer copies the bytes as they are, with no splitting at blanks. With
  // no characters to copy it sets the fail bit on text, and str() then returns an empty string.
  text << file.rdbuf();
  return text.str();
}

// The manual's source with roff's "\-" as the "-" it prints.
std::string PrintedDashes(std::string strText) {
  // Each pass starts again from the front and puts one character in place of two, so the string
  // shrinks and the loop ends. "\-\-jobs" becomes "-\-jobs" and then "--jobs". The string came in
  // by value, so the caller's text is untouched.
  for (std::size_t i; (i = strText.find("\\-")) != std::string::npos;) strText.replace(i, 2, "-");
  return strText;
}

// Collects the long names alone, because the pattern it is compared with in CheckManualPage finds
// words that begin with two dashes. Being a set, it makes the comparison independent of the
// table's order and of how often the page repeats a name.
std::set<std::string> PublicOptionNames() {
  std::set<std::string> names;
  for (const CliOption& option : CliOptionTable())
    if (option.bPublic) names.insert(option.pszName);
  return names;
}

// The manual page in each of its languages, with its section headings.
struct ManualPage {
  const char* pszPath;
  // Searched for before the other headings are used: finding it shows that the page was read and
  // is in the expected language.
  const char* pszOptions;
  // The synopsis is taken as the text from this heading up to pszDescription, so the page must
  // hold both, in this order.
  const char* pszSynopsis;
  const char* pszDescription;
  // Looked up as one literal phrase, so the wording around the numbers counts as much as the
  // numbers do. A page that puts a line break inside the phrase would not match.
  std::string strJobsLimits;  // how it writes the limits of --jobs
};

// Pairs each page with headings in its own language. The three macros' values go into the --jobs
// phrase here, so a change of a limit in the code makes both pages fail until their text follows.
// A page in a further language needs a row with its headings and its wording of the limits.
std::vector<ManualPage> ManualPages() {
  const std::string min = std::to_string(MIN_JOBS), max = std::to_string(MAX_JOBS), def = std::to_string(DEFAULT_JOBS);
  return {{FIRMCAST_CLI_MANUAL, ".SH OPTIONS", ".SH SYNOPSIS", ".SH DESCRIPTION", min + " to " + max + " (default " + def + ")"},
          {FIRMCAST_CLI_MANUAL_JA, ".SH オプション", ".SH 書式", ".SH 説明", min + " から " + max + " (既定値 " + def + ")"}};
}

// Every public option, and nothing else, in the page: its entry, its value's name, the synopsis.
void CheckManualPage(const ManualPage& page) {
  // The dashes are converted before anything is searched. In the roff source an option may stand
  // as "\-\-jobs", which neither the pattern for "--name" nor a plain search for the name would
  // find.
  const std::string strManual = PrintedDashes(ReadManual(page.pszPath));
  // A fatal assertion in a helper returns from the helper alone, so the calling test still goes on
  // to its next page. It must stand before the substr below, which would throw on a heading that
  // was not found.
  ASSERT_NE(strManual.find(page.pszOptions), std::string::npos) << page.pszPath;
  // Every "--name" the manual mentions, and nothing else, is a public option.
  std::set<std::string> mentioned;
  // Takes the longest run of lower-case letters and dashes after "--" and a first letter.
  // "--jobs=2" yields "--jobs", "--password-file" stays whole, and a "--" followed by a blank
  // yields nothing.
  const std::regex option("--[a-z][a-z-]*");
  // The iterator keeps positions inside strManual, so that string has to outlive the loop and stay
  // unchanged while it runs.
  for (auto it = std::sregex_iterator(strManual.begin(), strManual.end(), option); it != std::sregex_iterator(); ++it)
    mentioned.insert(it->str());
  // Equality works in both directions: it fails for a public option the page leaves out, and also
  // for a hidden, renamed or removed one that the page still mentions.
  EXPECT_EQ(mentioned, PublicOptionNames());
  // Each public option has an entry of its own (".TP" and its heading) that
  // names its value as the table does, and the synopsis shows it.
  const std::string strSynopsis = strManual.substr(strManual.find(page.pszSynopsis),
                                                   strManual.find(page.pszDescription) - strManual.find(page.pszSynopsis));
  // The page is scanned anew for each option. That is slower than one pass, but a failure then
  // belongs to one option and can name it.
  for (const CliOption& option : CliOptionTable()) {
    if (!option.bPublic) continue;
    std::istringstream lines(strManual);
    // strPrevious starts empty, so the page's first line cannot be taken for a heading. strHeading
    // stays empty until an entry matches, which is how a missing entry shows afterwards.
    std::string strLine, strHeading, strPrevious;
    while (std::getline(lines, strLine)) {
      // The name must be followed by the line's end or by a character that cannot continue a name.
      // So "--retry" does not accept the heading of "--retry-delay". A heading counts only
      // directly below ".TP", which keeps mentions in running text out. If two headings match, the
      // later one is kept.
      if (strPrevious == ".TP" && std::regex_search(strLine, std::regex(std::string(option.pszName) + "($|[^a-z-])")))
        strHeading = strLine;
      // Has to come last in the pass: the test above needs the line before the current one.
      strPrevious = strLine;
    }
    // Not fatal, so the remaining options are still checked and one run reports the full list of
    // missing entries.
    EXPECT_FALSE(strHeading.empty()) << option.pszName << " has no entry of its own";
    // Options that take no value have a null value name, and a null pointer must not reach find.
    if (option.pszValueName != nullptr) {
      EXPECT_NE(strHeading.find(option.pszValueName), std::string::npos) << strHeading;
    }
    // A plain search for the name, over the synopsis as a whole. Which form shows which option is
    // compared exactly, form by form, in TheManualsSynopsisOfEachFormIsTheTables.
    EXPECT_NE(strSynopsis.find(option.pszName), std::string::npos) << option.pszName;
  }
  // The limits of --jobs are the parser's.
  EXPECT_NE(strManual.find(page.strJobsLimits), std::string::npos);
  // The short names have their entries too.
  for (const CliOption& option : CliOptionTable()) {
    // Many options have no short name and hold null here. Skipping them comes first because
    // building a std::string from null is undefined.
    if (option.pszShortName == nullptr) continue;
    // Expects the entry's source literally: ".TP", then for -q the line '.BR -q ", " --quiet' with
    // nothing after the long name. The match is made on the text with converted dashes, so the
    // page may still write them as "\-".
    EXPECT_NE(strManual.find(".TP\n.BR " + std::string(option.pszShortName) + " \", \" " + option.pszName + "\n"),
              std::string::npos)
        << option.pszShortName;
  }
}

// Runs the same checks on both pages. The trace adds the page's path to failures raised inside the
// helper, where the line number alone would not tell the pages apart.
TEST(CliOptionTable, TheManualPageListsTheSameOptionsInBothLanguages) {
  for (const ManualPage& page : ManualPages()) {
    SCOPED_TRACE(page.pszPath);
    CheckManualPage(page);
  }
}

// The expected text is the Japanese one and no language is set here, so Japanese must be the
// current language when this runs. Tests that switch to English therefore have to switch back
// before they end.
TEST(CliOptionTable, HelpListsEveryPublicOptionAndIsTheSameText) {
  const std::string strHelp = UsageText();
  for (const CliOption& option : CliOptionTable()) {
    // Builds the label as the help prints it, name and value name with one blank between them,
    // such as "--jobs N" or "--verify [SECONDS]".
    std::string strLabel = option.pszName;
    if (option.pszValueName != nullptr) strLabel += std::string(" ") + option.pszValueName;
    // Compares presence with bPublic, so one line checks two rules: a public option must be in the
    // help, and a hidden one such as --child must be missing from it.
    EXPECT_EQ(strHelp.find(strLabel) != std::string::npos, option.bPublic) << strLabel;
  }
  // The complete text is pinned, line breaks and column widths included. A new option, a changed
  // default or a different wrapping has to be written here by hand as well, defaults such as 600
  // and the firmware version 3.02.15 too, since they stand here as plain text.
  EXPECT_EQ(strHelp,
      "使い方:\n"
      "  zb-firmcast-cli check ADDRESS [--separate-admin]\n"
      "      [--password-file FILE | --password-stdin | --password-fd N]\n"
      "      [--report FILE] [--connect-timeout SECONDS] [--force] [--allow-downgrade]\n"
      "      [-q | -v]\n"
      "  zb-firmcast-cli check --routers FILE [--separate-admin]\n"
      "      [--password-file FILE | --password-stdin | --password-fd N] [--jobs N]\n"
      "      [--report FILE] [--retry N] [--retry-delay SECONDS]\n"
      "      [--retry-until TIME|DURATION] [--start-at TIME] [--stop-starting-at TIME]\n"
      "      [--per-site N] [--connect-timeout SECONDS] [--force] [--allow-downgrade]\n"
      "      [--html FILE] [--inventory FILE] [--junit FILE] [--metrics FILE]\n"
      "      [--on-event PROGRAM [--on-event-arg ARG]...] [-q]\n"
      "  zb-firmcast-cli upgrade ADDRESS [--separate-admin]\n"
      "      [--password-file FILE | --password-stdin | --password-fd N]\n"
      "      [--report FILE] [--timeout SECONDS] [--connect-timeout SECONDS] [--force]\n"
      "      [--allow-downgrade] [--verify [SECONDS] [--restore-tftp-host]] [-q | -v]\n"
      "  zb-firmcast-cli upgrade --routers FILE [--separate-admin]\n"
      "      [--password-file FILE | --password-stdin | --password-fd N] [--jobs N]\n"
      "      [--report FILE] [--resume REPORT] [--retry N] [--retry-delay SECONDS]\n"
      "      [--retry-until TIME|DURATION] [--canary N | --waves LIST]\n"
      "      [--wave-success P%] [--soak DURATION] [--max-failures N|P%]\n"
      "      [--start-at TIME] [--stop-starting-at TIME] [--per-site N]\n"
      "      [--timeout SECONDS] [--connect-timeout SECONDS] [--force]\n"
      "      [--allow-downgrade] [--verify [SECONDS] [--restore-tftp-host]]\n"
      "      [--html FILE] [--inventory FILE] [--junit FILE] [--metrics FILE]\n"
      "      [--on-event PROGRAM [--on-event-arg ARG]...] [-q]\n"
      "  zb-firmcast-cli report FILE... [--html FILE] [--inventory FILE]\n"
      "      [--junit FILE] [--metrics FILE]\n"
      "  zb-firmcast-cli -h | --help | -V | --version\n"
      "\n"
      "ZBN30e ルータのファームウェアを、本プログラムに内蔵の版に更新します (TELNET コンソールと TFTP)。\n"
      "\n"
      "  check ADDRESS        ルータが応答するかを調べ、版と TFTP ホスト設定を読んで更新の計画\n"
      "                       (upgrade, skip, refuse, unreachable) を立てます。何も変えません。\n"
      "                       パスワードの指定がなければ空のパスワードで試します\n"
      "  upgrade ADDRESS      ファームウェアを更新します。ウィンドウ版と同じ手順で、失敗したときは\n"
      "                       ルータの TFTP ホストを none に戻します\n"
      "  report FILE...       レポート (ロールアウト、再開、確認) を読み、ルータごとの最新の結果とそれまでに\n"
      "                       分かったこと (最後に見た版、受け取ったイメージ、試行、サイト、計画) を\n"
      "                       書きます。レポートには何も書き込みません。終了ステータス: 0 すべて読めた,\n"
      "                       1 読めない行があった (標準エラー出力に示します) か出力を書けなかった\n"
      "  --separate-admin     管理者パスワードをログインパスワードと別に使います\n"
      "  --password-file FILE 1 行目にログインパスワード、2 行目に管理者パスワード。\n"
      "                       所有者だけが読めるファイル (chmod 600) でなければ使いません。\n"
      "                       パスワードの指定がなければ端末でエコーなしに尋ねます\n"
      "  --password-stdin     標準入力の 1 行目をログインパスワード、2 行目を管理者パスワード\n"
      "                       (--separate-admin のとき) として読みます (スクリプト用)\n"
      "  --password-fd N      同じ行を開いているファイル記述子 N から読みます\n"
      "  --routers FILE       FILE に並べた複数のルータを更新 (check では確認) します (- は標準入力。1 行に\n"
      "                       1 アドレス、# 以降は注釈。行ごとのパスワードを書くときは所有者だけが読めるファイルに)\n"
      "  --jobs N             同時に更新 (check では確認) するルータの数 (--routers と使います)\n"
      "  --report FILE        結果を JSON Lines で FILE に追記します (- は標準出力。\n"
      "                       そのときほかの出力はすべて標準エラー出力へ)\n"
      "  --resume REPORT      前回のレポート REPORT で最後の行が ok, skipped, verified でないルータだけを\n"
      "                       更新し、結果を REPORT に追記します (--report があればそのファイルに)\n"
      "  --retry N            コンソールにつながらなかったルータを列の最後に回し、あと N 回まで試します\n"
      "  --retry-delay SECONDS 最初の再試行までの秒数 (既定 30 秒、再試行のたびに倍)\n"
      "  --retry-until TIME|DURATION コンソールにつながらなかったルータを、回数を決めずに TIME まで (または\n"
      "                       開始から DURATION の間) 間隔を倍にしながら試し続けます。--retry もあれば\n"
      "                       先に尽きた方まで\n"
      "  --canary N           一覧の最初の N 台だけを先に更新し、すべて ok か skipped (--verify では\n"
      "                       verified か skipped) で終わったときだけ残りを始めます (--waves N,100%)\n"
      "  --waves LIST         ウェーブに分けて更新します。LIST は各ウェーブまでの累計を台数か一覧の割合で\n"
      "                       並べたもの (1,5%,25%,100%: 最初の 1 台、次に一覧の 5 % まで...)。最後は 100%\n"
      "                       か一覧の台数。前のウェーブが終わり関門を通ったときだけ次を始めます\n"
      "  --wave-success P%    次のウェーブを始めるのに要る、ウェーブのルータのうち ok, skipped, verified\n"
      "                       で終わった割合 (既定 100%。refused はどちらにも数えません)\n"
      "  --soak DURATION      ウェーブが終わってから DURATION (90s, 15m, 1h または秒数) 待ち、そのルータに\n"
      "                       もう一度ログインして版を読みます。応答がないか古い版のルータは関門を通りません\n"
      "  --max-failures N|P%  失敗が N 台 (または一覧の P %) に達したら、新しいルータを始めません\n"
      "  --start-at TIME      TIME (HH:MM はその次の時刻、または ISO 8601) になるまでどのルータも始めずに\n"
      "                       待ちます。Ctrl-C で待つのをやめます\n"
      "  --stop-starting-at TIME TIME (HH:MM はその次の時刻、または ISO 8601) 以後はルータを始めません。\n"
      "                       実行中のルータは最後まで続けます\n"
      "  --per-site N         同じサイト (一覧の site=NAME) のルータを同時に N 台までにします\n"
      "  --timeout SECONDS    1 台の更新にかける時間の上限 (既定 600 秒)。\n"
      "                       過ぎると Ctrl-C と同じく中断し、失敗とします\n"
      "  --connect-timeout SECONDS ログインのたびにルータのコンソールが最初に応答するまで待つ秒数\n"
      "                       (既定 10 秒)。接続を拒否されたときは待たずにすぐ失敗します\n"
      "  --force              内蔵の版 (3.02.15) で既に動いているルータも更新します\n"
      "                       (指定がなければ何も変えずに skipped とします)\n"
      "  --allow-downgrade    内蔵の版より新しい版で動いているルータも書き換えます\n"
      "                       (指定がなければダウングレードとして refused とします)\n"
      "  --verify [SECONDS]   更新の後、ルータが内蔵の版 (3.02.15) を示すまでログインを繰り返して\n"
      "                       確かめます (既定 600 秒): verified, not-verified, verify-timeout,\n"
      "                       verify-unknown\n"
      "  --restore-tftp-host  確かめたログインでルータの TFTP ホスト設定を更新前の値に戻します\n"
      "                       (--verify と使います。指定がなければこの PC のままです)\n"
      "  --html FILE          report と --routers: それだけで完結する HTML のページ (集計、タイムライン、\n"
      "                       失敗、すべてのルータの表) を FILE に書きます (--routers ではルータが終わるたびに)\n"
      "  --inventory FILE     report と --routers: ルータごとに 1 行の一覧 (最後に見た版、内蔵の版か、結果、\n"
      "                       この PC を TFTP ホストとして信頼しているか) を FILE に書きます。\n"
      "                       FILE の名前が .csv なら CSV、.json なら JSON\n"
      "  --junit FILE         report と --routers: CI が読む JUnit XML (サイトごとの testsuite、ルータごとの\n"
      "                       testcase) を FILE に書きます\n"
      "  --metrics FILE       report と --routers: Prometheus のテキスト形式 (node_exporter の textfile\n"
      "                       collector が読む形) を FILE に書きます\n"
      "  --on-event PROGRAM   --routers: ルータが終わるたび、ロールアウトが止まったとき、終わったときに\n"
      "                       PROGRAM を実行し、出来事を 1 行の JSON で標準入力に渡します (シェルは使いません。\n"
      "                       同時に 4 つまで、それぞれ 10 秒まで。失敗してもロールアウトは続けます)\n"
      "  --on-event-arg ARG   --on-event の PROGRAM に渡す引数 (繰り返すと順に渡します)\n"
      "  -q, --quiet          エラーと最後のまとめだけを出力します\n"
      "  -v, --verbose        ルータのコンソールとのやりとりを標準エラー出力に書きます\n"
      "                       (パスワードは伏せ字)\n"
      "  -h, --help           この説明\n"
      "  -V, --version        版情報\n"
      "\n"
      "パスワードはコマンドラインや環境変数では受け付けず、出力やレポートにも現れません。\n"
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
      "  128+シグナル番号  プログラム自身が止められた (Ctrl-C は 130)\n");
}

// What every option that would carry a password is answered with.
const std::string REFUSED =
    "パスワードはコマンドラインでは受け付けません (端末での入力か --password-file, --password-stdin, --password-fd "
    "を使ってください)";

// Runs the parser over the words after the program's name.
std::string Parse(const std::vector<std::string>& vecArgs, CliOptions& options) {
  // Starting from a fresh CliOptions lets a test reuse one variable for many command lines: a
  // value from the previous parse cannot make a later check pass. The returned string is the
  // parser's message, and an empty one means the words were accepted.
  options = CliOptions{};
  return ParseArguments(vecArgs, options);
}

// Cuts the list of alternatives at its first bar: "--retry|--retry-until" gives "--retry". Without
// a bar, find returns npos and substr hands back the whole string. The caller must have checked
// pszGoesWith for null.
std::string FirstGoesWith(const CliOption& option) {
  const std::string strGoesWith = option.pszGoesWith;
  return strGoesWith.substr(0, strGoesWith.find('|'));
}

// The words of a form, with the option under test: what each form needs
// besides (its address, its list, a report and an output to write), and
// the option an option goes with.
std::vector<std::string> FormWords(const CliForm& form, const CliOption& option) {
  // Builds a command line that is complete apart from the option under test, so that a refusal can
  // be put down to that option and not to a missing address, list or output. A command other than
  // Check or Upgrade is treated as Report.
  std::vector<std::string> vecWords = {form.command == Command::Check     ? "check"
                                       : form.command == Command::Upgrade ? "upgrade"
                                                                          : "report"};
  if (std::string(form.pszLead) == "ADDRESS") vecWords.push_back("10.0.0.1");
  // When --routers is itself the option under test it is left out here, as the last step adds it
  // with its own value.
  if (std::string(form.pszLead) == "--routers" && option.id != OptionId::Routers) vecWords.push_back("--routers=f");
  // The report command is refused without a file to read, and also without one of its outputs, so
  // both are supplied.
  if (form.command == Command::Report) vecWords.insert(vecWords.end(), {"a.jsonl", "--html=h.html"});
  // An option that goes with one of several ("--retry|--retry-until") is given the first.
  if (option.pszGoesWith != nullptr) vecWords.push_back(FirstGoesWith(option) + "=2");
  // Stays empty for an option without a value and for one whose value name begins with '[', that
  // is, whose value may be left out. Both are then given bare.
  std::string strValue;
  // Picks a value the parser accepts for the kind. FILE becomes "f.csv" because --inventory takes
  // only names ending in .csv or .json, and the other FILE options accept it as well. TIME needs a
  // clock time, "03:00". Kinds not listed get "2", so --jobs is passed as "--jobs=2".
  if (option.pszValueName != nullptr && option.pszValueName[0] != '[')
    strValue = option.pszValueName == std::string("TIME") ? "03:00" : option.pszValueName == std::string("N|P%") ? "5%"
               : option.pszValueName == std::string("FILE") ? "f.csv" : option.pszValueName == std::string("REPORT") ? "r.jsonl"
                                                                                                              : "2";
  // The value is joined with '=' so that it cannot be read as a separate word. A bare --verify is
  // the last word of the line, so there is nothing behind it that it could take as its number.
  vecWords.push_back(strValue.empty() ? option.pszName : std::string(option.pszName) + "=" + strValue);
  return vecWords;
}

// The public options the table gives a form, and its synopsis (--help's,
// printed from the table) names exactly those; the parser takes each of
// them in that form and refuses every other one, from the same table.
TEST(CliOptionTable, EachFormsSynopsisAndParserFollowTheTable) {
  // Matches long names and single-letter ones. The word boundary demands that the letter ends the
  // word: "-q" is found, while the "-f" in "zb-firmcast-cli" is not. Long names are tried first
  // and consumed whole, so the "-s" inside "--per-site" is not seen separately.
  const std::regex name("--[a-z][a-z-]*|-[a-zA-Z]\\b");
  // For each form two sets are built and compared: shown comes from the printed synopsis, taken
  // from the table's bits. In between, the parser is run once per option, so the table, the text
  // and the parser are held to the same answer.
  for (const CliForm& form : CliFormTable()) {
    const std::string strSynopsis = SynopsisText(form);
    SCOPED_TRACE(strSynopsis);
    std::set<std::string> shown, taken;
    for (auto it = std::sregex_iterator(strSynopsis.begin(), strSynopsis.end(), name); it != std::sregex_iterator(); ++it)
      shown.insert(it->str());
    for (const CliOption& option : CliOptionTable()) {
      // Help and version are left out because they do not belong to a form: they have a synopsis
      // line of their own, and the parser accepts them beside other words or with no command at
      // all.
      if (!option.bPublic || option.id == OptionId::Help || option.id == OptionId::Version) continue;
      // nForms holds a bit for each form the option belongs to, and nForm is the bit of this form.
      // A result other than zero means that the form takes the option.
      const bool bTaken = (option.nForms & form.nForm) != 0;
      // The synopsis prints the short name where there is one, "-q | -v" for example, so the set
      // must hold the same spelling to compare equal.
      if (bTaken) taken.insert(option.pszShortName != nullptr ? option.pszShortName : option.pszName);
      CliOptions o;
      const std::vector<std::string> vecWords = FormWords(form, option);
      const std::string strSays = Parse(vecWords, o);
      // An empty message has to coincide with the table's bit. The check thus catches an option
      // refused where the table gives it, and equally one accepted where the table does not.
      EXPECT_EQ(strSays.empty(), bTaken) << option.pszName << ": " << strSays;
      // The refusal names the option (or the one it goes with, given before it).
      const std::string strFirst = option.pszGoesWith != nullptr ? FirstGoesWith(option) : option.pszName;
      if (!bTaken) {
        // Position 0 means the message begins with the name. For an option that goes with another,
        // the words carry that other one first, so the parser meets it first and the refusal names
        // it.
        EXPECT_EQ(strSays.find(strFirst), 0u) << option.pszName << ": " << strSays;
      }
    }
    // Compared after the option loop, when taken is complete. A name in one set alone means that
    // the printed synopsis and the table disagree about this form.
    EXPECT_EQ(shown, taken);
  }
  // The check of a fleet retries, keeps to a window and to a limit per
  // site as its upgrade does; --timeout limits an upgrade's run.
  CliOptions o;
  // An example beyond the table walk: several fleet options together on a check, where the loop
  // above gives one option under test at a time.
  EXPECT_EQ(Parse({"check", "--routers", "f", "--retry", "2", "--retry-delay", "5", "--per-site", "1",
                   "--stop-starting-at", "03:00"}, o), "");
  EXPECT_EQ(Parse({"upgrade", "10.0.0.1", "--timeout", "60"}, o), "");
}

// The section of a manual page between two headings, one block per form
// (".br" between them), roff's "\-" read as "-".
std::vector<std::string> ManualSynopsisBlocks(const ManualPage& page) {
  // Splits the text between the two headings at lines that are exactly ".br". The separator goes
  // into no block, and each other line gets back the newline that getline removed, because the
  // caller looks for a command followed directly by a newline.
  const std::string strManual = PrintedDashes(ReadManual(page.pszPath));
  // Both headings have to be in the page. With a start of npos the substr below throws
  // std::out_of_range, which ends the test as failed.
  const std::size_t nStart = strManual.find(page.pszSynopsis), nEnd = strManual.find(page.pszDescription);
  // Begins with one empty block, so the lines before the first ".br" have somewhere to go. The
  // section heading itself therefore lands in the first block, where it matches no option name.
  std::vector<std::string> vecBlocks(1);
  std::istringstream lines(strManual.substr(nStart, nEnd - nStart));
  for (std::string strLine; std::getline(lines, strLine);) {
    if (strLine == ".br") vecBlocks.emplace_back();
    else vecBlocks.back() += strLine + "\n";
  }
  return vecBlocks;
}

// Each form's SYNOPSIS in both manual pages names every option the table
// gives that form, and nothing else.
TEST(CliOptionTable, TheManualsSynopsisOfEachFormIsTheTables) {
  const std::regex name("--[a-z][a-z-]*|-[a-zA-Z]\\b");
  for (const ManualPage& page : ManualPages()) {
    SCOPED_TRACE(page.pszPath);
    // Holds the forms that were recognised. Without it, a form whose block is missing from the
    // page would go unnoticed, since the loop compares only the blocks it finds.
    std::set<unsigned> formsFound;
    for (const std::string& strBlock : ManualSynopsisBlocks(page)) {
      // Stays null for a block that belongs to no form, such as the line with -h and -V, and that
      // block is then passed over.
      const CliForm* pForm = nullptr;
      for (const CliForm& form : CliFormTable()) {
        const std::string strCommand = form.command == Command::Check     ? "check"
                                       : form.command == Command::Upgrade ? "upgrade"
                                                                          : "report";
        // The command line of a block as the roff source writes it, for example ".B
        // zb-firmcast-cli upgrade". What follows it decides between one router and a fleet.
        const std::string strHead = ".B zb-firmcast-cli " + strCommand;
        const bool bFleet = std::string(form.pszLead) == "--routers";
        // The newline right after the command is what separates the forms: ".B zb-firmcast-cli
        // upgrade" is also the start of the fleet's line, which goes on with " --routers". The
        // lead is compared too, so that each of the two lines selects its own form.
        if (strBlock.find(strHead + "\n") != std::string::npos && !bFleet) pForm = &form;
        if (strBlock.find(strHead + " --routers\n") != std::string::npos && bFleet) pForm = &form;
      }
      if (pForm == nullptr) continue;
      // A set of form bits, so a form described in two blocks still counts once and the size check
      // below compares distinct forms.
      formsFound.insert(pForm->nForm);
      std::set<std::string> shown, taken;
      for (auto it = std::sregex_iterator(strBlock.begin(), strBlock.end(), name); it != std::sregex_iterator(); ++it)
        if (it->str() != "--") shown.insert(it->str());
      // Same choice of spelling as for --help: the short name where the option has one, because
      // the manual's synopsis shows that one.
      for (const CliOption& option : CliOptionTable())
        if (option.bPublic && (option.nForms & pForm->nForm) != 0)
          taken.insert(option.pszShortName != nullptr ? option.pszShortName : option.pszName);
      EXPECT_EQ(shown, taken) << strBlock;
    }
    // As many distinct forms must have been found as the table holds. A misspelt command line in
    // the page leaves its block unrecognised and shows up here.
    EXPECT_EQ(formsFound.size(), CliFormTable().size());
  }
}

// A name one or two edits off a public option's (or a command's) gets the
// nearest one, the first in the table where two are as near; a hidden
// option is never offered; in both languages.
TEST(CliParser, AMisspeltNameGetsTheNearestOne) {
  struct Case {
    std::vector<std::string> vecArgs;
    const char* pszJapanese;
    const char* pszEnglish;
  };
  // Each row carries both messages for the same words. The limit is two edits: "--canery" is one
  // replacement away from "--canary", while "--canaryyyy" needs three removals and gets no offer.
  // For "--max-failure=2" the message names the option without its value.
  const Case cases[] = {
      {{"upgrade", "--routers", "f", "--canery", "2"}, "不明なオプション: --canery (--canary のことですか?)",
       "unknown option: --canery; did you mean --canary?"},
      {{"upgrade", "--routers", "f", "--max-failure=2"}, "不明なオプション: --max-failure (--max-failures のことですか?)",
       "unknown option: --max-failure; did you mean --max-failures?"},
      {{"upgrade", "--routrs", "f"}, "不明なオプション: --routrs (--routers のことですか?)",
       "unknown option: --routrs; did you mean --routers?"},
      // Two letters side by side swapped are one edit.
      {{"upgrade", "10.0.0.1", "--verfiy"}, "不明なオプション: --verfiy (--verify のことですか?)",
       "unknown option: --verfiy; did you mean --verify?"},
      {{"upgrade", "10.0.0.1", "--repotr", "f"}, "不明なオプション: --repotr (--report のことですか?)",
       "unknown option: --repotr; did you mean --report?"},
      // --html and --help are both two edits from --hal: the first in the table.
      {{"report", "a.jsonl", "--hal", "h"}, "不明なオプション: --hal (--html のことですか?)",
       "unknown option: --hal; did you mean --html?"},
      // Three edits off, a hidden option, a short name: nothing offered.
      {{"upgrade", "10.0.0.1", "--canaryyyy"}, "不明なオプション: --canaryyyy", "unknown option: --canaryyyy"},
      {{"upgrade", "10.0.0.1", "--chil"}, "不明なオプション: --chil", "unknown option: --chil"},
      {{"upgrade", "10.0.0.1", "-x"}, "不明なオプション: -x", "unknown option: -x"},
      {{"updrade", "10.0.0.1"}, "不明なコマンド: updrade (upgrade のことですか?)",
       "unknown command: updrade; did you mean upgrade?"},
      {{"chekc", "10.0.0.1"}, "不明なコマンド: chekc (check のことですか?)", "unknown command: chekc; did you mean check?"},
      {{"install", "10.0.0.1"}, "不明なコマンド: install", "unknown command: install"},
  };
  for (const Case& c : cases) {
    CliOptions o;
    // The message is composed during the parse, so the language has to be set before each call and
    // the words are parsed twice.
    SetCliLanguage(UiLanguage::JAPANESE);
    EXPECT_EQ(Parse(c.vecArgs, o), c.pszJapanese);
    SetCliLanguage(UiLanguage::ENGLISH);
    EXPECT_EQ(Parse(c.vecArgs, o), c.pszEnglish);
  }
  // Puts Japanese back for the tests that follow, which compare Japanese messages without setting
  // a language. The checks in the loop are not fatal, so this line is reached even after a
  // mismatch.
  SetCliLanguage(UiLanguage::JAPANESE);
  // The distance behind the suggestions, at its edges: against an empty word it is the other
  // word's length, here 3 insertions.
  EXPECT_EQ(platform::EditDistance("", "abc"), 3u);
  // Would be 2 if a swap were counted as two replacements; the value 1 is what keeps "--verfiy"
  // one edit from "--verify".
  EXPECT_EQ(platform::EditDistance("ab", "ba"), 1u);
  // The three edits are k to s, e to i, and a g added at the end. A distance of 3 is already too
  // far for a suggestion.
  EXPECT_EQ(platform::EditDistance("kitten", "sitting"), 3u);
}


// One variable serves the whole test, and Parse resets it each time. Acceptance is asserted with
// ASSERT because the field checks after it mean nothing for a line that was refused.
TEST(CliParser, OptionsInAnyOrderWithTheirValues) {
  CliOptions o;
  // Mixes both spellings, "--jobs 8" and "--password-file=pw", and puts --routers after an option
  // that depends on it: the rule that --jobs needs --routers cannot be decided until the whole
  // line has been read.
  ASSERT_EQ(Parse({"upgrade", "--jobs", "8", "--routers", "shops.txt", "--separate-admin", "--password-file=pw",
                   "--report", "-"},
                  o),
            "");
  EXPECT_EQ(o.command, Command::Upgrade);
  EXPECT_EQ(o.strRoutersFile, "shops.txt");
  EXPECT_EQ(o.fleet.rules.nJobs, 8);
  EXPECT_TRUE(o.bSeparateAdmin);
  EXPECT_EQ(o.strPasswordFile, "pw");
  // The dash for standard output is stored as it was typed; the parser does not turn it into a
  // path or a flag.
  EXPECT_EQ(o.strReportFile, "-");
  EXPECT_TRUE(o.strAddress.empty());

  ASSERT_EQ(Parse({"upgrade", "--routers=f"}, o), "");
  EXPECT_EQ(o.strRoutersFile, "f");
  // The parse before this one set 8, so the default here also shows that nothing is carried over
  // between two parses.
  EXPECT_EQ(o.fleet.rules.nJobs, DEFAULT_JOBS);  // not given
  EXPECT_FALSE(o.bSeparateAdmin);

  // An option and its value may precede the command: "r.jsonl" is consumed as the value of
  // --report, which leaves "upgrade" as the first free word.
  ASSERT_EQ(Parse({"--report", "r.jsonl", "upgrade", "192.168.0.1", "--separate-admin"}, o), "");
  EXPECT_EQ(o.strAddress, "192.168.0.1");
  EXPECT_TRUE(o.strRoutersFile.empty());
  EXPECT_EQ(o.strReportFile, "r.jsonl");

  ASSERT_EQ(Parse({"check", "--", "10.0.0.1"}, o), "");
  EXPECT_EQ(o.command, Command::Check);
  EXPECT_EQ(o.strAddress, "10.0.0.1");

  // The check logs in with the passwords it is given, and plans a fleet.
  ASSERT_EQ(Parse({"check", "10.0.0.1", "--separate-admin", "--password-file", "pw"}, o), "");
  EXPECT_EQ(o.command, Command::Check);
  EXPECT_TRUE(o.bSeparateAdmin);
  EXPECT_EQ(o.strPasswordFile, "pw");
  ASSERT_EQ(Parse({"check", "10.0.0.1", "--password-fd", "3"}, o), "");
  EXPECT_EQ(o.nPasswordFd, 3);
  ASSERT_EQ(Parse({"check", "10.0.0.1", "--child"}, o), "");
  EXPECT_TRUE(o.bChild);
  ASSERT_EQ(Parse({"check", "--routers", "shops.txt", "--jobs", "16", "--password-stdin", "--report", "-"}, o), "");
  EXPECT_EQ(o.command, Command::Check);
  EXPECT_EQ(o.strRoutersFile, "shops.txt");
  EXPECT_EQ(o.fleet.rules.nJobs, 16);
  EXPECT_TRUE(o.bPasswordStdin);
  EXPECT_TRUE(o.strAddress.empty());

  // report: every word after it is a report to read.
  ASSERT_EQ(Parse({"report", "check.jsonl", "--junit", "j.xml", "--", "--odd-name.jsonl"}, o), "");
  EXPECT_EQ(o.command, Command::Report);
  // The inputs keep the order in which they were typed, and options may stand between them. The
  // second name begins with two dashes and is an input only because "--" comes before it.
  EXPECT_EQ(o.vecReportInputs, (std::vector<std::string>{"check.jsonl", "--odd-name.jsonl"}));
  EXPECT_EQ(o.strJunitFile, "j.xml");
  EXPECT_TRUE(o.strHtmlFile.empty());

  // A hook's program and its arguments, each a word as given, in order
  // (one that looks like an option too).
  ASSERT_EQ(Parse({"upgrade", "--routers", "f", "--on-event", "/usr/local/bin/notify", "--on-event-arg", "--to",
                   "--html", "r.html", "--on-event-arg=ops@example.com"},
                  o),
            "");
  EXPECT_EQ(o.strOnEvent, "/usr/local/bin/notify");
  // "--to" is stored as an argument although it looks like an option, because --on-event-arg takes
  // the next word whatever it is. The --html after it is read as an option again, and the second
  // argument is appended behind the first.
  EXPECT_EQ(o.vecOnEventArgs, (std::vector<std::string>{"--to", "ops@example.com"}));
  EXPECT_EQ(o.strHtmlFile, "r.html");

  // Help wins over errors elsewhere on the line: "bogus" is not an IPv4 address and would be
  // refused without --help.
  ASSERT_EQ(Parse({"upgrade", "bogus", "--help"}, o), "");
  EXPECT_EQ(o.command, Command::Help);
  // Neither version nor help needs a command, although an empty command line is refused for
  // lacking one.
  ASSERT_EQ(Parse({"--version"}, o), "");
  EXPECT_EQ(o.command, Command::Version);
  ASSERT_EQ(Parse({"-V"}, o), "");
  EXPECT_EQ(o.command, Command::Version);
  ASSERT_EQ(Parse({"-h"}, o), "");
  EXPECT_EQ(o.command, Command::Help);
  ASSERT_EQ(Parse({"check", "10.0.0.1", "-q"}, o), "");
  EXPECT_TRUE(o.bQuiet);
  EXPECT_FALSE(o.bVerbose);
  ASSERT_EQ(Parse({"--verbose", "upgrade", "10.0.0.1"}, o), "");
  EXPECT_TRUE(o.bVerbose);
}

// The rollout's new options land in its rules as the plan reads them.
TEST(CliParser, WavesWindowAndRetriesReachTheRules) {
  CliOptions o;
  // "--retry-until" gets a length here and a moment further down. The two readings fill different
  // fields of the rules, and the checks below make sure that only one of them is set.
  ASSERT_EQ(Parse({"upgrade", "--routers", "f", "--waves=1,10%,100%", "--wave-success", "90", "--soak", "1h30m",
                   "--retry-until", "45m"},
                  o),
            "");
  // The flag in each step tells a percentage from a count: "1" gives {1, false}, one router, and
  // "10%" gives {10, true}, a tenth of the list.
  EXPECT_EQ(o.fleet.rules.vecWaves, (std::vector<fleet::WaveStep>{{1, false}, {10, true}, {100, true}}));
  // Given as "90" without the sign: a bare number is accepted as a percentage here.
  EXPECT_EQ(o.fleet.rules.nWaveSuccessPercent, 90);
  // The parts of a duration add up: 1h30m is 60 + 30 = 90 minutes.
  EXPECT_EQ(o.fleet.rules.soak, std::chrono::minutes(90));
  EXPECT_EQ(o.fleet.rules.retryFor, std::chrono::minutes(45));
  EXPECT_FALSE(o.fleet.rules.tRetryUntil);
  // An ISO time for --retry-until is a moment, not a length.
  ASSERT_EQ(Parse({"upgrade", "--routers", "f", "--retry-until", "2030-01-02T03:00Z"}, o), "");
  EXPECT_TRUE(o.fleet.rules.tRetryUntil);
  EXPECT_FALSE(o.fleet.rules.retryFor);
  // A time of day for the window's end is the next one after its opening,
  // whatever the clock says now: 20:00 to 00:30 is a window of four and a half hours.
  ASSERT_EQ(Parse({"upgrade", "--routers", "f", "--start-at", "20:00", "--stop-starting-at", "00:30"}, o), "");
  // Fatal on purpose, since the next line dereferences both values.
  ASSERT_TRUE(o.fleet.rules.tStartAt && o.fleet.rules.tStopStarting);
  // Four hours up to midnight and half an hour after it make 270 minutes. If both times were
  // resolved from the present moment, a run between 20:00 and 00:30 would put the closing before
  // the opening.
  EXPECT_EQ(*o.fleet.rules.tStopStarting - *o.fleet.rules.tStartAt, std::chrono::minutes(270));
}

TEST(CliParser, TheFleetsChildArgumentsReadBack) {
  // Builds the command line that the fleet gives to a child and feeds it to the parser, so that
  // the writing side and the reading side cannot drift apart unnoticed. Both values of the flag
  // are tried because one of them adds a word and the other must not.
  for (bool bSeparateAdmin : {false, true}) {
    std::vector<std::string> vecArgs = ChildArguments("/usr/bin/zb-firmcast-cli", "10.0.0.7", bSeparateAdmin);
    // The first element is the program's path, as in argv[0]. Parse expects the words after it,
    // and with the path left in, it would be read as the command.
    vecArgs.erase(vecArgs.begin());
    CliOptions o;
    ASSERT_EQ(Parse(vecArgs, o), "");
    EXPECT_EQ(o.command, Command::Upgrade);
    EXPECT_EQ(o.strAddress, "10.0.0.7");
    EXPECT_TRUE(o.bChild);
    EXPECT_EQ(o.bSeparateAdmin, bSeparateAdmin);
    EXPECT_FALSE(o.bCleanupOnly);
  }
  // The clean-up alone of a router whose run died.
  std::vector<std::string> vecArgs = ChildArguments("/usr/bin/zb-firmcast-cli", "10.0.0.7", true, 30, {}, true);
  vecArgs.erase(vecArgs.begin());
  CliOptions o;
  ASSERT_EQ(Parse(vecArgs, o), "");
  EXPECT_TRUE(o.bChild);
  EXPECT_TRUE(o.bCleanupOnly);
  EXPECT_TRUE(o.bSeparateAdmin);
  // The 30 passed to ChildArguments arrives as the run's time limit, so a clean-up is bounded like
  // any other run.
  EXPECT_EQ(o.fleet.run.nTimeoutSeconds, 30);
  // Only a fleet's child does it.
  for (const std::vector<std::string>& vecWords :
       {std::vector<std::string>{"upgrade", "10.0.0.1", "--cleanup-only"},
        std::vector<std::string>{"check", "10.0.0.1", "--cleanup-only"},
        std::vector<std::string>{"upgrade", "--routers", "f", "--cleanup-only"}}) {
    // One message covers all three cases: an upgrade without --child, a check, and a fleet.
    CliOptions refused;
    EXPECT_EQ(Parse(vecWords, refused), "--cleanup-only は upgrade --child と使います") << vecWords.back();
  }
}

TEST(CliParser, TheRevisionOptionsReachEachChildAsGiven) {
  struct Case {
    // The words are appended to a fleet's command line, parsed, turned into a child's arguments
    // and parsed again. The other fields are what both parses must yield.
    std::vector<std::string> vecArgs;  // after "upgrade --routers f"
    bool bForce, bAllowDowngrade;
    // Zero stands for no verification. The parser refuses 0 as a value of --verify, so the two
    // cannot be confused.
    int nVerifySeconds;
    bool bRestore;
    // The default lets the rows that do not give --connect-timeout leave this out. It is the
    // timeout in effect, not the stored value, which may be 0.
    int nConnectTimeout = DEFAULT_CONNECT_TIMEOUT_SECONDS;
  };
  const Case cases[] = {
      {{}, false, false, 0, false},
      {{"--force"}, true, false, 0, false},
      {{"--allow-downgrade", "--force"}, true, true, 0, false},
      {{"--verify"}, false, false, DEFAULT_VERIFY_SECONDS, false},
      {{"--verify", "45", "--restore-tftp-host"}, false, false, 45, true},
      {{"--restore-tftp-host", "--verify=7"}, false, false, 7, true},
      {{"--connect-timeout", "3600", "--verify"}, false, false, DEFAULT_VERIFY_SECONDS, false, 3600},
  };
  for (const Case& c : cases) {
    std::vector<std::string> vecParent = {"upgrade", "--routers", "f"};
    vecParent.insert(vecParent.end(), c.vecArgs.begin(), c.vecArgs.end());
    CliOptions parent;
    ASSERT_EQ(Parse(vecParent, parent), "");
    // The parent is checked before its values are passed on, so a mismatch here points at the
    // first parse, and one further down at the building or the reading of the child's arguments.
    EXPECT_EQ(parent.fleet.run.bForce, c.bForce);
    EXPECT_EQ(parent.fleet.run.bAllowDowngrade, c.bAllowDowngrade);
    EXPECT_EQ(parent.fleet.run.nVerifySeconds, c.nVerifySeconds);
    EXPECT_EQ(parent.fleet.run.bRestoreTftpHost, c.bRestore);
    // Made from the parent's parsed values and not from its words, so "--verify=7" and "--verify
    // 7" lead to the same child.
    std::vector<std::string> vecRunOptions =
        RevisionChildOptions(parent.fleet.run.bForce, parent.fleet.run.bAllowDowngrade,
                             parent.fleet.run.nVerifySeconds, parent.fleet.run.bRestoreTftpHost);
    // Zero means that the option was not given, as accepted values start at 1. The child is then
    // told nothing and has to arrive at the default by itself, which the last check of the loop
    // confirms.
    if (parent.fleet.run.nConnectTimeoutSeconds > 0)
      for (std::string& strOption : fleet::ConnectChildOptions(parent.fleet.run.nConnectTimeoutSeconds))
        vecRunOptions.push_back(strOption);
    std::vector<std::string> vecArgs = ChildArguments("/usr/bin/zb-firmcast-cli", "10.0.0.7", false, 0, vecRunOptions);
    vecArgs.erase(vecArgs.begin());
    CliOptions child;
    ASSERT_EQ(Parse(vecArgs, child), "");
    EXPECT_TRUE(child.bChild);
    EXPECT_EQ(child.strAddress, "10.0.0.7");
    EXPECT_EQ(child.fleet.run.bForce, c.bForce);
    EXPECT_EQ(child.fleet.run.bAllowDowngrade, c.bAllowDowngrade);
    EXPECT_EQ(child.fleet.run.nVerifySeconds, c.nVerifySeconds);
    EXPECT_EQ(child.fleet.run.bRestoreTftpHost, c.bRestore);
    // Asks for the timeout in effect. With no option given it must be the default in the child as
    // well; in the last row the 3600 has to come through both parses.
    EXPECT_EQ(fleet::ConnectTimeoutOf(child.fleet.run), c.nConnectTimeout);
  }
  // --verify takes the next word only when it is a number: an address after
  // it stays the address.
  CliOptions o;
  ASSERT_EQ(Parse({"upgrade", "--verify", "10.0.0.1"}, o), "");
  EXPECT_EQ(o.fleet.run.nVerifySeconds, DEFAULT_VERIFY_SECONDS);
  EXPECT_EQ(o.strAddress, "10.0.0.1");
  ASSERT_EQ(Parse({"upgrade", "10.0.0.1", "--verify", "120"}, o), "");
  EXPECT_EQ(o.fleet.run.nVerifySeconds, 120);
}

TEST(CliParser, PasswordsFromStandardInputOrAnOpenDescriptor) {
  CliOptions o;
  ASSERT_EQ(Parse({"upgrade", "10.0.0.1", "--password-stdin", "--separate-admin"}, o), "");
  EXPECT_TRUE(o.bPasswordStdin);
  // "Not given" has to be -1, because 0 is a usable descriptor, standard input, as --password-fd=0
  // below shows.
  EXPECT_EQ(o.nPasswordFd, -1);
  EXPECT_TRUE(o.strPasswordFile.empty());
  ASSERT_EQ(Parse({"upgrade", "--routers", "f", "--password-fd", "7"}, o), "");
  EXPECT_FALSE(o.bPasswordStdin);
  EXPECT_EQ(o.nPasswordFd, 7);
  ASSERT_EQ(Parse({"upgrade", "10.0.0.1", "--password-fd=0"}, o), "");
  EXPECT_EQ(o.nPasswordFd, 0);
  ASSERT_EQ(Parse({"upgrade", "10.0.0.1"}, o), "");
  EXPECT_FALSE(o.bPasswordStdin);
  EXPECT_EQ(o.nPasswordFd, -1);  // not given: the password file or the prompt
}

// "--" ends the options, as the Ansible module writes the command line: a
// word after it is the address even when it looks like an option.
TEST(CliParser, DoubleDashEndsTheOptions) {
  CliOptions o;
  ASSERT_EQ(Parse({"upgrade", "--password-stdin", "--report", "r", "--", "10.0.0.1"}, o), "");
  EXPECT_EQ(o.command, Command::Upgrade);
  EXPECT_EQ(o.strAddress, "10.0.0.1");
  EXPECT_TRUE(o.bPasswordStdin);
  // With "--" in front, the command too is just a free word, and the free words are read in order:
  // first the command, then the address.
  ASSERT_EQ(Parse({"--", "check", "10.0.0.2"}, o), "");
  EXPECT_EQ(o.command, Command::Check);
  EXPECT_EQ(o.strAddress, "10.0.0.2");
  // An option after "--" is a word like any other: never help, never a value.
  for (const char* pszWord : {"--help", "--version", "--routers=f", "-h", "--password-file"}) {
    EXPECT_EQ(Parse({"upgrade", "--password-stdin", "--", pszWord}, o),
              std::string("ルータのアドレスが IPv4 の形式ではありません: ") + pszWord)
        << pszWord;
    // The refusal alone would not show that the word was left unread as an option, so the fields
    // are checked too: the command must not have turned into help or version, and --routers=f must
    // not have set a list.
    EXPECT_NE(o.command, Command::Help);
    EXPECT_NE(o.command, Command::Version);
    EXPECT_TRUE(o.strRoutersFile.empty());
  }
  // The address is already taken, so the next free word is one too many. The message names
  // "--report" and not "r", as the first surplus word is the one reported.
  EXPECT_EQ(Parse({"upgrade", "--", "10.0.0.1", "--report", "r"}, o), "余分な引数: --report");
  EXPECT_EQ(Parse({"upgrade", "--"}, o), "upgrade にはルータのアドレスが必要です");
}

TEST(CliParser, PasswordsAreNeverTakenFromTheCommandLine) {
  // The refused names come from a list of their own. Each is tried with the value in the next word
  // and with it joined by '=', because the two reach the parser as different words.
  for (const char* pszName : RefusedPasswordOptions()) {
    for (const std::string& strWord : {std::string(pszName), std::string(pszName) + "=secret"}) {
      CliOptions o;
      // The whole message is compared and it is a fixed text, so a password typed on the command
      // line is not repeated in the output.
      EXPECT_EQ(Parse({"upgrade", "10.0.0.1", strWord, "secret"}, o),
                REFUSED)
          << strWord;
    }
    // Had one of these names an entry in the table, it would be an option like the others and
    // could turn up in the help and among the suggestions. EXPECT_STRNE compares the characters,
    // not the pointers.
    for (const CliOption& option : CliOptionTable()) EXPECT_STRNE(option.pszName, pszName);
  }
}

TEST(CliParser, EachLimitHasOneMessage) {
  // Texts that several rows share are kept once, so the rows show that different mistakes meet the
  // same answer. A number too large for an integer, such as 99999999999999999999, gets this
  // message as well and no separate one for overflow.
  const std::string strJobs = "--jobs には 1 から 256 までの数を指定してください";
  const std::string strOneSource =
      "パスワードの読み先 (--password-file, --password-stdin, --password-fd) は 1 つだけ指定してください";
  const std::string strFd = "--password-fd には開いているファイル記述子の番号 (0 以上) を指定してください";
  struct Case {
    std::vector<std::string> vecArgs;
    std::string strSays;  // the whole message; "" = accepted
  };
  // Limits are tried at the last accepted value and just past it, such as 256 and 257 for --jobs.
  // "reboot" is two replacements from "report" and gets a suggestion; "reset" is three edits away
  // and gets none. An unexpected word is cut after 64 characters, so 200 z's are shown as 64 and
  // "...". The literal "\x07" "bell" is split because the letters b and e are hexadecimal digits
  // and would otherwise join the escape.
  const std::vector<Case> cases = {
      // --jobs: a whole number from 1 to 256, the same message for every other.
      {{"upgrade", "--routers", "f", "--jobs", "1"}, ""},
      {{"upgrade", "--routers", "f", "--jobs=256"}, ""},
      {{"upgrade", "--routers", "f", "--jobs", "0"}, strJobs},
      {{"upgrade", "--routers", "f", "--jobs", "257"}, strJobs},
      {{"upgrade", "--routers", "f", "--jobs", "100000"}, strJobs},
      {{"upgrade", "--routers", "f", "--jobs", "100001"}, strJobs},
      {{"upgrade", "--routers", "f", "--jobs", "99999999999999999999"}, strJobs},
      {{"upgrade", "--routers", "f", "--jobs", "-3"}, strJobs},
      {{"upgrade", "--routers", "f", "--jobs", "4x"}, strJobs},
      {{"upgrade", "--routers", "f", "--jobs", "four"}, strJobs},
      {{"upgrade", "--routers", "f", "--jobs=2.5"}, strJobs},
      // Values.
      {{"upgrade", "--routers"}, "--routers には値が必要です"},
      {{"upgrade", "--routers="}, "--routers の値が空です"},
      {{"upgrade", "10.0.0.1", "--report", ""}, "--report の値が空です"},
      {{"upgrade", "--routers", "f", "--separate-admin=1"}, "--separate-admin は値を取りません"},
      {{"--help=me"}, "--help は値を取りません"},
      // Words that are no options.
      {{"upgrade", "--routers", "f", "--bogus"}, "不明なオプション: --bogus"},
      {{"upgrade", "10.0.0.1", "-x"}, "不明なオプション: -x"},
      {{"upgrade", "--routers", "f", "--password", "x"},
       REFUSED},
      {{"upgrade", "10.0.0.1", "--login-password=x"},
       REFUSED},
      {{"upgrade", "10.0.0.1", "--admin-password", "x"},
       REFUSED},
      // What goes together.
      {{}, "コマンドがありません (check, upgrade または report)"},
      {{"reboot", "10.0.0.1"}, "不明なコマンド: reboot (report のことですか?)"},
      {{"reset", "10.0.0.1"}, "不明なコマンド: reset"},
      {{"upgrade", "--routers", "f", "192.168.0.1"}, "--routers とルータのアドレスは同時に使えません"},
      {{"upgrade", "--routers", "f", "--child"}, "--child は 1 台のルータの実行で使います (--routers とは使えません)"},
      {{"upgrade", "10.0.0.1", "--jobs", "3"}, "--jobs は --routers と使います"},
      {{"check", "--routers", "f", "10.0.0.1"}, "--routers とルータのアドレスは同時に使えません"},
      {{"check", "--routers", "f", "--child"}, "--child は 1 台のルータの実行で使います (--routers とは使えません)"},
      {{"check", "--routers", "f", "-v"}, "-v は 1 台のルータの実行で使います (--routers とは使えません)"},
      {{"check", "10.0.0.1", "--jobs", "3"}, "--jobs は --routers と使います"},
      {{"upgrade"}, "upgrade にはルータのアドレスが必要です"},
      {{"upgrade", "10.0.0.1", "10.0.0.2"}, "余分な引数: 10.0.0.2"},
      {{"upgrade", "router.local"}, "ルータのアドレスが IPv4 の形式ではありません: router.local"},
      {{"check", "10.0.0.1", "--child", "--password-file", "pw"}, "--child と --password-file は同時に使えません"},
      {{"check", "10.0.0.1", "--password-stdin", "--password-file", "pw"}, strOneSource},
      // The revision options: --restore-tftp-host with --verify; the check
      // plans with --force and --allow-downgrade but verifies nothing.
      {{"upgrade", "10.0.0.1", "--restore-tftp-host"}, "--restore-tftp-host は --verify と使います"},
      {{"upgrade", "--routers", "f", "--restore-tftp-host"}, "--restore-tftp-host は --verify と使います"},
      {{"upgrade", "10.0.0.1", "--verify", "--restore-tftp-host"}, ""},
      {{"upgrade", "10.0.0.1", "--verify=0"}, "--verify には 1 から 86400 までの秒数を指定してください"},
      {{"upgrade", "10.0.0.1", "--verify", "86401"}, "--verify には 1 から 86400 までの秒数を指定してください"},
      {{"upgrade", "10.0.0.1", "--verify=10s"}, "--verify には 1 から 86400 までの秒数を指定してください"},
      {{"upgrade", "10.0.0.1", "--verify="}, "--verify の値が空です"},
      {{"upgrade", "10.0.0.1", "--force=yes"}, "--force は値を取りません"},
      // --connect-timeout: with check and upgrade, one router or a fleet.
      {{"check", "10.0.0.1", "--connect-timeout", "1"}, ""},
      {{"check", "--routers", "f", "--connect-timeout=3600"}, ""},
      {{"upgrade", "10.0.0.1", "--connect-timeout", "30"}, ""},
      {{"upgrade", "--routers", "f", "--connect-timeout", "2"}, ""},
      {{"upgrade", "10.0.0.1", "--connect-timeout", "0"}, "--connect-timeout には 1 から 3600 までの秒数を指定してください"},
      {{"check", "10.0.0.1", "--connect-timeout", "3601"}, "--connect-timeout には 1 から 3600 までの秒数を指定してください"},
      {{"check", "10.0.0.1", "--connect-timeout=2.5"}, "--connect-timeout には 1 から 3600 までの秒数を指定してください"},
      {{"check", "10.0.0.1", "--connect-timeout"}, "--connect-timeout には値が必要です"},
      {{"check", "10.0.0.1", "--force"}, ""},
      {{"check", "--routers", "f", "--allow-downgrade"}, ""},
      {{"check", "10.0.0.1", "--verify"}, "--verify は upgrade のオプションです"},
      {{"check", "10.0.0.1", "--timeout", "60"}, "--timeout は upgrade のオプションです"},
      {{"check", "--routers", "f", "--verify", "30"}, "--verify は upgrade のオプションです"},
      {{"check", "--routers", "f", "--resume", "r"}, "--resume は upgrade --routers のオプションです"},
      {{"check", "--routers", "f", "--canary", "2"}, "--canary は upgrade --routers のオプションです"},
      {{"check", "--routers", "f", "--max-failures", "10%"}, "--max-failures は upgrade --routers のオプションです"},
      {{"check", "--routers", "f", "--retry", "2", "--per-site", "1"}, ""},
      // Short names stand alone; -q and -v exclude each other; -v is for one router.
      {{"check", "10.0.0.1", "-q"}, ""},
      {{"upgrade", "10.0.0.1", "-v"}, ""},
      {{"upgrade", "--routers", "f", "-q"}, ""},
      {{"upgrade", "10.0.0.1", "-qv"}, "不明なオプション: -qv"},
      {{"upgrade", "10.0.0.1", "-q", "-v"}, "-q と -v は同時に使えません"},
      {{"upgrade", "10.0.0.1", "--quiet", "--verbose"}, "-q と -v は同時に使えません"},
      {{"upgrade", "--routers", "f", "-v"}, "-v は 1 台のルータの実行で使います (--routers とは使えません)"},
      // A word from outside is shown cut short and escaped.
      {{"upgrade", "10.0.0.1\x1b[2J"}, "ルータのアドレスが IPv4 の形式ではありません: 10.0.0.1\\x1B[2J"},
      {{"upgrade", "10.0.0.1", std::string(200, 'z')}, "余分な引数: " + std::string(64, 'z') + "..."},
      {{"upgrade", "10.0.0.1", "--\x07" "bell"}, "不明なオプション: --\\x07bell"},
      {{"upgrade", "10.0.0.1", "--child", "--password-file", "pw"}, "--child と --password-file は同時に使えません"},
      // The passwords come from one place.
      {{"upgrade", "10.0.0.1", "--password-stdin", "--password-file", "pw"}, strOneSource},
      {{"upgrade", "10.0.0.1", "--password-stdin", "--password-fd", "3"}, strOneSource},
      {{"upgrade", "--routers", "f", "--password-fd", "3", "--password-file", "pw"}, strOneSource},
      {{"check", "10.0.0.1", "--child", "--password-stdin"}, "--child と --password-stdin は同時に使えません"},
      {{"upgrade", "10.0.0.1", "--child", "--password-stdin"}, "--child と --password-stdin は同時に使えません"},
      {{"upgrade", "10.0.0.1", "--child", "--password-fd", "3"}, "--child と --password-fd は同時に使えません"},
      {{"upgrade", "10.0.0.1", "--password-stdin=yes"}, "--password-stdin は値を取りません"},
      {{"upgrade", "10.0.0.1", "--password-fd"}, "--password-fd には値が必要です"},
      {{"upgrade", "10.0.0.1", "--password-fd", "-1"}, strFd},
      {{"upgrade", "10.0.0.1", "--password-fd", "3x"}, strFd},
      {{"upgrade", "10.0.0.1", "--password-fd", "stdin"}, strFd},
      {{"upgrade", "10.0.0.1", "--password-fd", "99999999999"}, strFd},
      // The rollout: with --routers only, each value within its limits.
      {{"upgrade", "--routers", "f", "--resume", "old.jsonl", "--retry", "2", "--retry-delay", "0", "--canary", "2",
        "--max-failures", "20%", "--stop-starting-at", "03:00", "--per-site", "1"},
       ""},
      {{"upgrade", "--routers", "f", "--max-failures", "3", "--stop-starting-at", "2026-12-16T03:00+09:00"}, ""},
      {{"upgrade", "10.0.0.1", "--resume", "old.jsonl"}, "--resume は --routers と使います"},
      {{"upgrade", "10.0.0.1", "--canary", "1"}, "--canary は --routers と使います"},
      {{"check", "10.0.0.1", "--per-site", "1"}, "--per-site は --routers と使います"},
      {{"upgrade", "10.0.0.1", "--stop-starting-at", "03:00"}, "--stop-starting-at は --routers と使います"},
      {{"upgrade", "--routers", "f", "--retry-delay", "5"}, "--retry-delay は --retry か --retry-until と使います"},
      {{"upgrade", "--routers", "f", "--resume", "-"}, "--resume にはレポートのファイルを指定してください (- は使えません)"},
      {{"upgrade", "--routers", "f", "--retry", "0"}, "--retry には 1 から 100 までの数を指定してください"},
      {{"upgrade", "--routers", "f", "--retry", "101"}, "--retry には 1 から 100 までの数を指定してください"},
      {{"upgrade", "--routers", "f", "--retry", "1", "--retry-delay", "-1"},
       "--retry-delay には 0 から 86400 までの数を指定してください"},
      {{"upgrade", "--routers", "f", "--canary", "0"}, "--canary には 1 から 1000000 までの数を指定してください"},
      {{"upgrade", "--routers", "f", "--per-site", "257"}, "--per-site には 1 から 256 までの数を指定してください"},
      {{"upgrade", "--routers", "f", "--max-failures", "0"},
       "--max-failures には台数 (1 から 1000000) か割合 (1% から 100%) を指定してください"},
      {{"upgrade", "--routers", "f", "--max-failures", "101%"},
       "--max-failures には台数 (1 から 1000000) か割合 (1% から 100%) を指定してください"},
      {{"upgrade", "--routers", "f", "--max-failures", "%"},
       "--max-failures には台数 (1 から 1000000) か割合 (1% から 100%) を指定してください"},
      {{"upgrade", "--routers", "f", "--max-failures", "2.5%"},
       "--max-failures には台数 (1 から 1000000) か割合 (1% から 100%) を指定してください"},
      {{"upgrade", "--routers", "f", "--stop-starting-at", "3pm"},
       "--stop-starting-at には HH:MM か ISO 8601 の日時 (2026-12-16T03:00 など) を指定してください: 3pm"},
      {{"upgrade", "--routers", "f", "--stop-starting-at", "25:00"},
       "--stop-starting-at には HH:MM か ISO 8601 の日時 (2026-12-16T03:00 など) を指定してください: 25:00"},
      // Waves, their gate and soak, the window's opening, retries until a time.
      {{"upgrade", "--routers", "f", "--waves", "1,5%,25%,100%", "--wave-success", "80%", "--soak", "15m",
        "--start-at", "02:00", "--stop-starting-at", "05:30", "--retry-until", "2h", "--retry-delay", "0"},
       ""},
      {{"upgrade", "--routers", "f", "--canary", "2", "--soak", "90"}, ""},
      {{"check", "--routers", "f", "--start-at", "03:00", "--retry-until", "04:00"}, ""},
      {{"upgrade", "--routers", "f", "--waves", "2", "--canary", "2"},
       "--waves と --canary は同時に使えません (--canary N は --waves N,100% と同じです)"},
      {{"upgrade", "--routers", "f", "--soak", "1m"}, "--soak は --waves か --canary と使います"},
      {{"upgrade", "--routers", "f", "--wave-success", "90%"}, "--wave-success は --waves か --canary と使います"},
      {{"check", "--routers", "f", "--waves", "1,100%"}, "--waves は upgrade --routers のオプションです"},
      {{"upgrade", "10.0.0.1", "--start-at", "03:00"}, "--start-at は --routers と使います"},
      {{"upgrade", "10.0.0.1", "--retry-until", "1h"}, "--retry-until は --routers と使います"},
      {{"upgrade", "--routers", "f", "--waves", "5,3"},
       "--waves には台数か割合 (1% から 100%) をコンマで区切り、同じ種類では前より大きく並べてください "
       "(1,5%,25%,100% など): 5,3"},
      {{"upgrade", "--routers", "f", "--waves", "1,200%"},
       "--waves には台数か割合 (1% から 100%) をコンマで区切り、同じ種類では前より大きく並べてください "
       "(1,5%,25%,100% など): 1,200%"},
      {{"upgrade", "--routers", "f", "--waves", "1,100%", "--wave-success", "0%"},
       "--wave-success には割合 (1% から 100%) を指定してください"},
      {{"upgrade", "--routers", "f", "--waves", "1,100%", "--soak", "0"},
       "--soak には 7 日までの時間 (90s, 15m, 1h, 1h30m または秒数) を指定してください: 0"},
      {{"upgrade", "--routers", "f", "--waves", "1,100%", "--soak", "8d"},
       "--soak には 7 日までの時間 (90s, 15m, 1h, 1h30m または秒数) を指定してください: 8d"},
      {{"upgrade", "--routers", "f", "--retry-until", "soon"},
       "--retry-until には時刻 (HH:MM か ISO 8601) か時間 (90s, 15m, 1h) を指定してください: soon"},
      {{"upgrade", "--routers", "f", "--start-at", "3am"},
       "--start-at には HH:MM か ISO 8601 の日時 (2026-12-16T03:00 など) を指定してください: 3am"},
      {{"upgrade", "--routers", "f", "--start-at", "2030-01-02T03:00", "--stop-starting-at", "2030-01-02T02:00"},
       "--stop-starting-at の時刻 2030-01-02T02:00 が --start-at の時刻 2030-01-02T03:00 より後ではありません "
       "(開始できる時間がありません)"},
      // report: the reports to read, at least one output, nothing of a run.
      {{"report", "a.jsonl", "b.jsonl", "--html", "r.html", "--inventory=i.CSV", "--junit", "j.xml", "--metrics", "m.prom"}, ""},
      {{"report", "a.jsonl", "--inventory", "i.json"}, ""},
      {{"report", "--html", "r.html"}, "report には読むレポートのファイルが必要です"},
      {{"report", "a.jsonl"}, "report には --html, --inventory, --junit, --metrics の少なくとも 1 つが必要です"},
      {{"report", "a.jsonl", "--inventory", "i.txt"},
       "--inventory には名前が .csv か .json で終わるファイルを指定してください: i.txt"},
      {{"report", "a.jsonl", "--inventory", ".csv"},
       "--inventory には名前が .csv か .json で終わるファイルを指定してください: .csv"},
      {{"report", "a.jsonl", "--html", "r.html", "--routers", "f"}, "--routers は report のオプションではありません"},
      {{"report", "a.jsonl", "--html", "r.html", "-q"}, "-q は report のオプションではありません"},
      {{"report", "a.jsonl", "--html", "r.html", "--password-file", "pw"},
       "--password-file は report のオプションではありません"},
      // The outputs, kept as a fleet goes; its hooks.
      {{"upgrade", "--routers", "f", "--html", "r.html", "--on-event", "hook", "--on-event-arg", "--to=ops"}, ""},
      {{"check", "--routers", "f", "--junit", "j.xml", "--metrics", "m.prom", "--inventory", "i.json"}, ""},
      {{"check", "10.0.0.1", "--metrics", "m.prom"}, "--metrics は report か --routers と使います"},
      {{"upgrade", "10.0.0.1", "--on-event", "hook"}, "--on-event は --routers と使います"},
      {{"upgrade", "--routers", "f", "--on-event-arg", "x"}, "--on-event-arg は --on-event と使います"},
      {{"report", "a.jsonl", "--html", "r.html", "--on-event", "hook"}, "--on-event は report のオプションではありません"},
  };
  for (const Case& c : cases) {
    std::string strLine;
    // The rows have no names, so the words are joined and printed with a failure to show which one
    // it was.
    for (const std::string& s : c.vecArgs) strLine += s + " ";
    CliOptions o;
    // Compares the complete message and not a part of it. A second complaint added to the same
    // line, or a different rule answering first, would therefore show.
    EXPECT_EQ(Parse(c.vecArgs, o), c.strSays) << strLine;
  }
}

}  // namespace

namespace {

// The entries of a manual page's exit-status section: ".TP", ".B <status>",
// then its text up to the next entry or section.
std::map<std::string, std::string> ManualExitStatuses(const std::string& strManual, const std::string& strSection) {
  // Reads the section line by line with a small state: ".TP" announces that the next line is a
  // status, and the lines after that are collected as its text until another ".TP" comes.
  std::map<std::string, std::string> mapEntries;
  // The newline is part of the search, so a longer heading that merely begins with the same words
  // is not taken for this section.
  const std::size_t nStart = strManual.find(strSection + "\n");
  // A missing section gives an empty map. The caller's comparison of the statuses then fails, so
  // there is no need for an error of its own.
  if (nStart == std::string::npos) return mapEntries;
  std::istringstream in(strManual.substr(nStart + strSection.size() + 1));
  std::string strLine, strStatus;
  bool bNextIsStatus = false;
  // rfind with position 0 tests whether the line begins with ".SH". The section's own heading was
  // skipped above, so the first one met belongs to the next section.
  while (std::getline(in, strLine) && strLine.rfind(".SH", 0) != 0) {
    if (strLine == ".TP") {
      bNextIsStatus = true;
    } else if (bNextIsStatus) {
      // Drops the font macro and keeps the rest of the line, blanks included: ".B 128 + the
      // signal" gives "128 + the signal".
      strStatus = strLine.substr(strLine.find(' ') + 1);
      bNextIsStatus = false;
    } else if (!strStatus.empty()) {
      // Introductory text before the first entry has no status yet and is dropped. Later lines are
      // added with their newline, which keeps the last word of one line apart from the first of
      // the next.
      mapEntries[strStatus] += strLine + "\n";
    }
  }
  return mapEntries;
}

// The entries of --help's exit statuses: "  <status>  <text>" after the
// heading, further lines indented below the text.
std::map<std::string, std::string> HelpExitStatuses(const std::string& strHelp, const std::string& strHeading) {
  // Tells entries by their indentation: exactly two blanks begin a new status, more blanks
  // continue the text of the one before. Reading stops at the first line with less than two.
  std::map<std::string, std::string> mapEntries;
  // The heading begins a line (a command's entry may name exit statuses too).
  std::size_t nStart = strHelp.find("\n" + strHeading);
  if (nStart == std::string::npos) return mapEntries;
  // The match began with the newline before the heading, so one character is skipped to start at
  // the heading itself.
  std::istringstream in(strHelp.substr(nStart + 1));
  std::string strLine, strStatus;
  // Takes the heading line away. It is not indented, so the loop below would otherwise stop at
  // once.
  std::getline(in, strLine);
  while (std::getline(in, strLine) && strLine.rfind("  ", 0) == 0) {
    if (strLine[2] != ' ') {
      // The status ends at the first double blank, which allows single blanks inside it. From "  2
      // 使い方の誤り" the status is "2", and the rest of the line stays as the beginning of its text.
      const std::size_t nGap = strLine.find("  ", 2);
      strStatus = strLine.substr(2, nGap - 2);
      strLine = strLine.substr(nGap);
    }
    mapEntries[strStatus] += strLine + "\n";
  }
  return mapEntries;
}

// One rule for a single run and a fleet, upgrade and check.
TEST(ExitStatus, OneRuleMakesItFromTheOutcome) {
  using fleet::ResultClass;
  struct Case {
    const char* pszName;
    std::vector<ResultClass> vecClasses;
    // Zero for a program that was not stopped by a signal.
    int nStopSignal;
    bool bReportFailed;
    int nStatus;
  };
  // The rows show an order of precedence. A stop signal decides over everything else: SIGTERM is
  // 15, so 128 + 15 = 143 even with a lost report line. After that, one router that is not done,
  // or a lost line, makes it EXIT_FAILED. An interrupted router alone does not give 130. With no
  // router there is nothing that failed, so the status is EXIT_OK.
  const Case cases[] = {
      {"every router done", {ResultClass::Done, ResultClass::Done}, 0, false, EXIT_OK},
      {"one refused", {ResultClass::Done, ResultClass::Refused}, 0, false, EXIT_FAILED},
      {"one failed", {ResultClass::Failed}, 0, false, EXIT_FAILED},
      {"one timed out", {ResultClass::Done, ResultClass::TimedOut}, 0, false, EXIT_FAILED},
      {"one interrupted, the program not", {ResultClass::Interrupted, ResultClass::Done}, 0, false, EXIT_FAILED},
      {"all done, a line lost", {ResultClass::Done}, 0, true, EXIT_FAILED},
      {"the program stopped by Ctrl-C", {ResultClass::Done, ResultClass::Interrupted}, SIGINT, false, 130},
      {"stopped by SIGTERM, a line lost too", {ResultClass::Interrupted}, SIGTERM, true, 143},
      {"no router at all", {}, 0, false, EXIT_OK},
  };
  for (const Case& c : cases) {
    // Filled as a run would fill it: one result added per router, then the two facts that concern
    // the program as a whole.
    fleet::FleetOutcome outcome;
    for (ResultClass resultClass : c.vecClasses) outcome.Add(resultClass);
    outcome.nStopSignal = c.nStopSignal;
    outcome.bReportFailed = c.bReportFailed;
    EXPECT_EQ(ExitStatusOf(outcome), c.nStatus) << c.pszName;
  }
}

// The manual page in both languages and --help name each result with the
// status the rule gives it, and the statuses of exit_status.h.
TEST(ExitStatus, TheManualAndHelpAgreeWithTheRuleAndTheResultTable) {
  // One row per text to check. The signal's entry has its own wording in each of them, so the row
  // carries the key under which it is to be found.
  struct Source {
    const char* pszWhat;
    std::map<std::string, std::string> mapEntries;
    std::string strSignalEntry;
  };
  // Both help texts are made first, because UsageText follows the current language. The order also
  // leaves Japanese set for whatever runs next.
  SetCliLanguage(UiLanguage::ENGLISH);
  const std::string strHelpEnglish = UsageText();
  SetCliLanguage(UiLanguage::JAPANESE);
  const std::string strHelpJapanese = UsageText();
  const Source sources[] = {
      {"manual", ManualExitStatuses(PrintedDashes(ReadManual(FIRMCAST_CLI_MANUAL)), ".SH EXIT STATUS"),
       "128 + the signal"},
      {"manual (ja)", ManualExitStatuses(PrintedDashes(ReadManual(FIRMCAST_CLI_MANUAL_JA)), ".SH 終了ステータス"),
       "128 + シグナル番号"},
      {"--help", HelpExitStatuses(strHelpEnglish, "Exit status"), "128+signal"},
      {"--help (ja)", HelpExitStatuses(strHelpJapanese, "終了ステータス"), "128+シグナル番号"},
  };
  for (const Source& source : sources) {
    SCOPED_TRACE(source.pszWhat);
    std::set<std::string> setStatuses;
    for (const auto& [strStatus, strText] : source.mapEntries) setStatuses.insert(strStatus);
    // The keys must be exactly these four. A status the program no longer uses would fail here,
    // just as one that the text does not explain.
    EXPECT_EQ(setStatuses, (std::set<std::string>{std::to_string(EXIT_OK), std::to_string(EXIT_FAILED),
                                                  std::to_string(EXIT_USAGE), source.strSignalEntry}));
    for (const fleet::ResultInfo& info : fleet::ResultTable()) {
      // Takes the result as the outcome of a single run with no signal and asks the rule for its
      // status. The expected place of each name is thus computed and not listed a second time
      // here.
      const int nStatus = ExitStatusOf(fleet::SingleRunOutcome(info.resultClass, 0));
      const auto it = source.mapEntries.find(std::to_string(nStatus));
      // Must be fatal, because the next check reads through the iterator.
      ASSERT_NE(it, source.mapEntries.end()) << nStatus;
      // The name has to stand as a whole word, with no letter or dash on either side. Otherwise
      // "verified" would be found inside "not-verified" and "timeout" inside "verify-timeout", and
      // a result listed under the wrong status could pass.
      EXPECT_TRUE(std::regex_search(it->second, std::regex(std::string("(^|[^-a-z])") + info.pszName + "($|[^-a-z])")))
          << info.pszName << " is not named under " << nStatus << ":\n" << it->second;
    }
    const auto itSignal = source.mapEntries.find(source.strSignalEntry);
    ASSERT_NE(itSignal, source.mapEntries.end());
    // The entry has to give Ctrl-C as its worked example: SIGINT is 2, so the text must contain
    // 130.
    EXPECT_NE(itSignal->second.find(std::to_string(ExitForSignal(SIGINT))), std::string::npos) << itSignal->second;
    // Ties the named constant to the general formula, so the two cannot give different answers for
    // Ctrl-C.
    EXPECT_EQ(ExitForSignal(SIGINT), EXIT_INTERRUPTED);
  }
}

}  // namespace
