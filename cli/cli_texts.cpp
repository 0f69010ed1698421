#include "cli/cli_texts.h"

#include <cstdio>
#include <cstring>

#include "cli/cli_language.h"
#include "cli/error_line.h"
#include "cli/file_texts.h"
#include "console/console_errors.h"
#include "fleet/report_file.h"
#include "platform/sjis_text.h"
#include "texts/error_message.h"
#include "texts/router_check_texts.h"
#include "texts/shown_word.h"
#include "texts/status_texts.h"

namespace cli {

// The error table's and the status line's texts in the language chosen
// (cli_language.h), as the window program shows them.
std::string ErrorText(int nCode) { return platform::SjisToUtf8(CErrorMessage::GetText(nCode, CurrentUiLanguage())); }

std::string ConsoleErrorText(int nCode, unsigned nWaitedMs) {
  std::string strText = ErrorText(nCode);
  if (nCode != ERR_NO_ROUTER_REPLY || nWaitedMs == 0) return strText;
  char szSeconds[32];
  if (nWaitedMs % 1000 == 0) {
    std::snprintf(szSeconds, sizeof szSeconds, "%u", nWaitedMs / 1000);
  } else {
    std::snprintf(szSeconds, sizeof szSeconds, "%.1f", nWaitedMs / 1000.0);
  }
  return strText + Tr(" (", " (waited ") + szSeconds + Tr(" 秒待ちました)", " s)");
}

std::string ErrorLine(int nCode, const char* pszExtraSjis) {
  std::string strText = ErrorText(nCode);
  // The router's own words: shown with their control bytes escaped.
  if (pszExtraSjis != nullptr) strText += " <" + ShownText(platform::SjisToUtf8(pszExtraSjis)) + ">";
  return FormatErrorLine(nCode, strText);
}

std::string StatusText(int nTftpState) {
  if (nTftpState < 0 || nTftpState >= TFTP_STATUS_TEXT_COUNT) return "";
  return platform::SjisToUtf8(g_tftpStatusText[nTftpState].Shown());
}

std::string CheckHintText() {
  std::string hint = platform::SjisToUtf8(ROUTER_CHECK_HINT_TEXT.Shown());
  std::string lines;
  for (char c : hint)
    if (c != '\r') lines += c;
  return lines;
}

namespace {

CCliText g_textRouterAnswered{"ルータが応答しました",
    "A router answered"};
CCliText g_textStopping{"中断します。ルータの TFTP ホスト設定を元に戻してから終了します (もう一度 Ctrl-C ですぐに終了)",
    "Stopping. The router's TFTP host setting is put back first (Ctrl-C again ends at once)"};
CCliText g_textFlashWriting{"ルータはフラッシュ ROM に書き込んでいます。書き込みが終わるまで電源を切らないでください。"
    "応答の待ち合わせだけを止めて終了します",
    "The router is writing its flash ROM. Do not switch it off until the write is over. "
    "Only the waiting for its answer stops"};
CCliText g_textCleaningUp{"失敗の後始末 (TFTP ホストを none に戻す) を続けています (もう一度 Ctrl-C ですぐに終了)",
    "Still cleaning up after the failure (setting the TFTP host back to none) (Ctrl-C again ends at once)"};
CCliText g_textFinishing{"転送は終わっています。終了処理を続けます",
    "The transfer is over. Finishing"};
CCliText g_textEndingNow{"すぐに終了します",
    "Ending now"};
CCliText g_textInterrupted{"中断されました",
    "Interrupted"};
CCliText g_textCleanupRefused{"ルータの TFTP ホストを none に戻せませんでした: このPCからの TFTP を受け付けたままかもしれません",
    "The router's TFTP host could not be set back to none: it may still accept TFTP from this PC"};
CCliText g_textCleanupDone{"ルータの TFTP ホストを none に戻しました",
    "The router's TFTP host is set back to none"};
CCliText g_textVerifyStopping{"版の確認を中止します",
    "Stopping the check of the new revision"};
CCliText g_textRestoreFailed{"ルータの TFTP ホスト設定を元に戻せませんでした: このPCからの TFTP を受け付けたままかもしれません",
    "The router's TFTP host setting could not be set back: it may still accept TFTP from this PC"};
CCliText g_textNotSentAgain{"前回の実行でイメージを受け取ったので送り直しません (送るには --force)",
                            "it received the image in an earlier run: not sent again (--force sends it)"};
CCliText g_textRestoreUnknown{"更新前の TFTP ホスト設定を読み切れなかったので元に戻していません: このPCのままです",
    "The TFTP host setting before the upgrade could not be read whole, so it was not set back: it stays this PC"};
CCliText g_textPromptLogin{"ログインパスワード: ",
    "Login password: "};
CCliText g_textPromptAdmin{"管理者パスワード: ",
    "Administrator password: "};

CCliText g_textChecking{"コンソールを確認しています",
    "checking the console"};
CCliText g_textNoPlanWithoutPasswords{
    "ルータはパスワードを求めています: 計画を立てるには --password-file, --password-stdin か --password-fd を指定してください",
    "the router asks for passwords: give --password-file, --password-stdin or --password-fd to plan its upgrade"};

}  // namespace

const char* const& TEXT_ROUTER_ANSWERED = g_textRouterAnswered.Shown();
const char* const& TEXT_STOPPING = g_textStopping.Shown();
const char* const& TEXT_FLASH_WRITING = g_textFlashWriting.Shown();
const char* const& TEXT_CLEANING_UP = g_textCleaningUp.Shown();
const char* const& TEXT_FINISHING = g_textFinishing.Shown();
const char* const& TEXT_ENDING_NOW = g_textEndingNow.Shown();
const char* const& TEXT_INTERRUPTED = g_textInterrupted.Shown();
const char* const& TEXT_CLEANUP_REFUSED = g_textCleanupRefused.Shown();
const char* const& TEXT_CLEANUP_DONE = g_textCleanupDone.Shown();
const char* const& TEXT_VERIFY_STOPPING = g_textVerifyStopping.Shown();
const char* const& TEXT_RESTORE_FAILED = g_textRestoreFailed.Shown();
const char* const& TEXT_RESTORE_UNKNOWN = g_textRestoreUnknown.Shown();
const char* const& TEXT_NOT_SENT_AGAIN = g_textNotSentAgain.Shown();
const char* const& TEXT_PROMPT_LOGIN = g_textPromptLogin.Shown();
const char* const& TEXT_PROMPT_ADMIN = g_textPromptAdmin.Shown();
const char* const& TEXT_CHECKING = g_textChecking.Shown();
const char* const& TEXT_NO_PLAN_WITHOUT_PASSWORDS = g_textNoPlanWithoutPasswords.Shown();

std::string SkippedText(const std::string& strRevision) {
  return Tr("ルータは既に内蔵の版 ", "The router runs the built-in revision ") + strRevision +
         Tr(" で動いています: 何も変えませんでした", " already: nothing changed");
}

std::string VerifyingText(int nTry) {
  return Tr("ファームウェアの版を確かめています (", "Checking the firmware revision (try ") + std::to_string(nTry) +
         Tr(" 回目)", ")");
}

std::string VerifiedText(const std::string& strRevision) {
  return Tr("ルータは新しい版 ", "The router runs the new revision ") + strRevision + Tr(" で動いています", "");
}

std::string WithRevisionText(const std::string& strText, const std::string& strRevision) {
  return strText + Tr(" (版 ", " (revision ") + strRevision + ")";
}

std::string ReportOpenFailedText(const std::string& strPath, int nErrno) {
  if (nErrno == fleet::CReportFile::REPORT_HELD) return ReportHeldText(strPath);
  return Tr("レポートファイル '", "cannot write the report file '") + strPath + Tr("' に書けません: ", "': ") +
         OpenFailureText(strPath, nErrno);
}

std::string ReportWriteFailedText(const std::string& strWhy) {
  return Tr("レポートを書けませんでした: ", "the report could not be written: ") + strWhy;
}

std::string TimeLimitText(int nSeconds) {
  return Tr("制限時間 (", "Past the time limit (") + std::to_string(nSeconds) +
         Tr(" 秒) を過ぎたので中断します", " s): stopping");
}

}  // namespace cli
