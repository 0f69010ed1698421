// The command line's one option table and its one parser: the table against
// the manual page and --help, and the parser over a table of arguments,
// each limit with its one message.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/fleet_protocol.h"

using namespace cli;

namespace {

std::string ReadManual() {
  std::ifstream file(FIRMCAST_CLI_MANUAL);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The manual's source with roff's "\-" as the "-" it prints.
std::string PrintedDashes(std::string strText) {
  for (std::size_t i; (i = strText.find("\\-")) != std::string::npos;) strText.replace(i, 2, "-");
  return strText;
}

std::set<std::string> PublicOptionNames() {
  std::set<std::string> names;
  for (const CliOption& option : CliOptionTable())
    if (option.bPublic) names.insert(option.pszName);
  return names;
}

TEST(CliOptionTable, TheManualPageListsTheSameOptions) {
  const std::string strManual = PrintedDashes(ReadManual());
  ASSERT_NE(strManual.find(".SH OPTIONS"), std::string::npos) << FIRMCAST_CLI_MANUAL;
  // Every "--name" the manual mentions, and nothing else, is a public option.
  std::set<std::string> mentioned;
  const std::regex option("--[a-z][a-z-]*");
  for (auto it = std::sregex_iterator(strManual.begin(), strManual.end(), option); it != std::sregex_iterator(); ++it)
    mentioned.insert(it->str());
  EXPECT_EQ(mentioned, PublicOptionNames());
  // Each public option has an entry of its own (".TP" and its heading) that
  // names its value as the table does, and the synopsis shows it.
  const std::string strSynopsis =
      strManual.substr(strManual.find(".SH SYNOPSIS"), strManual.find(".SH DESCRIPTION") - strManual.find(".SH SYNOPSIS"));
  for (const CliOption& option : CliOptionTable()) {
    if (!option.bPublic) continue;
    std::istringstream lines(strManual);
    std::string strLine, strHeading, strPrevious;
    while (std::getline(lines, strLine)) {
      if (strPrevious == ".TP" && std::regex_search(strLine, std::regex(std::string(option.pszName) + "($|[^a-z-])")))
        strHeading = strLine;
      strPrevious = strLine;
    }
    EXPECT_FALSE(strHeading.empty()) << option.pszName << " has no entry of its own";
    if (option.pszValueName != nullptr) {
      EXPECT_NE(strHeading.find(option.pszValueName), std::string::npos) << strHeading;
    }
    EXPECT_NE(strSynopsis.find(option.pszName), std::string::npos) << option.pszName;
  }
  // The limits of --jobs are the parser's.
  EXPECT_NE(strManual.find(std::to_string(MIN_JOBS) + " to " + std::to_string(MAX_JOBS) + " (default " +
                           std::to_string(DEFAULT_JOBS) + ")"),
            std::string::npos);
}

TEST(CliOptionTable, HelpListsEveryPublicOptionAndIsTheSameText) {
  const std::string strHelp = UsageText();
  for (const CliOption& option : CliOptionTable()) {
    std::string strLabel = option.pszName;
    if (option.pszValueName != nullptr) strLabel += std::string(" ") + option.pszValueName;
    EXPECT_EQ(strHelp.find(strLabel) != std::string::npos, option.bPublic) << strLabel;
  }
  EXPECT_EQ(strHelp,
      "使い方:\n"
      "  zb-firmcast-cli check ADDRESS [--report FILE]\n"
      "  zb-firmcast-cli upgrade ADDRESS [--separate-admin] [--password-file FILE] [--report FILE]\n"
      "  zb-firmcast-cli upgrade --routers FILE [--jobs N] [--separate-admin] [--password-file FILE]\n"
      "                          [--report FILE]\n"
      "  zb-firmcast-cli --help | --version\n"
      "\n"
      "ZBN30e ルータのファームウェアを、本プログラムに内蔵の版に更新します (TELNET コンソールと TFTP)。\n"
      "\n"
      "  check ADDRESS        ルータが応答するかを調べます (コンソールを開いて閉じるだけ)\n"
      "  upgrade ADDRESS      ファームウェアを更新します。ウィンドウ版と同じ手順で、失敗したときは\n"
      "                       ルータの TFTP ホストを none に戻します\n"
      "  --separate-admin     管理者パスワードをログインパスワードと別に使います\n"
      "  --password-file FILE 1 行目にログインパスワード、2 行目に管理者パスワード。\n"
      "                       所有者だけが読めるファイル (chmod 600) でなければ使いません。\n"
      "                       指定しなければ端末でエコーなしに尋ねます\n"
      "  --routers FILE       FILE に並べた複数のルータを更新します (1 行に 1 アドレス、# 以降は注釈。\n"
      "                       行ごとのパスワードを書くときは所有者だけが読めるファイルに)\n"
      "  --jobs N             同時に更新するルータの数 (--routers と使います)\n"
      "  --report FILE        結果を JSON Lines で FILE に追記します (- は標準出力)\n"
      "  --timeout SECONDS    1 台の更新にかける時間の上限 (既定 600 秒)。\n"
      "                       過ぎると Ctrl-C と同じく中断し、失敗とします\n"
      "  --help, --version    この説明 / 版情報\n"
      "\n"
      "パスワードはコマンドラインでは受け付けず、出力やレポートにも現れません。\n"
      "設定ファイル (ウィンドウ版の履歴) は読みも書きもしません。\n"
      "端末では進み具合を 1 行で書き換えて表示し、端末でなければ状態の変化と 10 % ごとに 1 行ずつ出力します。\n"
      "Ctrl-C: 転送前と転送中は中止して TFTP ホストを none に戻します。フラッシュ ROM への書き込み中は\n"
      "待ち合わせだけを止めます (ルータの電源は切らないでください)。2 回目の Ctrl-C ですぐに終了します。\n"
      "\n"
      "終了ステータス: 0 成功, 1 ルータの失敗, 2 使い方の誤り, 128+シグナル番号 中断 (Ctrl-C は 130)\n"
  );
}

// Runs the parser over the words after the program's name.
std::string Parse(const std::vector<std::string>& vecArgs, CliOptions& options) {
  options = CliOptions{};
  return ParseArguments(vecArgs, options);
}

TEST(CliParser, OptionsInAnyOrderWithTheirValues) {
  CliOptions o;
  ASSERT_EQ(Parse({"upgrade", "--jobs", "8", "--routers", "shops.txt", "--separate-admin", "--password-file=pw",
                   "--report", "-"},
                  o),
            "");
  EXPECT_EQ(o.command, Command::Upgrade);
  EXPECT_EQ(o.strRoutersFile, "shops.txt");
  EXPECT_EQ(o.nJobs, 8);
  EXPECT_TRUE(o.bSeparateAdmin);
  EXPECT_EQ(o.strPasswordFile, "pw");
  EXPECT_EQ(o.strReportFile, "-");
  EXPECT_TRUE(o.strAddress.empty());

  ASSERT_EQ(Parse({"upgrade", "--routers=f"}, o), "");
  EXPECT_EQ(o.strRoutersFile, "f");
  EXPECT_EQ(o.nJobs, 0);  // not given: the fleet runs DEFAULT_JOBS
  EXPECT_FALSE(o.bSeparateAdmin);

  ASSERT_EQ(Parse({"--report", "r.jsonl", "upgrade", "192.168.0.1", "--separate-admin"}, o), "");
  EXPECT_EQ(o.strAddress, "192.168.0.1");
  EXPECT_TRUE(o.strRoutersFile.empty());
  EXPECT_EQ(o.strReportFile, "r.jsonl");

  ASSERT_EQ(Parse({"check", "--", "10.0.0.1"}, o), "");
  EXPECT_EQ(o.command, Command::Check);
  EXPECT_EQ(o.strAddress, "10.0.0.1");

  ASSERT_EQ(Parse({"upgrade", "bogus", "--help"}, o), "");
  EXPECT_EQ(o.command, Command::Help);
  ASSERT_EQ(Parse({"--version"}, o), "");
  EXPECT_EQ(o.command, Command::Version);
}

TEST(CliParser, TheFleetsChildArgumentsReadBack) {
  for (bool bSeparateAdmin : {false, true}) {
    std::vector<std::string> vecArgs = ChildArguments("/usr/bin/zb-firmcast-cli", "10.0.0.7", bSeparateAdmin);
    vecArgs.erase(vecArgs.begin());
    CliOptions o;
    ASSERT_EQ(Parse(vecArgs, o), "");
    EXPECT_EQ(o.command, Command::Upgrade);
    EXPECT_EQ(o.strAddress, "10.0.0.7");
    EXPECT_TRUE(o.bChild);
    EXPECT_EQ(o.bSeparateAdmin, bSeparateAdmin);
  }
}

TEST(CliParser, PasswordsAreNeverTakenFromTheCommandLine) {
  for (const char* pszName : RefusedPasswordOptions()) {
    for (const std::string& strWord : {std::string(pszName), std::string(pszName) + "=secret"}) {
      CliOptions o;
      EXPECT_EQ(Parse({"upgrade", "10.0.0.1", strWord, "secret"}, o),
                "パスワードはコマンドラインでは受け付けません (端末での入力か --password-file を使ってください)")
          << strWord;
    }
    for (const CliOption& option : CliOptionTable()) EXPECT_STRNE(option.pszName, pszName);
  }
}

TEST(CliParser, EachLimitHasOneMessage) {
  const std::string strJobs = "--jobs には 1 から 256 までの数を指定してください";
  struct Case {
    std::vector<std::string> vecArgs;
    std::string strSays;  // the whole message; "" = accepted
  };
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
       "パスワードはコマンドラインでは受け付けません (端末での入力か --password-file を使ってください)"},
      {{"upgrade", "10.0.0.1", "--login-password=x"},
       "パスワードはコマンドラインでは受け付けません (端末での入力か --password-file を使ってください)"},
      {{"upgrade", "10.0.0.1", "--admin-password", "x"},
       "パスワードはコマンドラインでは受け付けません (端末での入力か --password-file を使ってください)"},
      // What goes together.
      {{}, "コマンドがありません (check または upgrade)"},
      {{"reboot", "10.0.0.1"}, "不明なコマンド: reboot"},
      {{"upgrade", "--routers", "f", "192.168.0.1"}, "--routers とルータのアドレスは同時に使えません"},
      {{"upgrade", "--routers", "f", "--child"}, "--child と --routers は同時に使えません"},
      {{"upgrade", "10.0.0.1", "--jobs", "3"}, "--jobs は --routers と使います"},
      {{"check", "--routers", "f"}, "check は --routers を取りません"},
      {{"upgrade"}, "upgrade にはルータのアドレスが必要です"},
      {{"upgrade", "10.0.0.1", "10.0.0.2"}, "余分な引数: 10.0.0.2"},
      {{"upgrade", "router.local"}, "ルータのアドレスが IPv4 の形式ではありません: router.local"},
      {{"check", "10.0.0.1", "--separate-admin"}, "check が取るオプションは --report だけです"},
      {{"check", "10.0.0.1", "--password-file", "pw"}, "check が取るオプションは --report だけです"},
      {{"upgrade", "10.0.0.1", "--child", "--password-file", "pw"}, "--child と --password-file は同時に使えません"},
  };
  for (const Case& c : cases) {
    std::string strLine;
    for (const std::string& s : c.vecArgs) strLine += s + " ";
    CliOptions o;
    EXPECT_EQ(Parse(c.vecArgs, o), c.strSays) << strLine;
  }
}

}  // namespace
