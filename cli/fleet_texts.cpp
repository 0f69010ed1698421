#include "cli/fleet_texts.h"

#include <cstdio>

#include "cli/cli_language.h"
#include "tftp/tftp_client.h"

namespace cli {

namespace {

std::string Format(const char* pszFormat, double dValue) {
  char sz[64];
  std::snprintf(sz, sizeof sz, pszFormat, dValue);
  return sz;
}

CCliText g_textWaiting{"待機中", "waiting"};
CCliText g_textStarting{"開始しています", "starting"};
CCliText g_textNotStarted{"未開始", "not started"};
CCliText g_textResultOk{"成功", "done"};
CCliText g_textResultInterrupted{"中断", "interrupted"};
CCliText g_textResultKilled{"中断 (強制終了)", "interrupted (killed)"};
CCliText g_textStarted{"開始しました", "started"};
CCliText g_textNotStartedMessage{"中断のため開始しませんでした", "Not started because of the interrupt"};
CCliText g_textKilledMessage{"2 回目の中断ですぐに止めました", "Stopped at once by the second interrupt"};
CCliText g_textCleanupAfterDeath{"実行が報告なしに終わったので、ルータの TFTP ホストを none に戻します",
    "The run ended without its report: setting the router's TFTP host back to none"};
CCliText g_textFleetInterrupted{
    "中断します。待機中のルータは開始せず、実行中のルータは止めます (もう一度 Ctrl-C ですぐに終了)",
    "Stopping. Waiting routers are not started, running ones are stopped (Ctrl-C again ends at once)"};
CCliText g_textFleetPrefix{"全体: ", "fleet: "};
CCliText g_textNoOwnFile{"このプログラム自身のファイルが見つかりません (/proc/self/exe)",
                         "This program's own file cannot be found (/proc/self/exe)"};
CCliText g_textTooManyWords{"アドレスと 2 つのパスワードより後ろに語があります",
                            "words after the address and the two passwords"};
CCliText g_textTwoSites{"site= が 2 つあります", "two site= tags"};
CCliText g_textNotStartedCanary{"カナリアのルータが失敗したので開始しませんでした",
                                "Not started because a canary router failed"};
CCliText g_textNotStartedLimit{"失敗の上限 (--max-failures) に達したので開始しませんでした",
                               "Not started because the failure limit (--max-failures) was reached"};
CCliText g_textNotStartedTime{"開始の期限 (--stop-starting-at) を過ぎたので開始しませんでした",
                              "Not started because the start window (--stop-starting-at) had ended"};
CCliText g_textNoAddress{"ファイルにルータのアドレスがありません", "the file holds no router address"};

}  // namespace

const char* const& TEXT_WAITING = g_textWaiting.Shown();
const char* const& TEXT_STARTING = g_textStarting.Shown();
const char* const& TEXT_NOT_STARTED = g_textNotStarted.Shown();
const char* const& TEXT_RESULT_OK = g_textResultOk.Shown();
const char* const& TEXT_RESULT_INTERRUPTED = g_textResultInterrupted.Shown();
const char* const& TEXT_RESULT_KILLED = g_textResultKilled.Shown();
const char* const& TEXT_STARTED = g_textStarted.Shown();
const char* const& TEXT_NOT_STARTED_MESSAGE = g_textNotStartedMessage.Shown();
const char* const& TEXT_KILLED_MESSAGE = g_textKilledMessage.Shown();
const char* const& TEXT_CLEANUP_AFTER_DEATH = g_textCleanupAfterDeath.Shown();
const char* const& TEXT_FLEET_INTERRUPTED = g_textFleetInterrupted.Shown();
const char* const& TEXT_FLEET_PREFIX = g_textFleetPrefix.Shown();
const char* const& TEXT_NO_OWN_FILE = g_textNoOwnFile.Shown();
const char* const& TEXT_TOO_MANY_WORDS = g_textTooManyWords.Shown();
const char* const& TEXT_NO_ADDRESS = g_textNoAddress.Shown();
const char* const& TEXT_TWO_SITES = g_textTwoSites.Shown();
const char* const& TEXT_NOT_STARTED_CANARY_MESSAGE = g_textNotStartedCanary.Shown();
const char* const& TEXT_NOT_STARTED_LIMIT_MESSAGE = g_textNotStartedLimit.Shown();
const char* const& TEXT_NOT_STARTED_TIME_MESSAGE = g_textNotStartedTime.Shown();

fleet::StopCause NotStartedCauseOf(std::string_view strMessage) {
  if (g_textNotStartedCanary.Is(strMessage)) return fleet::StopCause::Canary;
  if (g_textNotStartedLimit.Is(strMessage)) return fleet::StopCause::FailureLimit;
  if (g_textNotStartedTime.Is(strMessage)) return fleet::StopCause::Window;
  if (g_textNotStartedMessage.Is(strMessage)) return fleet::StopCause::Interrupt;
  return fleet::StopCause::Unknown;
}

std::string BadSiteNameText(const std::string& strShownName, size_t nMaxChars) {
  return Tr("サイト名 \"", "the site name \"") + strShownName +
         Tr("\" は使えません (英数字と . _ - で ", "\" is not allowed (letters, digits, '.', '_' and '-', 1 to ") +
         std::to_string(nMaxChars) + Tr(" 文字まで)", " characters)");
}

std::string RetryWaitText(int nNextTry, int nTries, int nSeconds) {
  return CurrentUiLanguage() == UiLanguage::ENGLISH
             ? "unreachable; try " + std::to_string(nNextTry) + "/" + std::to_string(nTries) + " in " +
                   std::to_string(nSeconds) + " s"
             : "応答なし。" + std::to_string(nSeconds) + " 秒後に再試行 (" + std::to_string(nNextTry) + "/" +
                   std::to_string(nTries) + ")";
}

std::string CanaryStoppedText(size_t nNotStarted) {
  return CurrentUiLanguage() == UiLanguage::ENGLISH
             ? "the rollout stopped: a canary router did not end well; " + std::to_string(nNotStarted) +
                   " routers were not started"
             : "カナリアのルータがうまく終わらなかったので止めました。開始しなかったルータ " +
                   std::to_string(nNotStarted) + " 台";
}
std::string FailureLimitStoppedText(const std::string& strLimit, size_t nNotStarted) {
  return CurrentUiLanguage() == UiLanguage::ENGLISH
             ? "the rollout stopped: the failure limit (--max-failures " + strLimit + ") was reached; " +
                   std::to_string(nNotStarted) + " routers were not started"
             : "失敗の上限 (--max-failures " + strLimit + ") に達したので止めました。開始しなかったルータ " +
                   std::to_string(nNotStarted) + " 台";
}
std::string TimeStoppedText(const std::string& strWhen, size_t nNotStarted) {
  return CurrentUiLanguage() == UiLanguage::ENGLISH
             ? "the rollout stopped: no router starts after " + strWhen + " (--stop-starting-at); " +
                   std::to_string(nNotStarted) + " routers were not started"
             : strWhen + " (--stop-starting-at) を過ぎたので止めました。開始しなかったルータ " +
                   std::to_string(nNotStarted) + " 台";
}
std::string StoppedByText(const std::string& strResult) {
  return Tr("ロールアウトを止めたルータ: ", "stopped the rollout: ") + strResult;
}

std::string CannotReadResumeText(const std::string& strPath, const std::string& strWhy) {
  return Tr("前回のレポート '", "cannot read the earlier report '") + strPath + Tr("' を読めません: ", "': ") + strWhy;
}
std::string ResumeLineUnreadableText(const std::string& strPath, int nLine) {
  return CurrentUiLanguage() == UiLanguage::ENGLISH
             ? strPath + ": line " + std::to_string(nLine) +
                   " is no report line (a JSON object with \"address\" and \"result\")"
             : strPath + ": " + std::to_string(nLine) +
                   " 行目はレポートの行 (\"address\" と \"result\" を持つ JSON オブジェクト) ではありません";
}
std::string ResumeTooLargeText(const std::string& strPath, size_t nMaxMiB) {
  return Tr("前回のレポート '", "the earlier report '") + strPath + Tr("' が ", "' is larger than ") +
         std::to_string(nMaxMiB) + Tr(" MiB より大きくなっています", " MiB");
}
std::string ResumeCountsText(size_t nDone, size_t nLeft) {
  return CurrentUiLanguage() == UiLanguage::ENGLISH
             ? "resuming: " + std::to_string(nDone) + " routers already done, " + std::to_string(nLeft) + " to run"
             : "再開: 済みのルータ " + std::to_string(nDone) + " 台、実行するルータ " + std::to_string(nLeft) + " 台";
}
std::string StopTimePastText(const std::string& strWhen) {
  return Tr("--stop-starting-at の時刻 ", "the moment of --stop-starting-at ") + strWhen +
         Tr(" は過ぎています", " has passed");
}

std::string InterruptedAfterErrorText(const std::string& strErrorLine) {
  return std::string(TEXT_RESULT_INTERRUPTED) + Tr("、", ", ") + strErrorLine;
}

std::string FlashWaitText(int nSeconds) {
  return Tr("書き込み待ち ", "flash write ") + std::to_string(nSeconds) + "/" +
         std::to_string(TFTP_FLASH_WAIT_MS / 1000) + " s";
}

std::string OkWithSecondsText(double dSeconds) {
  return std::string(TEXT_RESULT_OK) + Format(Tr(" (%.1f 秒)", " (%.1f s)"), dSeconds);
}

std::string MoreRoutersText(size_t nHidden) {
  return Tr("... ほかに ", "... ") + std::to_string(nHidden) + Tr(" 台", " more");
}

std::string SummaryText(const FleetCounts& c, int nElapsedSeconds) {
  std::string s = Tr("成功 ", "done ") + std::to_string(c.nDone) + Tr("  失敗 ", "  failed ") + std::to_string(c.nFailed);
  if (c.nInterrupted > 0) s += Tr("  中断 ", "  interrupted ") + std::to_string(c.nInterrupted);
  s += Tr("  実行中 ", "  running ") + std::to_string(c.nRunning) + Tr("  待機中 ", "  waiting ") +
       std::to_string(c.nWaiting);
  char sz[48];
  std::snprintf(sz, sizeof sz, Tr("  経過 %d:%02d", "  elapsed %d:%02d"), nElapsedSeconds / 60, nElapsedSeconds % 60);
  return s + sz;
}

std::string HowSilentText(double dSeconds) {
  return Format(Tr("%.1f 秒間何も出力しなかったので強制終了", "killed after %.1f s without output"), dSeconds);
}
std::string HowSignalText(int nSignal) {
  return Tr("シグナル ", "ended by signal ") + std::to_string(nSignal) + Tr(" で終了", "");
}
std::string HowStatusText(int nStatus) {
  return Tr("終了ステータス ", "ended with status ") + std::to_string(nStatus) + Tr(" で終了", "");
}

std::string NoResultText(const std::string& strHow, const std::string& strLastLine) {
  return Tr("実行プロセスが結果を出さずに終わりました (", "the run's process ended without a result (") + strHow + ")" +
         (strLastLine.empty() ? "" : ": " + strLastLine);
}

std::string CannotStartText(const std::string& strWhy) {
  return Tr("実行プロセスを起動できません: ", "cannot start the run's process: ") + strWhy;
}

std::string SeparateAdminNeedsAdminText(const std::string& strFile, int nLine) {
  return strFile + ": " + LineText(nLine) +
         Tr("--separate-admin では、ログインパスワードの後に管理者パスワードが必要です",
            "with --separate-admin, the administrator password must follow the login password");
}
std::string FlashingRoutersText(const std::vector<std::string>& vecAddresses) {
  std::string strList;
  for (const std::string& s : vecAddresses) strList += (strList.empty() ? "" : ", ") + s;
  return Tr("FROM に書き込み中のルータがあります。書き込みが終わるまで電源を切らないでください: ",
            "Routers are writing their flash ROM. Do not switch them off until the write is over: ") +
         strList;
}

std::string CannotOpenReportText(const std::string& strPath, const std::string& strWhy) {
  return Tr("レポート '", "cannot open the report '") + strPath + Tr("' を開けません: ", "': ") + strWhy;
}
std::string CannotMakePipeText(const std::string& strWhy) { return Tr("パイプを作れません: ", "cannot make a pipe: ") + strWhy; }
std::string PollFailedText(const std::string& strWhy) { return Tr("poll が失敗しました: ", "poll failed: ") + strWhy; }

std::string LineText(int nLine) {
  return CurrentUiLanguage() == UiLanguage::ENGLISH ? "line " + std::to_string(nLine) + ": "
                                                    : std::to_string(nLine) + " 行目: ";
}
std::string NotAnAddressText(const std::string& strWord) {
  return "\"" + strWord + Tr("\" は IPv4 アドレス (192.168.0.1 の形) ではありません",
                             "\" is no IPv4 address (of the form 192.168.0.1)");
}
std::string ListedTwiceText(const std::string& strAddress, int nFirstLine) {
  return CurrentUiLanguage() == UiLanguage::ENGLISH
             ? "router " + strAddress + " is listed twice (first on line " + std::to_string(nFirstLine) + ")"
             : "ルータ " + strAddress + " が 2 回書かれています (最初は " + std::to_string(nFirstLine) + " 行目)";
}
std::string ControlByteText(const std::string& strShownByte, std::size_t nColumn) {
  return CurrentUiLanguage() == UiLanguage::ENGLISH
             ? "control byte " + strShownByte + " at byte " + std::to_string(nColumn)
             : std::to_string(nColumn) + " バイト目に制御文字 " + strShownByte + " があります";
}
std::string PasswordTooLongText(bool bAdmin, size_t nMaxBytes) {
  return CurrentUiLanguage() == UiLanguage::ENGLISH
             ? std::string(bAdmin ? "the administrator" : "the login") + " password is longer than " +
                   std::to_string(nMaxBytes) + " bytes"
             : std::string(bAdmin ? "管理者" : "ログイン") + "パスワードが " + std::to_string(nMaxBytes) +
                   " バイトより長くなっています";
}
std::string PasswordNotSjisText(bool bAdmin) {
  return CurrentUiLanguage() == UiLanguage::ENGLISH
             ? std::string(bAdmin ? "the administrator" : "the login") +
                   " password holds a character the router cannot take (none of Shift_JIS)"
             : std::string(bAdmin ? "管理者" : "ログイン") +
                   "パスワードにルータが受け取れない文字 (Shift_JIS にない文字) があります";
}
std::string CannotOpenListText(const std::string& strPath, const std::string& strWhy) {
  return Tr("ルータの一覧 '", "cannot open the router list '") + strPath + Tr("' を開けません: ", "': ") + strWhy;
}
std::string NotRegularListText(const std::string& strPath) {
  return Tr("ルータの一覧 '", "the router list '") + strPath +
         Tr("' は通常のファイルでもパイプでもありません", "' is neither a regular file nor a pipe");
}
std::string ListTooLargeText(const std::string& strPath, size_t nMaxMiB) {
  return Tr("ルータの一覧 '", "the router list '") + strPath + Tr("' が ", "' is larger than ") +
         std::to_string(nMaxMiB) + Tr(" MiB より大きくなっています", " MiB");
}
std::string CannotReadListText(const std::string& strPath, const std::string& strWhy) {
  return Tr("ルータの一覧 '", "cannot read the router list '") + strPath + Tr("' を読めません: ", "': ") + strWhy;
}
std::string ListTooOpenText(const std::string& strPath, const std::string& strMode) {
  return CurrentUiLanguage() == UiLanguage::ENGLISH
             ? "the router list '" + strPath + "' has mode " + strMode +
                   ", too open: it holds passwords, so only its owner may read it (chmod 600 '" + strPath + "')"
             : "ルータの一覧 '" + strPath + "' のアクセス権 " + strMode +
                   " は緩すぎます: パスワードを含むので、所有者だけが読めるようにしてください (chmod 600 '" + strPath +
                   "')";
}

}  // namespace cli
