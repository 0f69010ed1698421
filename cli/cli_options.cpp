#include "cli/cli_options.h"

#include <arpa/inet.h>

#include <cstdlib>

#include "cli/fleet_protocol.h"

namespace cli {

namespace {

constexpr CliOption OPTIONS[] = {
    {OptionId::SeparateAdmin, "--separate-admin", nullptr, "管理者パスワードをログインパスワードと別に使います", true},
    {OptionId::PasswordFile, "--password-file", "FILE",
     "1 行目にログインパスワード、2 行目に管理者パスワード。\n"
     "所有者だけが読めるファイル (chmod 600) でなければ使いません。\n"
     "指定しなければ端末でエコーなしに尋ねます",
     true},
    {OptionId::Routers, "--routers", "FILE",
     "FILE に並べた複数のルータを更新します (1 行に 1 アドレス、# 以降は注釈。\n"
     "行ごとのパスワードを書くときは所有者だけが読めるファイルに)",
     true},
    {OptionId::Jobs, "--jobs", "N", "同時に更新するルータの数 (--routers と使います)", true},
    {OptionId::Report, "--report", "FILE", "結果を JSON Lines で FILE に追記します (- は標準出力)", true},
    {OptionId::Timeout, "--timeout", "SECONDS",
     "1 台の更新にかける時間の上限 (既定 600 秒)。\n"
     "過ぎると Ctrl-C と同じく中断し、失敗とします",
     true},
    {OptionId::Help, "--help", nullptr, "この説明 / 版情報", true},
    {OptionId::Version, "--version", nullptr, nullptr, true},
    {OptionId::Child, CHILD_OPTION, nullptr, nullptr, false},
};

constexpr const char* REFUSED_PASSWORD_OPTIONS[] = {"--password", "--login-password", "--admin-password"};

// Where a description starts in --help: the labels take the columns before it.
constexpr std::size_t HELP_LABEL_COLUMNS = 20;

const CliOption* FindOption(const std::string& strName) {
  for (const CliOption& option : OPTIONS)
    if (strName == option.pszName) return &option;
  return nullptr;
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

std::string UnknownOptionText(const std::string& strWord) { return "不明なオプション: " + strWord; }

// The value of --jobs: a whole number from MIN_JOBS to MAX_JOBS.
bool ParseJobs(const std::string& strValue, int& nJobs) {
  char* pEnd = nullptr;
  long n = std::strtol(strValue.c_str(), &pEnd, 10);
  if (pEnd == strValue.c_str() || *pEnd != '\0' || n < MIN_JOBS || n > MAX_JOBS) return false;
  nJobs = static_cast<int>(n);
  return true;
}

// Sets what the option stands for; returns "" or why its value is wrong.
std::string Apply(OptionId id, const std::string& strValue, CliOptions& options) {
  switch (id) {
    case OptionId::SeparateAdmin: options.bSeparateAdmin = true; break;
    case OptionId::PasswordFile: options.strPasswordFile = strValue; break;
    case OptionId::Routers: options.strRoutersFile = strValue; break;
    case OptionId::Report: options.strReportFile = strValue; break;
    case OptionId::Help: options.command = Command::Help; break;
    case OptionId::Version: options.command = Command::Version; break;
    case OptionId::Child: options.bChild = true; break;
    case OptionId::Timeout: {
      char* pEnd = nullptr;
      long n = std::strtol(strValue.c_str(), &pEnd, 10);
      if (pEnd == strValue.c_str() || *pEnd != '\0' || n < MIN_TIMEOUT_SECONDS || n > MAX_TIMEOUT_SECONDS)
        return "--timeout には " + std::to_string(MIN_TIMEOUT_SECONDS) + " から " +
               std::to_string(MAX_TIMEOUT_SECONDS) + " までの秒数を指定してください";
      options.nTimeoutSeconds = static_cast<int>(n);
      break;
    }
    case OptionId::Jobs:
      if (!ParseJobs(strValue, options.nJobs))
        return "--jobs には " + std::to_string(MIN_JOBS) + " から " + std::to_string(MAX_JOBS) +
               " までの数を指定してください";
      break;
  }
  return "";
}

// What the words say together, once every option has been read.
std::string CheckCombination(const std::vector<std::string>& vecPositional, CliOptions& options) {
  if (options.command == Command::Help || options.command == Command::Version) return "";
  if (vecPositional.empty()) return "コマンドがありません (check または upgrade)";
  const std::string& strVerb = vecPositional[0];
  if (strVerb == "check") {
    options.command = Command::Check;
  } else if (strVerb == "upgrade") {
    options.command = Command::Upgrade;
  } else {
    return "不明なコマンド: " + strVerb;
  }
  if (options.command == Command::Upgrade && !options.strRoutersFile.empty()) {
    if (vecPositional.size() > 1) return "--routers とルータのアドレスは同時に使えません";
    if (options.bChild) return "--child と --routers は同時に使えません";
    return "";
  }
  if (options.nJobs != 0) return "--jobs は --routers と使います";
  if (options.command == Command::Check && !options.strRoutersFile.empty()) return "check は --routers を取りません";
  if (vecPositional.size() < 2) return strVerb + " にはルータのアドレスが必要です";
  if (vecPositional.size() > 2) return "余分な引数: " + vecPositional[2];
  options.strAddress = vecPositional[1];
  if (!IsIpv4(options.strAddress)) return "ルータのアドレスが IPv4 の形式ではありません: " + options.strAddress;

  if (options.command == Command::Check) {
    if (options.bSeparateAdmin || !options.strPasswordFile.empty() || options.bChild)
      return "check が取るオプションは --report だけです";
  }
  if (options.bChild && !options.strPasswordFile.empty()) return "--child と --password-file は同時に使えません";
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
  return option.pszValueName != nullptr ? std::string(option.pszName) + " " + option.pszValueName : option.pszName;
}

}  // namespace

std::span<const CliOption> CliOptionTable() { return OPTIONS; }

std::span<const char* const> RefusedPasswordOptions() { return REFUSED_PASSWORD_OPTIONS; }

std::string ParseArguments(const std::vector<std::string>& vecArgs, CliOptions& options) {
  std::vector<std::string> vecPositional;
  for (std::size_t i = 0; i < vecArgs.size(); ++i) {
    std::string strWord = vecArgs[i];
    if (strWord == "--") {
      vecPositional.insert(vecPositional.end(), vecArgs.begin() + static_cast<std::ptrdiff_t>(i) + 1, vecArgs.end());
      break;
    }
    if (strWord.rfind("--", 0) != 0) {
      if (!strWord.empty() && strWord[0] == '-' && strWord != "-") return UnknownOptionText(strWord);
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
        return "パスワードはコマンドラインでは受け付けません (端末での入力か --password-file を使ってください)";
      return UnknownOptionText(strWord);
    }
    if (pOption->pszValueName == nullptr) {
      if (bInlineValue) return strWord + " は値を取りません";
    } else {
      if (!bInlineValue) {
        if (i + 1 >= vecArgs.size()) return strWord + " には値が必要です";
        strValue = vecArgs[++i];
      }
      if (strValue.empty()) return strWord + " の値が空です";
    }
    if (std::string strError = Apply(pOption->id, strValue, options); !strError.empty()) return strError;
  }
  return CheckCombination(vecPositional, options);
}

std::string ParseCommandLine(int argc, const char* const* argv, CliOptions& options) {
  std::vector<std::string> vecArgs;
  for (int i = 1; i < argc; ++i) vecArgs.emplace_back(argv[i]);
  return ParseArguments(vecArgs, options);
}

std::string UsageText() {
  std::string strText =
      "使い方:\n"
      "  zb-firmcast-cli check ADDRESS [--report FILE]\n"
      "  zb-firmcast-cli upgrade ADDRESS [--separate-admin] [--password-file FILE] [--report FILE]\n"
      "  zb-firmcast-cli upgrade --routers FILE [--jobs N] [--separate-admin] [--password-file FILE]\n"
      "                          [--report FILE]\n"
      "  zb-firmcast-cli --help | --version\n"
      "\n"
      "ZBN30e ルータのファームウェアを、本プログラムに内蔵の版に更新します (TELNET コンソールと TFTP)。\n"
      "\n";
  strText += HelpEntry("check ADDRESS", "ルータが応答するかを調べます (コンソールを開いて閉じるだけ)");
  strText += HelpEntry("upgrade ADDRESS",
                       "ファームウェアを更新します。ウィンドウ版と同じ手順で、失敗したときは\n"
                       "ルータの TFTP ホストを none に戻します");
  const std::span<const CliOption> table = CliOptionTable();
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (!table[i].bPublic || table[i].pszHelp == nullptr) continue;
    std::string strLabel = OptionLabel(table[i]);
    for (std::size_t k = i + 1; k < table.size() && table[k].bPublic && table[k].pszHelp == nullptr; ++k)
      strLabel += ", " + OptionLabel(table[k]);
    strText += HelpEntry(strLabel, table[i].pszHelp);
  }
  return strText +
         "\n"
         "パスワードはコマンドラインでは受け付けず、出力やレポートにも現れません。\n"
         "設定ファイル (ウィンドウ版の履歴) は読みも書きもしません。\n"
         "端末では進み具合を 1 行で書き換えて表示し、端末でなければ状態の変化と 10 % ごとに 1 行ずつ出力します。\n"
         "Ctrl-C: 転送前と転送中は中止して TFTP ホストを none に戻します。フラッシュ ROM への書き込み中は\n"
         "待ち合わせだけを止めます (ルータの電源は切らないでください)。2 回目の Ctrl-C ですぐに終了します。\n"
         "\n"
         "終了ステータス: 0 成功, 1 ルータの失敗, 2 使い方の誤り, 128+シグナル番号 中断 (Ctrl-C は 130)\n";
}

}  // namespace cli
