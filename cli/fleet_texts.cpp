#include "cli/fleet_texts.h"

#include <cstdio>

#include "tftp/tftp_client.h"

namespace cli {

namespace {

std::string Format(const char* pszFormat, double dValue) {
  char sz[64];
  std::snprintf(sz, sizeof sz, pszFormat, dValue);
  return sz;
}

}  // namespace

const char* const TEXT_WAITING = "待機中";
const char* const TEXT_STARTING = "開始しています";
const char* const TEXT_NOT_STARTED = "未開始";
const char* const TEXT_RESULT_OK = "成功";
const char* const TEXT_RESULT_INTERRUPTED = "中断";
const char* const TEXT_RESULT_KILLED = "中断 (強制終了)";
const char* const TEXT_STARTED = "開始しました";
const char* const TEXT_NOT_STARTED_MESSAGE = "中断のため開始しませんでした";
const char* const TEXT_KILLED_MESSAGE = "2 回目の中断ですぐに止めました";
const char* const TEXT_FLEET_INTERRUPTED =
    "中断します。待機中のルータは開始せず、実行中のルータは止めます (もう一度 Ctrl-C ですぐに終了)";
const char* const TEXT_FLEET_PREFIX = "全体: ";

std::string InterruptedAfterErrorText(const std::string& strErrorLine) {
  return std::string(TEXT_RESULT_INTERRUPTED) + "、" + strErrorLine;
}

std::string FlashWaitText(int nSeconds) {
  return "書き込み待ち " + std::to_string(nSeconds) + "/" + std::to_string(TFTP_FLASH_WAIT_MS / 1000) + " s";
}

std::string OkWithSecondsText(double dSeconds) {
  return std::string(TEXT_RESULT_OK) + Format(" (%.1f 秒)", dSeconds);
}

std::string MoreRoutersText(size_t nHidden) { return "... ほかに " + std::to_string(nHidden) + " 台"; }

std::string SummaryText(const FleetCounts& c, int nElapsedSeconds) {
  std::string s = "成功 " + std::to_string(c.nDone) + "  失敗 " + std::to_string(c.nFailed);
  if (c.nInterrupted > 0) s += "  中断 " + std::to_string(c.nInterrupted);
  s += "  実行中 " + std::to_string(c.nRunning) + "  待機中 " + std::to_string(c.nWaiting);
  char sz[32];
  std::snprintf(sz, sizeof sz, "  経過 %d:%02d", nElapsedSeconds / 60, nElapsedSeconds % 60);
  return s + sz;
}

std::string HowSilentText(double dSeconds) { return Format("%.1f 秒間何も出力しなかったので強制終了", dSeconds); }
std::string HowSignalText(int nSignal) { return "シグナル " + std::to_string(nSignal) + " で終了"; }
std::string HowStatusText(int nStatus) { return "終了ステータス " + std::to_string(nStatus) + " で終了"; }

std::string NoResultText(const std::string& strHow, const std::string& strLastLine) {
  return "実行プロセスが結果を出さずに終わりました (" + strHow + ")" + (strLastLine.empty() ? "" : ": " + strLastLine);
}

std::string CannotStartText(const std::string& strWhy) { return "実行プロセスを起動できません: " + strWhy; }

std::string SeparateAdminNeedsAdminText(const std::string& strFile, int nLine) {
  return strFile + ": " + LineText(nLine) + "--separate-admin では、ログインパスワードの後に管理者パスワードが必要です";
}
const char* const TEXT_NO_OWN_FILE = "このプログラム自身のファイルが見つかりません (/proc/self/exe)";
std::string FlashingRoutersText(const std::vector<std::string>& vecAddresses) {
  std::string strList;
  for (const std::string& s : vecAddresses) strList += (strList.empty() ? "" : ", ") + s;
  return "FROM に書き込み中のルータがあります。書き込みが終わるまで電源を切らないでください: " + strList;
}

std::string CannotOpenReportText(const std::string& strPath, const std::string& strWhy) {
  return "レポート '" + strPath + "' を開けません: " + strWhy;
}
std::string CannotMakePipeText(const std::string& strWhy) { return "パイプを作れません: " + strWhy; }
std::string PollFailedText(const std::string& strWhy) { return "poll が失敗しました: " + strWhy; }

std::string LineText(int nLine) { return std::to_string(nLine) + " 行目: "; }
std::string NotAnAddressText(const std::string& strWord) {
  return "\"" + strWord + "\" は IPv4 アドレス (192.168.0.1 の形) ではありません";
}
std::string ListedTwiceText(const std::string& strAddress) { return "ルータ " + strAddress + " が 2 回書かれています"; }
const char* const TEXT_TOO_MANY_WORDS = "アドレスと 2 つのパスワードより後ろに語があります";
std::string PasswordTooLongText(bool bAdmin, size_t nMaxBytes) {
  return std::string(bAdmin ? "管理者" : "ログイン") + "パスワードが " + std::to_string(nMaxBytes) +
         " バイトより長くなっています";
}
const char* const TEXT_NO_ADDRESS = "ファイルにルータのアドレスがありません";
std::string CannotOpenListText(const std::string& strPath, const std::string& strWhy) {
  return "ルータの一覧 '" + strPath + "' を開けません: " + strWhy;
}
std::string NotRegularListText(const std::string& strPath) {
  return "ルータの一覧 '" + strPath + "' は通常のファイルではありません";
}
std::string ListTooLargeText(const std::string& strPath, size_t nMaxMiB) {
  return "ルータの一覧 '" + strPath + "' が " + std::to_string(nMaxMiB) + " MiB より大きくなっています";
}
std::string CannotReadListText(const std::string& strPath, const std::string& strWhy) {
  return "ルータの一覧 '" + strPath + "' を読めません: " + strWhy;
}
std::string ListTooOpenText(const std::string& strPath, const std::string& strMode) {
  return "ルータの一覧 '" + strPath + "' のアクセス権 " + strMode +
         " は緩すぎます: パスワードを含むので、所有者だけが読めるようにしてください (chmod 600 '" + strPath + "')";
}

}  // namespace cli
