#include "cli/cli_options.h"

#include <arpa/inet.h>

#include <cstdlib>

#include <vector>

namespace cli {

namespace {

// A dotted-decimal IPv4 address, as the console and the TFTP socket take it.
bool IsIpv4(const std::string& text) {
  in_addr address{};
  return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

}  // namespace

std::string ParseCommandLine(int argc, const char* const* argv, CliOptions& options) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);

  std::vector<std::string> positional;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string word = words[i];
    if (word.size() < 2 || word.compare(0, 2, "--") != 0 || word == "--") {
      if (word == "--") {
        for (++i; i < words.size(); ++i) positional.push_back(words[i]);
        break;
      }
      if (!word.empty() && word[0] == '-' && word != "-") return "不明なオプション: " + word;
      positional.push_back(word);
      continue;
    }
    std::string value;
    bool hasValue = false;
    if (std::size_t eq = word.find('='); eq != std::string::npos) {
      value = word.substr(eq + 1);
      word = word.substr(0, eq);
      hasValue = true;
    }
    auto takeValue = [&](std::string& into) -> std::string {
      if (!hasValue) {
        if (i + 1 >= words.size()) return word + " には値が必要です";
        value = words[++i];
      }
      if (value.empty()) return word + " の値が空です";
      into = value;
      return "";
    };
    auto noValue = [&]() -> std::string { return hasValue ? word + " は値を取りません" : ""; };
    std::string error;
    if (word == "--help") {
      error = noValue();
      if (error.empty()) options.command = Command::Help;
    } else if (word == "--version") {
      error = noValue();
      if (error.empty()) options.command = Command::Version;
    } else if (word == "--separate-admin") {
      error = noValue();
      options.separateAdmin = true;
    } else if (word == "--child") {
      error = noValue();
      options.child = true;
    } else if (word == "--password-file") {
      error = takeValue(options.passwordFile);
    } else if (word == "--report") {
      error = takeValue(options.reportFile);
    } else if (word == "--routers") {
      error = takeValue(options.routersFile);
    } else if (word == "--jobs") {
      std::string jobs;
      error = takeValue(jobs);
      if (error.empty()) {
        char* end = nullptr;
        long n = std::strtol(jobs.c_str(), &end, 10);
        if (end == jobs.c_str() || *end != '\0' || n < 1 || n > 100000) {
          error = "--jobs には 1 以上の数を指定してください: " + jobs;
        } else {
          options.jobs = static_cast<int>(n);
        }
      }
    } else if (word == "--password" || word == "--login-password" || word == "--admin-password") {
      error = "パスワードはコマンドラインでは受け付けません (端末での入力か --password-file を使ってください)";
    } else {
      error = "不明なオプション: " + word;
    }
    if (!error.empty()) return error;
  }

  if (options.command == Command::Help || options.command == Command::Version) return "";
  if (positional.empty()) return "コマンドがありません (check または upgrade)";
  const std::string& verb = positional[0];
  if (verb == "check") {
    options.command = Command::Check;
  } else if (verb == "upgrade") {
    options.command = Command::Upgrade;
  } else {
    return "不明なコマンド: " + verb;
  }
  if (options.command == Command::Upgrade && !options.routersFile.empty()) {
    if (positional.size() > 1) return "--routers とルータのアドレスは同時に使えません";
    if (options.child) return "--child と --routers は同時に使えません";
    return "";
  }
  if (options.jobs != 0) return "--jobs は --routers と使います";
  if (options.command == Command::Check && !options.routersFile.empty()) return "check は --routers を取りません";
  if (positional.size() < 2) return verb + " にはルータのアドレスが必要です";
  if (positional.size() > 2) return "余分な引数: " + positional[2];
  options.address = positional[1];
  if (!IsIpv4(options.address)) return "ルータのアドレスが IPv4 の形式ではありません: " + options.address;

  if (options.command == Command::Check) {
    if (options.separateAdmin || !options.passwordFile.empty() || options.child)
      return "check が取るオプションは --report だけです";
  }
  if (options.child && !options.passwordFile.empty()) return "--child と --password-file は同時に使えません";
  return "";
}

std::string UsageText() {
  return "使い方:\n"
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
         "  --help, --version    この説明 / 版情報\n"
         "\n"
         "パスワードはコマンドラインでは受け付けず、出力やレポートにも現れません。\n"
         "設定ファイル (ウィンドウ版の履歴) は読みも書きもしません。\n"
         "端末では進み具合を 1 行で書き換えて表示し、端末でなければ状態の変化と 10 % ごとに 1 行ずつ出力します。\n"
         "Ctrl-C: 転送前と転送中は中止して TFTP ホストを none に戻します。フラッシュ ROM への書き込み中は\n"
         "待ち合わせだけを止めます (ルータの電源は切らないでください)。2 回目の Ctrl-C ですぐに終了します。\n"
         "\n"
         "終了ステータス: 0 成功, 1 ルータの失敗, 2 使い方の誤り, 130 中断\n";
}

}  // namespace cli
