#include "cli/fleet_texts.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "cli/cli_language.h"
#include "cli/file_texts.h"
#include "platform/bounded_open.h"
#include "texts/shown_word.h"
#include "fleet/duration_text.h"
#include "fleet/password_rule.h"
#include "platform/general_errors.h"
#include "platform/sjis_text.h"
#include "run/run_states.h"
#include "texts/error_message.h"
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
CCliText g_textBackslashAtEnd{"行末にバックスラッシュがあります", "a backslash ends the line"};
CCliText g_textNotStartedCanary{"カナリアのルータが失敗したので開始しませんでした",
                                "Not started because a canary router failed"};
CCliText g_textNotStartedLimit{"失敗の上限 (--max-failures) に達したので開始しませんでした",
                               "Not started because the failure limit (--max-failures) was reached"};
CCliText g_textNotStartedTime{"開始の期限 (--stop-starting-at) を過ぎたので開始しませんでした",
                              "Not started because the start window (--stop-starting-at) had ended"};
CCliText g_textNotStartedWave{"ウェーブの関門を通らなかったので開始しませんでした",
                              "Not started because a wave's gate did not hold"};
CCliText g_textSoakCheck{"様子見の後の確認", "soak check"};
CCliText g_textNoCheckResult{"確認が結果なしに終わりました", "the check ended without a result"};
CCliText g_textTwoFronts{"behind= が 2 つあります", "two behind= tags"};
CCliText g_textNotStartedReport{"レポートを書けなかったので開始しませんでした",
                                "Not started because the report could not be written"};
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
const char* const& TEXT_BACKSLASH_AT_END = g_textBackslashAtEnd.Shown();
const char* const& TEXT_NOT_STARTED_CANARY_MESSAGE = g_textNotStartedCanary.Shown();
const char* const& TEXT_NOT_STARTED_LIMIT_MESSAGE = g_textNotStartedLimit.Shown();
const char* const& TEXT_NOT_STARTED_TIME_MESSAGE = g_textNotStartedTime.Shown();
const char* const& TEXT_NOT_STARTED_REPORT_MESSAGE = g_textNotStartedReport.Shown();
const char* const& TEXT_NOT_STARTED_WAVE_MESSAGE = g_textNotStartedWave.Shown();
const char* const& TEXT_SOAK_CHECK = g_textSoakCheck.Shown();
const char* const& TEXT_NO_CHECK_RESULT = g_textNoCheckResult.Shown();
const char* const& TEXT_TWO_FRONTS = g_textTwoFronts.Shown();

fleet::StopCause NotStartedCauseOf(std::string_view strMessage) {
  if (g_textNotStartedCanary.Is(strMessage)) return fleet::StopCause::Canary;
  if (g_textNotStartedLimit.Is(strMessage)) return fleet::StopCause::FailureLimit;
  if (g_textNotStartedTime.Is(strMessage)) return fleet::StopCause::Window;
  if (g_textNotStartedWave.Is(strMessage)) return fleet::StopCause::WaveGate;
  if (g_textNotStartedReport.Is(strMessage)) return fleet::StopCause::ReportLost;
  if (g_textNotStartedMessage.Is(strMessage)) return fleet::StopCause::Interrupt;
  return fleet::StopCause::Unknown;
}

std::string BadSiteNameText(const std::string& strShownName, size_t nMaxChars) {
  return Tr("サイト名 \"", "the site name \"") + strShownName +
         Tr("\" は使えません (英数字と . _ - で ", "\" is not allowed (letters, digits, '.', '_' and '-', 1 to ") +
         std::to_string(nMaxChars) + Tr(" 文字まで)", " characters)");
}

std::string RetryWaitText(int nNextTry, int nTries, int nSeconds) {
  const std::string strOf = nTries > 0 ? "/" + std::to_string(nTries) : "";
  return CurrentUiLanguage() == UiLanguage::ENGLISH
             ? "unreachable; try " + std::to_string(nNextTry) + strOf + " in " + std::to_string(nSeconds) + " s"
             : "応答なし。" + std::to_string(nSeconds) + " 秒後に再試行 (" + std::to_string(nNextTry) +
                   (nTries > 0 ? strOf : " 回目") + ")";
}

std::string WaveText(int nWave, int nWaves) {
  return Tr("ウェーブ ", "wave ") + std::to_string(nWave) + "/" + std::to_string(nWaves);
}
std::string WaitingForWaveText(int nWave) {
  return std::string(TEXT_WAITING) + Tr(" (ウェーブ ", " (wave ") + std::to_string(nWave) + ")";
}
std::string WaveStartedText(int nWave, int nWaves, size_t nRouters) {
  return CurrentUiLanguage() == UiLanguage::ENGLISH
             ? WaveText(nWave, nWaves) + " begins: " + std::to_string(nRouters) + (nRouters == 1 ? " router" : " routers")
             : WaveText(nWave, nWaves) + " を始めます: ルータ " + std::to_string(nRouters) + " 台";
}
std::string WindowWaitText(const std::string& strOpens, int nSeconds) {
  const std::string strIn = fleet::DurationText(std::chrono::seconds(nSeconds));
  return CurrentUiLanguage() == UiLanguage::ENGLISH ? "waiting for the window: opens at " + strOpens + ", in " + strIn
                                                    : "開始を待っています: " + strOpens + " に開始 (あと " + strIn + ")";
}
std::string SoakWaitText(int nWave, int nSeconds) {
  const std::string strIn = fleet::DurationText(std::chrono::seconds(nSeconds));
  return CurrentUiLanguage() == UiLanguage::ENGLISH
             ? "wave " + std::to_string(nWave) + " soaks: its routers are checked again in " + strIn
             : "ウェーブ " + std::to_string(nWave) + " の様子見: あと " + strIn + " でそのルータをもう一度確かめます";
}
std::string SoakPassedText(const std::string& strRevision) {
  return std::string(TEXT_SOAK_CHECK) + Tr(": 版 ", ": revision ") + strRevision;
}
std::string SoakFailedText(const std::string& strWhat) {
  return std::string(TEXT_SOAK_CHECK) + Tr("で関門を通りません: ", " failed the gate: ") + strWhat;
}
std::string MomentText(fleet::WallTime tWhen, fleet::WallTime tNow) {
  std::time_t nWhen = std::chrono::system_clock::to_time_t(tWhen);
  std::tm local{};
  localtime_r(&nWhen, &local);
  // Seconds only when the moment has some.
  const bool bSeconds = local.tm_sec != 0;
  const char* pszForm = tWhen - tNow < std::chrono::hours(24) ? (bSeconds ? "%H:%M:%S" : "%H:%M")
                                                              : (bSeconds ? "%Y-%m-%d %H:%M:%S" : "%Y-%m-%d %H:%M");
  char sz[32];
  std::strftime(sz, sizeof sz, pszForm, &local);
  return sz;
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
std::string ReportLostStoppedText(size_t nNotStarted) {
  return CurrentUiLanguage() == UiLanguage::ENGLISH
             ? "the rollout stopped: a router's line could not be written to the report; " +
                   std::to_string(nNotStarted) + " routers were not started"
             : "レポートにルータの行を書けなかったので止めました。開始しなかったルータ " + std::to_string(nNotStarted) +
                   " 台";
}
std::string WaveGateStoppedText(const fleet::WaveGateVerdict& gate, size_t nNotStarted) {
  const int nShare = gate.nJudged > 0 ? gate.nGood * 100 / gate.nJudged : 100;
  const std::string strShare = std::to_string(gate.nGood) + "/" + std::to_string(gate.nJudged) + " (" +
                               std::to_string(nShare) + " %)";
  const std::string strNeeded = std::to_string(gate.nNeededPercent) + " %";
  if (CurrentUiLanguage() == UiLanguage::ENGLISH)
    return "the rollout stopped: " + WaveText(gate.nWave, gate.nWaves) + " did not pass its gate" +
           (gate.bSoak ? " after its soak" : "") + ": " + strShare + " done, " + strNeeded + " needed (--wave-success); " +
           std::to_string(nNotStarted) + " routers were not started";
  return WaveText(gate.nWave, gate.nWaves) + (gate.bSoak ? " が様子見の後の確認で" : " が") + "関門を通らなかったので止めました: 成功 " +
         strShare + "、必要 " + strNeeded + " (--wave-success)。開始しなかったルータ " + std::to_string(nNotStarted) + " 台";
}
std::string WithoutLineText(const std::vector<std::string>& vecAddresses) {
  std::string strList;
  for (const std::string& s : vecAddresses) strList += (strList.empty() ? "" : ", ") + s;
  return Tr("レポートは不完全です。行のないルータ: ", "the report is incomplete; no line for: ") + strList;
}
std::string PlanCountsText(int nUpgrade, int nSkip, int nRefuse, int nUnreachable) {
  return Tr("計画: 更新 ", "plans: upgrade ") + std::to_string(nUpgrade) + Tr("  スキップ ", "  skip ") +
         std::to_string(nSkip) + Tr("  拒否 ", "  refuse ") + std::to_string(nRefuse) + Tr("  応答なし ", "  unreachable ") +
         std::to_string(nUnreachable);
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
std::string WavesShortText(int nLastStep, size_t nRouters) {
  return CurrentUiLanguage() == UiLanguage::ENGLISH
             ? "--waves ends at " + std::to_string(nLastStep) + " routers, short of the list's " +
                   std::to_string(nRouters) + ": end it with 100% or " + std::to_string(nRouters)
             : "--waves の最後 (" + std::to_string(nLastStep) + " 台) が一覧の " + std::to_string(nRouters) +
                   " 台に届きません。最後を 100% か " + std::to_string(nRouters) + " にしてください";
}
std::string UnknownFrontText(const std::string& strAddress) {
  return "behind=" + strAddress + Tr(" のルータは一覧にありません", ": no line of the list names that router");
}
std::string FrontLoopText(const std::string& strAddress) {
  return "behind=" + strAddress +
         Tr(" でルータが互いの後ろに回ります (ループ)", " makes a loop: the routers would sit behind each other");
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
  std::string s = Tr("成功 ", "done ") + std::to_string(c.nDone);
  if (c.nRefused > 0) s += Tr("  拒否 ", "  refused ") + std::to_string(c.nRefused);
  s += Tr("  失敗 ", "  failed ") + std::to_string(c.nFailed);
  if (c.nTimedOut > 0) s += Tr("  時間切れ ", "  timed out ") + std::to_string(c.nTimedOut);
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
std::string QuoteNotClosedText(const std::string& strQuote, std::size_t nColumn) {
  return CurrentUiLanguage() == UiLanguage::ENGLISH
             ? "the quote " + strQuote + " at byte " + std::to_string(nColumn) + " is not closed"
             : std::to_string(nColumn) + " バイト目の引用符 " + strQuote + " が閉じていません";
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

std::string ResumeErrorText(const std::string& strPath, const fleet::ResumeError& error) {
  switch (error.fault) {
    case fleet::ResumeFault::LineUnreadable: return ResumeLineUnreadableText(strPath, error.nLine);
    case fleet::ResumeFault::TooLarge: return ResumeTooLargeText(strPath, fleet::MAX_RESUME_MIB);
    case fleet::ResumeFault::Held: return ReportHeldText(strPath);
    case fleet::ResumeFault::TimedOut:
      return CannotReadResumeText(strPath, WriterTooSlowText(platform::PIPE_READ_LIMIT_MS));
    case fleet::ResumeFault::CannotRead:
    case fleet::ResumeFault::Interrupted:  // nothing is said: the program ends as stopped
    case fleet::ResumeFault::None: break;
  }
  return CannotReadResumeText(strPath, std::strerror(error.nErrno));
}

std::string FleetFileFaultText(const fleet::FleetFileError& error) {
  using fleet::FleetFileFault;
  const std::string strWhere = error.nLine > 0 ? LineText(error.nLine) : std::string();
  switch (error.fault) {
    case FleetFileFault::ControlByte: return strWhere + ControlByteText(ShownWord(error.strWord), error.nColumn);
    case FleetFileFault::NotAnAddress: return strWhere + NotAnAddressText(ShownWord(error.strWord));
    case FleetFileFault::TwoSites: return strWhere + TEXT_TWO_SITES;
    case FleetFileFault::TwoFronts: return strWhere + TEXT_TWO_FRONTS;
    case FleetFileFault::UnknownFront: return strWhere + UnknownFrontText(ShownWord(error.strWord));
    case FleetFileFault::FrontLoop: return strWhere + FrontLoopText(ShownWord(error.strWord));
    case FleetFileFault::BadSiteName: return strWhere + BadSiteNameText(ShownWord(error.strWord), fleet::MAX_SITE_NAME);
    case FleetFileFault::ListedTwice: return strWhere + ListedTwiceText(error.strWord, error.nFirstLine);
    case FleetFileFault::TooManyWords: return strWhere + TEXT_TOO_MANY_WORDS;
    case FleetFileFault::PasswordNotSjis: return strWhere + PasswordNotSjisText(error.bAdmin);
    case FleetFileFault::PasswordTooLong: return strWhere + PasswordTooLongText(error.bAdmin, MAX_PASSWORD_BYTES);
    case FleetFileFault::QuoteNotClosed: return strWhere + QuoteNotClosedText(error.strWord, error.nColumn);
    case FleetFileFault::BackslashAtEnd: return strWhere + TEXT_BACKSLASH_AT_END;
    case FleetFileFault::NoAddress: return TEXT_NO_ADDRESS;
    default: return strWhere;
  }
}

std::string FleetFileErrorText(const std::string& strPath, const fleet::FleetFileError& error) {
  using fleet::FleetFileFault;
  switch (error.fault) {
    case FleetFileFault::CannotOpen: return CannotOpenListText(strPath, std::strerror(error.nErrno));
    case FleetFileFault::NotRegular: return NotRegularListText(strPath);
    case FleetFileFault::TooLarge: return ListTooLargeText(strPath, fleet::MAX_LIST_MIB);
    case FleetFileFault::CannotRead: return CannotReadListText(strPath, std::strerror(error.nErrno));
    case FleetFileFault::TimedOut: return CannotReadListText(strPath, WriterTooSlowText(platform::PIPE_READ_LIMIT_MS));
    case FleetFileFault::TooOpen: {
      char szMode[8];
      std::snprintf(szMode, sizeof szMode, "%04o", error.nMode);
      return ListTooOpenText(strPath, szMode);
    }
    default: return strPath + ": " + FleetFileFaultText(error);
  }
}

namespace {

// "<the error table's text of ERR_OTHER> <why>".
std::string OtherError(const std::string& strWhy) {
  return platform::SjisToUtf8(CErrorMessage::GetText(ERR_OTHER)) + " <" + strWhy + ">";
}

}  // namespace

std::string CFleetWords::NotStartedMessage(fleet::RolloutStop why) const {
  switch (why) {
    case fleet::RolloutStop::CANARY: return TEXT_NOT_STARTED_CANARY_MESSAGE;
    case fleet::RolloutStop::FAILURE_LIMIT: return TEXT_NOT_STARTED_LIMIT_MESSAGE;
    case fleet::RolloutStop::TIME: return TEXT_NOT_STARTED_TIME_MESSAGE;
    case fleet::RolloutStop::WAVE_GATE: return TEXT_NOT_STARTED_WAVE_MESSAGE;
    case fleet::RolloutStop::REPORT_LOST: return TEXT_NOT_STARTED_REPORT_MESSAGE;
    case fleet::RolloutStop::INTERRUPT:
    case fleet::RolloutStop::NONE: break;
  }
  return TEXT_NOT_STARTED_MESSAGE;
}

std::string CFleetWords::KilledMessage() const { return TEXT_KILLED_MESSAGE; }

std::string CFleetWords::DiedMessage(const fleet::RunDeath& death) const {
  std::string strHow;
  switch (death.how) {
    case fleet::RunDeath::How::Silent: strHow = HowSilentText(death.dSilentSeconds); break;
    case fleet::RunDeath::How::Signal: strHow = HowSignalText(death.nValue); break;
    case fleet::RunDeath::How::Status: strHow = HowStatusText(death.nValue); break;
  }
  return OtherError(NoResultText(strHow, death.strLastErrorLine));
}

std::string CFleetWords::CannotStartMessage(const std::string& strWhy) const {
  return OtherError(CannotStartText(strWhy));
}

std::string HookFailedText(const fleet::HookFailure& failure) {
  std::string strText = "--on-event (" + failure.strEvent + (failure.strAddress.empty() ? "" : " " + failure.strAddress) + "): ";
  switch (failure.how) {
    case fleet::HookFailure::How::Status: strText += HowStatusText(failure.nValue); break;
    case fleet::HookFailure::How::Signal: strText += HowSignalText(failure.nValue); break;
    case fleet::HookFailure::How::TimedOut:
      strText += Tr("", "ran over ") + std::to_string(fleet::CEventHooks::TIME_LIMIT.count()) +
                 Tr(" 秒を過ぎたので終了させました", " s and was ended");
      break;
    case fleet::HookFailure::How::CannotStart: strText += Tr("起動できません", "cannot start"); break;
  }
  return failure.strDetail.empty() ? strText : strText + ": " + ShownWord(failure.strDetail);
}

std::string HooksSummaryText(size_t nStarted, size_t nFailed, size_t nDropped) {
  const bool bEnglish = CurrentUiLanguage() == UiLanguage::ENGLISH;
  const std::string strGrace = std::to_string(fleet::CEventHooks::END_GRACE.count());
  std::string strText = "--on-event: " + (bEnglish ? std::to_string(nFailed) + " of " + std::to_string(nStarted) + " hooks failed"
                                                   : std::to_string(nStarted) + " 回のうち " + std::to_string(nFailed) + " 回失敗");
  if (nDropped > 0)
    strText += bEnglish ? "; " + std::to_string(nDropped) + " events never reached a hook (the end waits " + strGrace +
                              " s for them)"
                        : "、フックに渡せなかった出来事 " + std::to_string(nDropped) + " 件 (終わった後は " + strGrace +
                              " 秒だけ待ちます)";
  return strText;
}

std::string OnEventNotRunnableText(const std::string& strProgram) {
  return "--on-event: '" + ShownWord(strProgram) +
         Tr("' は実行できるプログラムではありません", "' is no program that can be run");
}

std::string LiveProgressText(const fleet::LiveProgress& progress) {
  const std::string strEnded = std::to_string(progress.nEnded), strRouters = std::to_string(progress.nRouters);
  return CurrentUiLanguage() == UiLanguage::ENGLISH
             ? "The rollout is going on: " + strEnded + " of its " + strRouters + " routers have ended (rewritten as they end)"
             : "ロールアウトの途中です: " + strRouters + " 台中 " + strEnded + " 台が終わりました (ルータが終わるたびに書き直します)";
}

std::string PasswordFault(const std::string& strUtf8, bool bAdmin) {
  switch (fleet::CheckPassword(strUtf8)) {
    case fleet::PasswordProblem::HoldsNul:
      return bAdmin ? Tr("管理者パスワードに NUL バイトがあります", "the administrator password holds a NUL byte")
                    : Tr("ログインパスワードに NUL バイトがあります", "the login password holds a NUL byte");
    case fleet::PasswordProblem::NotSjis: return PasswordNotSjisText(bAdmin);
    case fleet::PasswordProblem::TooLong: return PasswordTooLongText(bAdmin, MAX_PASSWORD_BYTES);
    case fleet::PasswordProblem::None: break;
  }
  return "";
}

}  // namespace cli
