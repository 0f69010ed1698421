/*
 * Turns the fleet's states, faults and counts into the words a person reads, with the Japanese and
 * the English text side by side at each place. Small builders fill one sentence each; the
 * functions that take an error or a cause switch over its enum, pick a builder and add the place
 * (file, line) or the reason around it. Fixed texts are kept constants, and the language they and
 * Tr answer in is state shared from outside. The not-started messages work in both directions:
 * CFleetWords writes them for a router and NotStartedCauseOf finds the cause again from the words,
 * so the two must change together.
 */
#include "cli/fleet_texts.h"

#include <cstdio>
#include <cstring>

#include "cli/cli_language.h"
#include "cli/file_texts.h"
#include "fleet/duration_text.h"
#include "fleet/password_rule.h"
#include "fleet/start_window.h"
#include "platform/bounded_open.h"
#include "texts/shown_word.h"
#include "platform/general_errors.h"
#include "platform/sjis_text.h"
#include "run/run_states.h"
#include "texts/error_message.h"
#include "tftp/tftp_client.h"

namespace cli {

namespace {

// Formats one number for texts that need fixed decimals, which the {1} places do not spell out.
// pszFormat must take exactly one double, in both languages. The result is cut at 63 bytes plus
// the NUL, so the words around the number have to stay short.
std::string Format(const char* pszFormat, double dValue) {
  char sz[64];
  std::snprintf(sz, sizeof sz, pszFormat, dValue);
  return sz;
}

// The comma goes in front of a word once the list holds something, so none trails: two addresses
// give "a, b", one gives "a", and no words give an empty string.
std::string ListOf(const std::vector<std::string>& vecWords) {
  std::string strList;
  for (const std::string& s : vecWords) strList += (strList.empty() ? "" : ", ") + s;
  return strList;
}

// The not-started messages must differ from each other, because NotStartedCauseOf tells the causes
// apart by the words alone. After a rewording, a message that still carries the former words is no
// longer recognised and counts as Unknown. The constants are references to the kept pointer; a
// plain copy of the pointer would not follow a later change of it.
const char* const& TEXT_NOT_STARTED_WAVE_MESSAGE = KeptText("ウェーブの関門を通らなかったので開始しませんでした",
    "Not started because a wave's gate did not hold");
const char* const& TEXT_NOT_STARTED_MESSAGE = KeptText("中断のため開始しませんでした", "Not started because of the interrupt");
// Belongs to a router that was already running, so NotStartedCauseOf does not look for it and
// answers Unknown when given it.
const char* const& TEXT_KILLED_MESSAGE = KeptText("2 回目の中断ですぐに止めました", "Stopped at once by the second interrupt");
const char* const& TEXT_NOT_STARTED_CANARY_MESSAGE = KeptText("カナリアのルータが失敗したので開始しませんでした",
    "Not started because a canary router failed");
const char* const& TEXT_NOT_STARTED_LIMIT_MESSAGE = KeptText("失敗の上限 (--max-failures) に達したので開始しませんでした",
    "Not started because the failure limit (--max-failures) was reached");
const char* const& TEXT_NOT_STARTED_TIME_MESSAGE = KeptText("開始の期限 (--stop-starting-at) を過ぎたので開始しませんでした",
    "Not started because the start window (--stop-starting-at) had ended");
const char* const& TEXT_NOT_STARTED_REPORT_MESSAGE = KeptText("レポートを書けなかったので開始しませんでした",
    "Not started because the report could not be written");
const char* const& TEXT_TOO_MANY_WORDS = KeptText("アドレスと 2 つのパスワードより後ろに語があります",
    "words after the address and the two passwords");
const char* const& TEXT_TWO_SITES = KeptText("site= が 2 つあります", "two site= tags");
const char* const& TEXT_TWO_FRONTS = KeptText("behind= が 2 つあります", "two behind= tags");
const char* const& TEXT_BACKSLASH_AT_END = KeptText("行末にバックスラッシュがあります", "a backslash ends the line");
const char* const& TEXT_NO_ADDRESS = KeptText("ファイルにルータのアドレスがありません", "the file holds no router address");

// One of the phrases for how a process ended, written to stand inside the parentheses of
// NoResultText. A silence of 300 s reads "killed after 300.0 s without output".
std::string HowSilentText(double dSeconds) {
  return Format(Tr("%.1f 秒間何も出力しなかったので強制終了", "killed after %.1f s without output"), dSeconds);
}
// Names neither a run nor a hook, since DiedMessage and HookFailedText both use this phrase and
// the one for the exit status.
std::string HowSignalText(int nSignal) { return Tr("シグナル {1} で終了", "ended by signal {1}", nSignal); }
std::string HowStatusText(int nStatus) { return Tr("終了ステータス {1} で終了", "ended with status {1}", nStatus); }
// Puts the way the process ended in parentheses and, if the process left an error line, adds it
// after a colon. Status 3 with the last line "x" gives "the run's process ended without a result
// (ended with status 3): x"; with no last line the text stops at the parenthesis.
std::string NoResultText(const std::string& strHow, const std::string& strLastLine) {
  return Tr("実行プロセスが結果を出さずに終わりました ({1})", "the run's process ended without a result ({1})", strHow) +
         (strLastLine.empty() ? "" : ": " + strLastLine);
}
std::string CannotStartText(const std::string& strWhy) {
  return Tr("実行プロセスを起動できません: {1}", "cannot start the run's process: {1}", strWhy);
}
std::string CannotReadResumeText(const std::string& strPath, const std::string& strWhy) {
  return Tr("前回のレポート '{1}' を読めません: {2}", "cannot read the earlier report '{1}': {2}", strPath, strWhy);
}
std::string ResumeTooLargeText(const std::string& strPath, size_t nMaxMiB) {
  return Tr("前回のレポート '{1}' が {2} MiB より大きくなっています", "the earlier report '{1}' is larger than {2} MiB", strPath,
            nMaxMiB);
}
// Brings its own colon and blank, so callers put the fault's text directly behind it.
std::string LineText(int nLine) { return Tr("{1} 行目: ", "line {1}: ", nLine); }
std::string NotAnAddressText(const std::string& strWord) {
  return Tr("\"{1}\" は IPv4 アドレス (192.168.0.1 の形) ではありません", "\"{1}\" is no IPv4 address (of the form 192.168.0.1)",
            strWord);
}
std::string ListedTwiceText(const std::string& strAddress, int nFirstLine) {
  return Tr("ルータ {1} が 2 回書かれています (最初は {2} 行目)", "router {1} is listed twice (first on line {2})", strAddress,
            nFirstLine);
}
// The numbers in braces count the arguments, not the places in the sentence: the Japanese text
// names the byte position {2} before the byte {1}. Reordering the arguments would therefore break
// both languages at once.
std::string ControlByteText(const std::string& strShownByte, std::size_t nColumn) {
  return Tr("{2} バイト目に制御文字 {1} があります", "control byte {1} at byte {2}", strShownByte, nColumn);
}
std::string QuoteNotClosedText(const std::string& strQuote, std::size_t nColumn) {
  return Tr("{2} バイト目の引用符 {1} が閉じていません", "the quote {1} at byte {2} is not closed", strQuote, nColumn);
}
std::string UnknownFrontText(const std::string& strAddress) {
  return Tr("behind={1} のルータは一覧にありません", "behind={1}: no line of the list names that router", strAddress);
}
std::string FrontLoopText(const std::string& strAddress) {
  return Tr("behind={1} でルータが互いの後ろに回ります (ループ)", "behind={1} makes a loop: the routers would sit behind each other",
            strAddress);
}
// Expects a name already made showable by the caller. The length limit comes in as an argument, so
// the message follows fleet::MAX_SITE_NAME when that changes.
std::string BadSiteNameText(const std::string& strShownName, size_t nMaxChars) {
  return Tr("サイト名 \"{1}\" は使えません (英数字と . _ - で {2} 文字まで)",
            "the site name \"{1}\" is not allowed (letters, digits, '.', '_' and '-', 1 to {2} characters)", strShownName,
            nMaxChars);
}
// The kind of password is translated by an inner Tr and then inserted as {1}. The Japanese word
// joins the following noun without a blank, while the English one needs the blanks of its
// sentence. The limit counts bytes, so a password of fewer characters can still exceed it.
std::string PasswordTooLongText(bool bAdmin, size_t nMaxBytes) {
  return Tr("{1}パスワードが {2} バイトより長くなっています", "the {1} password is longer than {2} bytes",
            Tr(bAdmin ? "管理者" : "ログイン", bAdmin ? "administrator" : "login"), nMaxBytes);
}
std::string PasswordNotSjisText(bool bAdmin) {
  return Tr("{1}パスワードにルータが受け取れない文字 (Shift_JIS にない文字) があります",
            "the {1} password holds a character the router cannot take (none of Shift_JIS)",
            Tr(bAdmin ? "管理者" : "ログイン", bAdmin ? "administrator" : "login"));
}
std::string CannotOpenListText(const std::string& strPath, const std::string& strWhy) {
  return Tr("ルータの一覧 '{1}' を開けません: {2}", "cannot open the router list '{1}': {2}", strPath, strWhy);
}
std::string NotRegularListText(const std::string& strPath) {
  return Tr("ルータの一覧 '{1}' は通常のファイルでもパイプでもありません", "the router list '{1}' is neither a regular file nor a pipe",
            strPath);
}
std::string ListTooLargeText(const std::string& strPath, size_t nMaxMiB) {
  return Tr("ルータの一覧 '{1}' が {2} MiB より大きくなっています", "the router list '{1}' is larger than {2} MiB", strPath,
            nMaxMiB);
}
std::string CannotReadListText(const std::string& strPath, const std::string& strWhy) {
  return Tr("ルータの一覧 '{1}' を読めません: {2}", "cannot read the router list '{1}': {2}", strPath, strWhy);
}
// The path is used twice, the second time inside the chmod command offered to the user. strMode
// must already be octal digits, as FleetFileErrorText makes them.
std::string ListTooOpenText(const std::string& strPath, const std::string& strMode) {
  return Tr("ルータの一覧 '{1}' のアクセス権 {2} は緩すぎます: パスワードを含むので、所有者だけが読めるようにしてください (chmod 600 '{1}')",
            "the router list '{1}' has mode {2}, too open: it holds passwords, so only its owner may read it (chmod 600 '{1}')",
            strPath, strMode);
}

}  // namespace

// The table falls back on this text, and on the next one for a running router, when the row has no
// status of its own. WaitingForWaveText builds on it too.
const char* const& TEXT_WAITING = KeptText("待機中", "waiting");
const char* const& TEXT_STARTING = KeptText("開始しています", "starting");
const char* const& TEXT_NOT_STARTED = KeptText("未開始", "not started");
// Also the beginning of OkWithSecondsText, which appends the duration directly.
const char* const& TEXT_RESULT_OK = KeptText("成功", "done");
const char* const& TEXT_RESULT_INTERRUPTED = KeptText("中断", "interrupted");
const char* const& TEXT_RESULT_KILLED = KeptText("中断 (強制終了)", "interrupted (killed)");
const char* const& TEXT_STARTED = KeptText("開始しました", "started");
const char* const& TEXT_CLEANUP_AFTER_DEATH = KeptText("実行が報告なしに終わったので、ルータの TFTP ホストを none に戻します",
    "The run ended without its report: setting the router's TFTP host back to none");
const char* const& TEXT_FLEET_INTERRUPTED = KeptText("中断します。待機中のルータは開始せず、実行中のルータは止めます (もう一度 Ctrl-C ですぐに終了)",
    "Stopping. Waiting routers are not started, running ones are stopped (Ctrl-C again ends at once)");
const char* const& TEXT_FLEET_PREFIX = KeptText("全体: ", "fleet: ");
const char* const& TEXT_NO_OWN_FILE = KeptText("このプログラム自身のファイルが見つかりません (/proc/self/exe)",
    "This program's own file cannot be found (/proc/self/exe)");

// Heads both the passed and the failed soak text. The Japanese failure text attaches a particle to
// it, so it has to remain a noun phrase.
const char* const& TEXT_SOAK_CHECK = KeptText("様子見の後の確認", "soak check");
const char* const& TEXT_NO_CHECK_RESULT = KeptText("確認が結果なしに終わりました", "the check ended without a result");

// The reverse of CFleetWords::NotStartedMessage, for a reader that has only the message.
// FAILURE_LIMIT, for example, was written as the --max-failures text and comes back as
// StopCause::FailureLimit. RolloutStop::NONE shares the interrupt text and so comes back as
// Interrupt. Any text not listed here gives Unknown; a new stop cause needs its own text and a
// line in both functions.
fleet::StopCause NotStartedCauseOf(std::string_view strMessage) {
  if (IsTextOf(strMessage, TEXT_NOT_STARTED_CANARY_MESSAGE)) return fleet::StopCause::Canary;
  if (IsTextOf(strMessage, TEXT_NOT_STARTED_LIMIT_MESSAGE)) return fleet::StopCause::FailureLimit;
  if (IsTextOf(strMessage, TEXT_NOT_STARTED_TIME_MESSAGE)) return fleet::StopCause::Window;
  if (IsTextOf(strMessage, TEXT_NOT_STARTED_WAVE_MESSAGE)) return fleet::StopCause::WaveGate;
  if (IsTextOf(strMessage, TEXT_NOT_STARTED_REPORT_MESSAGE)) return fleet::StopCause::ReportLost;
  if (IsTextOf(strMessage, TEXT_NOT_STARTED_MESSAGE)) return fleet::StopCause::Interrupt;
  return fleet::StopCause::Unknown;
}

// nTries of 0 means there is no total to show. Try 2 in 30 s then reads "unreachable; try 2 in 30
// s", and with a total of 4 it reads "unreachable; try 2/4 in 30 s".
std::string RetryWaitText(int nNextTry, int nTries, int nSeconds) {
  if (nTries == 0)
    return Tr("応答なし。{2} 秒後に再試行 ({1} 回目)", "unreachable; try {1} in {2} s", nNextTry, nSeconds);
  // The total takes place {2} here, which moves the seconds to {3}; in the text without a total
  // they are {2}.
  return Tr("応答なし。{3} 秒後に再試行 ({1}/{2})", "unreachable; try {1}/{2} in {3} s", nNextTry, nTries, nSeconds);
}

std::string WaveText(int nWave, int nWaves) { return Tr("ウェーブ {1}/{2}", "wave {1}/{2}", nWave, nWaves); }
std::string WaitingForWaveText(int nWave) { return Tr("{1} (ウェーブ {2})", "{1} (wave {2})", TEXT_WAITING, nWave); }
// English needs a singular for exactly one router; Japanese uses one form for any number. Wave 1
// of 3 with one router reads "wave 1/3 begins: 1 router".
std::string WaveStartedText(int nWave, int nWaves, size_t nRouters) {
  return Tr("{1} を始めます: ルータ {2} 台", nRouters == 1 ? "{1} begins: {2} router" : "{1} begins: {2} routers",
            WaveText(nWave, nWaves), nRouters);
}
// strOpens is a moment already put into words, while the wait is a number of seconds that
// DurationText words here. The two have to be worked out from the same opening time, or the
// sentence contradicts itself.
std::string WindowWaitText(const std::string& strOpens, int nSeconds) {
  return Tr("開始を待っています: {1} に開始 (あと {2})", "waiting for the window: opens at {1}, in {2}", strOpens,
            fleet::DurationText(std::chrono::seconds(nSeconds)));
}
std::string SoakWaitText(int nWave, int nSeconds) {
  return Tr("ウェーブ {1} の様子見: あと {2} でそのルータをもう一度確かめます",
            "wave {1} soaks: its routers are checked again in {2}", nWave,
            fleet::DurationText(std::chrono::seconds(nSeconds)));
}
std::string SoakPassedText(const std::string& strRevision) {
  return Tr("{1}: 版 {2}", "{1}: revision {2}", TEXT_SOAK_CHECK, strRevision);
}
std::string SoakFailedText(const std::string& strWhat) {
  return Tr("{1}で関門を通りません: {2}", "{1} failed the gate: {2}", TEXT_SOAK_CHECK, strWhat);
}
// Picks the shortest form that still names the moment: seconds appear when they are not 00, the
// date when the moment is at least 24 hours ahead.
std::string MomentText(fleet::WallTime tWhen, fleet::WallTime tNow) {
  // Seconds only when the moment has some.
  const bool bSeconds = fleet::LocalTimeText(tWhen, "%S") != "00";
  // Within 24 hours ahead a clock time occurs once, so it needs no date. At exactly 24 hours the
  // same clock time would be read as now, so the comparison is strict and the date appears. A
  // moment already past gives a negative difference and also gets the form without a date.
  return fleet::LocalTimeText(tWhen, tWhen - tNow < std::chrono::hours(24)
                                         ? (bSeconds ? "%H:%M:%S" : "%H:%M")
                                         : (bSeconds ? "%Y-%m-%d %H:%M:%S" : "%Y-%m-%d %H:%M"));
}

// This and the stop texts after it speak of the whole rollout and carry the number of routers left
// out, where the not-started messages speak of a single router.
std::string CanaryStoppedText(size_t nNotStarted) {
  return Tr("カナリアのルータがうまく終わらなかったので止めました。開始しなかったルータ {1} 台",
            "the rollout stopped: a canary router did not end well; {1} routers were not started", nNotStarted);
}
// The limit comes as text because the settings allow a count or a share in percent, and a bare
// number could not tell which was meant.
std::string FailureLimitStoppedText(const std::string& strLimit, size_t nNotStarted) {
  return Tr("失敗の上限 (--max-failures {1}) に達したので止めました。開始しなかったルータ {2} 台",
            "the rollout stopped: the failure limit (--max-failures {1}) was reached; {2} routers were not started",
            strLimit, nNotStarted);
}
std::string TimeStoppedText(const std::string& strWhen, size_t nNotStarted) {
  return Tr("{1} (--stop-starting-at) を過ぎたので止めました。開始しなかったルータ {2} 台",
            "the rollout stopped: no router starts after {1} (--stop-starting-at); {2} routers were not started",
            strWhen, nNotStarted);
}
std::string ReportLostStoppedText(size_t nNotStarted) {
  return Tr("レポートにルータの行を書けなかったので止めました。開始しなかったルータ {1} 台",
            "the rollout stopped: a router's line could not be written to the report; {1} routers were not started",
            nNotStarted);
}
std::string WaveGateStoppedText(const fleet::WaveGateVerdict& gate, size_t nNotStarted) {
  // Multiplies before dividing, since 2 / 3 in integers would already be 0. The share is rounded
  // down: 2 of 3 gives 66, and 199 of 200 gives 99, so 100 never appears while a judged router is
  // missing. With none judged, 100 avoids a division by zero.
  const int nShare = gate.nJudged > 0 ? gate.nGood * 100 / gate.nJudged : 100;
  const std::string strShare = Tr("{1}/{2} ({3} %)", "{1}/{2} ({3} %)", gate.nGood, gate.nJudged, nShare);
  // The soak phrase brings its own leading blank in English and is empty otherwise, so the
  // sentence closes up without it. Wave 1 of 3 with 2 of 3 good and 90 needed reads "wave 1/3 did
  // not pass its gate: 2/3 (66 %) done, 90 % needed".
  return Tr("{1} が{2}関門を通らなかったので止めました: 成功 {3}、必要 {4} % (--wave-success)。開始しなかったルータ {5} 台",
            "the rollout stopped: {1} did not pass its gate{2}: {3} done, {4} % needed (--wave-success); {5} routers were "
            "not started",
            WaveText(gate.nWave, gate.nWaves), gate.bSoak ? Tr("様子見の後の確認で", " after its soak") : "", strShare,
            gate.nNeededPercent, nNotStarted);
}
// Meant for at least one address; an empty list would leave the sentence ending at its colon.
std::string WithoutLineText(const std::vector<std::string>& vecAddresses) {
  return Tr("レポートは不完全です。行のないルータ: {1}", "the report is incomplete; no line for: {1}", ListOf(vecAddresses));
}
// Shows all four counts even when they are zero, unlike SummaryText, which leaves some out.
std::string PlanCountsText(int nUpgrade, int nSkip, int nRefuse, int nUnreachable) {
  return Tr("計画: 更新 {1}  スキップ {2}  拒否 {3}  応答なし {4}", "plans: upgrade {1}  skip {2}  refuse {3}  unreachable {4}",
            nUpgrade, nSkip, nRefuse, nUnreachable);
}
std::string StoppedByText(const std::string& strResult) {
  return Tr("ロールアウトを止めたルータ: {1}", "stopped the rollout: {1}", strResult);
}

std::string ResumeLineUnreadableText(const std::string& strPath, int nLine) {
  return Tr("{1}: {2} 行目はレポートの行 (\"address\" と \"result\" を持つ JSON オブジェクト) ではありません",
            "{1}: line {2} is no report line (a JSON object with \"address\" and \"result\")", strPath, nLine);
}
std::string ResumeCountsText(size_t nDone, size_t nLeft) {
  return Tr("再開: 済みのルータ {1} 台、実行するルータ {2} 台", "resuming: {1} routers already done, {2} to run", nDone, nLeft);
}
std::string StopTimePastText(const std::string& strWhen) {
  return Tr("--stop-starting-at の時刻 {1} は過ぎています", "the moment of --stop-starting-at {1} has passed", strWhen);
}
// The list's size is named twice, as the shortfall and as the value to type. A last step of 10 for
// 12 routers ends in "end it with 100% or 12".
std::string WavesShortText(int nLastStep, size_t nRouters) {
  return Tr("--waves の最後 ({1} 台) が一覧の {2} 台に届きません。最後を 100% か {2} にしてください",
            "--waves ends at {1} routers, short of the list's {2}: end it with 100% or {2}", nLastStep, nRouters);
}

// The interruption comes first because a result column that is too narrow keeps the beginning of
// its text and loses the end.
std::string InterruptedAfterErrorText(const std::string& strErrorLine) {
  return Tr("{1}、{2}", "{1}, {2}", TEXT_RESULT_INTERRUPTED, strErrorLine);
}

// The total is taken from the TFTP client's own wait in milliseconds, so the shown limit cannot
// drift from the real one. The table asks for this text from second 0 on; -1 means no flash write
// is waited for.
std::string FlashWaitText(int nSeconds) {
  return Tr("書き込み待ち {1}/{2} s", "flash write {1}/{2} s", nSeconds, TFTP_FLASH_WAIT_MS / 1000);
}

// The translated text is itself the number format, with its leading blank. 83.27 seconds give
// "done (83.3 s)", so both languages must keep one %.1f.
std::string OkWithSecondsText(double dSeconds) {
  return std::string(TEXT_RESULT_OK) + Format(Tr(" (%.1f 秒)", " (%.1f s)"), dSeconds);
}

std::string MoreRoutersText(size_t nHidden) { return Tr("... ほかに {1} 台", "... {1} more", nHidden); }

// Done, failed, running and waiting appear at any value; refused, timed out and interrupted appear
// when they are not zero, which keeps the line short. Three done and one timed out after 125 s
// read "done 3  failed 0  timed out 1  running 0  waiting 0  elapsed 2:05".
std::string SummaryText(const FleetCounts& c, int nElapsedSeconds) {
  std::string s = Tr("成功 {1}", "done {1}", c.nDone);
  if (c.nRefused > 0) s += Tr("  拒否 {1}", "  refused {1}", c.nRefused);
  s += Tr("  失敗 {1}", "  failed {1}", c.nFailed);
  if (c.nTimedOut > 0) s += Tr("  時間切れ {1}", "  timed out {1}", c.nTimedOut);
  if (c.nInterrupted > 0) s += Tr("  中断 {1}", "  interrupted {1}", c.nInterrupted);
  s += Tr("  実行中 {1}  待機中 {2}", "  running {1}  waiting {2}", c.nRunning, c.nWaiting);
  char sz[48];
  // Uses snprintf for the padded seconds, so both languages need the same two integers in this
  // order. Minutes are not carried into hours: 3725 s show as 62:05. As the last part of the line,
  // the time is the first thing lost when the table fits the summary to a narrow terminal.
  std::snprintf(sz, sizeof sz, Tr("  経過 %d:%02d", "  elapsed %d:%02d"), nElapsedSeconds / 60, nElapsedSeconds % 60);
  return s + sz;
}

// Builds the same "file: line N: " beginning as FleetFileErrorText, so this complaint reads like
// the other faults of the list.
std::string SeparateAdminNeedsAdminText(const std::string& strFile, int nLine) {
  return strFile + ": " + LineText(nLine) +
         Tr("--separate-admin では、ログインパスワードの後に管理者パスワードが必要です",
            "with --separate-admin, the administrator password must follow the login password");
}
std::string FlashingRoutersText(const std::vector<std::string>& vecAddresses) {
  return Tr("FROM に書き込み中のルータがあります。書き込みが終わるまで電源を切らないでください: {1}",
            "Routers are writing their flash ROM. Do not switch them off until the write is over: {1}",
            ListOf(vecAddresses));
}

std::string CannotMakePipeText(const std::string& strWhy) { return Tr("パイプを作れません: {1}", "cannot make a pipe: {1}", strWhy); }
std::string PollFailedText(const std::string& strWhy) { return Tr("poll が失敗しました: {1}", "poll failed: {1}", strWhy); }

// Faults with their own explanation return from the switch; the rest fall through to the system's
// reason.
std::string ResumeErrorText(const std::string& strPath, const fleet::ResumeError& error) {
  switch (error.fault) {
    case fleet::ResumeFault::LineUnreadable: return ResumeLineUnreadableText(strPath, error.nLine);
    case fleet::ResumeFault::TooLarge: return ResumeTooLargeText(strPath, fleet::MAX_RESUME_MIB);
    case fleet::ResumeFault::Held: return ReportHeldText(strPath);
    // A timeout has no errno that explains it, so the time limit is given as the reason in place
    // of strerror.
    case fleet::ResumeFault::TimedOut:
      return CannotReadResumeText(strPath, WriterTooSlowText(platform::PIPE_READ_LIMIT_MS));
    case fleet::ResumeFault::CannotRead:
    case fleet::ResumeFault::Interrupted:  // nothing is said: the program ends as stopped
    case fleet::ResumeFault::None: break;
  }
  // Uses the errno stored in the error, because the global one may have been overwritten by calls
  // made since the failure.
  return CannotReadResumeText(strPath, std::strerror(error.nErrno));
}

// Words the faults found within the list's text, without the file's name, for callers that name it
// themselves.
std::string FleetFileFaultText(const fleet::FleetFileError& error) {
  using fleet::FleetFileFault;
  // Line numbers begin at 1; 0 means the fault belongs to no line and gets no prefix.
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
    // Concerns the whole list, so no line is named even if the error carries one.
    case FleetFileFault::NoAddress: return TEXT_NO_ADDRESS;
    // The faults of opening and reading the file end up here when this function is called
    // directly, and yield no more than the line prefix. FleetFileErrorText words them before it
    // hands the others over, so a new fault needs a case in one of the two functions.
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
      // Room for seven octal digits and the NUL. %04o pads to the four digits chmod users know:
      // the value 420 becomes "0644".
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
  // The error table's text is Shift_JIS while strWhy is UTF-8, so the table's part is converted
  // before joining; a string in two encodings could not be displayed.
  return platform::SjisToUtf8(CErrorMessage::GetText(ERR_OTHER)) + " <" + strWhy + ">";
}

}  // namespace

// The message must be one that NotStartedCauseOf knows. The switch has no default, so a compiler
// that checks enum switches can point out a new stop cause here. NONE falls back on the interrupt
// text.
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

// Wraps in three layers: how the process ended, the sentence that no result came, and the general
// error's form with the reason in angle brackets. death.nValue is a signal number or an exit
// status depending on death.how, and the silent seconds count just for Silent.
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

// An event that concerns no router leaves out the address together with its blank. With an
// address, a hook that exits with 1 gives "--on-event (EVENT ADDRESS): ended with status 1".
std::string HookFailedText(const fleet::HookFailure& failure) {
  std::string strText = "--on-event (" + failure.strEvent + (failure.strAddress.empty() ? "" : " " + failure.strAddress) + "): ";
  switch (failure.how) {
    case fleet::HookFailure::How::Status: strText += HowStatusText(failure.nValue); break;
    case fleet::HookFailure::How::Signal: strText += HowSignalText(failure.nValue); break;
    case fleet::HookFailure::How::TimedOut:
      strText += Tr("{1} 秒を過ぎたので終了させました", "ran over {1} s and was ended", fleet::CEventHooks::TIME_LIMIT.count());
      break;
    case fleet::HookFailure::How::CannotStart: strText += Tr("起動できません", "cannot start"); break;
  }
  // The detail brings its own colon, so a failure without one ends cleanly. It passes through
  // ShownWord because its characters are not chosen by this program.
  return failure.strDetail.empty() ? strText : strText + ": " + ShownWord(failure.strDetail);
}

// The arguments are started, then failed, and English names them the other way round: 10 started
// and 2 failed read "2 of 10 hooks failed". The clause about dropped events, with the grace time
// that explains them, is added when there are any.
std::string HooksSummaryText(size_t nStarted, size_t nFailed, size_t nDropped) {
  std::string strText = Tr("--on-event: {1} 回のうち {2} 回失敗", "--on-event: {2} of {1} hooks failed", nStarted, nFailed);
  if (nDropped > 0)
    strText += Tr("、フックに渡せなかった出来事 {1} 件 (終わった後は {2} 秒だけ待ちます)",
                  "; {1} events never reached a hook (the end waits {2} s for them)", nDropped,
                  fleet::CEventHooks::END_GRACE.count());
  return strText;
}

std::string OnEventNotRunnableText(const std::string& strProgram) {
  return Tr("--on-event: '{1}' は実行できるプログラムではありません", "--on-event: '{1}' is no program that can be run",
            ShownWord(strProgram));
}

// Japanese names the total before the ended routers, hence {2} before {1}; the arguments stay in
// the order ended, total.
std::string LiveProgressText(const fleet::LiveProgress& progress) {
  return Tr("ロールアウトの途中です: {2} 台中 {1} 台が終わりました (ルータが終わるたびに書き直します)",
            "The rollout is going on: {1} of its {2} routers have ended (rewritten as they end)", progress.nEnded,
            progress.nRouters);
}

// An empty result means the password is acceptable, so callers test for that. One problem is
// reported at a time, the one CheckPassword settles on. Wrong characters and excess length use the
// same sentences as the router list, so a password is refused in the same words wherever it was
// entered.
std::string PasswordFault(const std::string& strUtf8, bool bAdmin) {
  switch (fleet::CheckPassword(strUtf8)) {
    case fleet::PasswordProblem::HoldsNul:
      return Tr("{1}パスワードに NUL バイトがあります", "the {1} password holds a NUL byte",
                Tr(bAdmin ? "管理者" : "ログイン", bAdmin ? "administrator" : "login"));
    case fleet::PasswordProblem::NotSjis: return PasswordNotSjisText(bAdmin);
    case fleet::PasswordProblem::TooLong: return PasswordTooLongText(bAdmin, MAX_PASSWORD_BYTES);
    case fleet::PasswordProblem::None: break;
  }
  return "";
}

}  // namespace cli
