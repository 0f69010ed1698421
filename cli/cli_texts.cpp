#include "cli/cli_texts.h"

#include <cstdio>
#include <cstring>

#include "cli/cli_language.h"
#include "cli/exit_status.h"
#include "cli/file_texts.h"
#include "console/console_errors.h"
#include "fleet/error_line.h"
#include "fleet/report_file.h"
#include "platform/fd_output.h"
#include "platform/sjis_text.h"
#include "texts/error_message.h"
#include "texts/shown_word.h"
#include "texts/status_texts.h"

namespace cli {

void Complain(const std::string& strText) { platform::WriteAll(2, "zb-firmcast-cli: " + strText + "\n"); }

int UsageError(const std::string& strText) {
  Complain(strText);
  platform::WriteAll(2, Tr("使い方は zb-firmcast-cli --help を見てください\n", "See zb-firmcast-cli --help for the usage\n"));
  return EXIT_USAGE;
}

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
  return Tr("{1} ({2} 秒待ちました)", "{1} (waited {2} s)", strText, szSeconds);
}

std::string ErrorLine(int nCode, const char* pszExtraSjis) {
  std::string strText = ErrorText(nCode);
  // The router's own words: shown with their control bytes escaped.
  if (pszExtraSjis != nullptr) strText += " <" + ShownText(platform::SjisToUtf8(pszExtraSjis)) + ">";
  return fleet::FormatErrorLine(nCode, strText);
}

std::string StatusText(int nTftpState) {
  // The state is used as an index into the table, so a number outside it gives an empty text
  // instead of a read past the ends.
  if (nTftpState < 0 || nTftpState >= TFTP_STATUS_TEXT_COUNT) return "";
  return platform::SjisToUtf8(g_tftpStatusText[nTftpState].Shown());
}

std::string UnreachableHintText(const std::string& strAddress) {
  return Tr("。ルータへのケーブル、この PC とルータのネットワーク設定、アドレス {1} を確かめてください",
            " Check the cable to the router, the network settings of this PC and of the router, and the address {1}.",
            strAddress);
}

const char* const& TEXT_ROUTER_ANSWERED = KeptText("ルータが応答しました", "A router answered");
const char* const& TEXT_STOPPING = KeptText("中断します。ルータの TFTP ホスト設定を元に戻してから終了します (もう一度 Ctrl-C ですぐに終了)",
    "Stopping. The router's TFTP host setting is put back first (Ctrl-C again ends at once)");
const char* const& TEXT_FLASH_WRITING = KeptText(
    "ルータはフラッシュ ROM に書き込んでいます。書き込みが終わるまで電源を切らないでください。応答の待ち合わせだけを止めて終了します",
    "The router is writing its flash ROM. Do not switch it off until the write is over. Only the waiting for its answer stops");
const char* const& TEXT_CLEANING_UP = KeptText("失敗の後始末 (TFTP ホストを none に戻す) を続けています (もう一度 Ctrl-C ですぐに終了)",
    "Still cleaning up after the failure (setting the TFTP host back to none) (Ctrl-C again ends at once)");
const char* const& TEXT_FINISHING = KeptText("転送は終わっています。終了処理を続けます", "The transfer is over. Finishing");
const char* const& TEXT_ENDING_NOW = KeptText("すぐに終了します", "Ending now");
const char* const& TEXT_INTERRUPTED = KeptText("中断されました", "Interrupted");
const char* const& TEXT_CLEANUP_REFUSED = KeptText("ルータの TFTP ホストを none に戻せませんでした: このPCからの TFTP を受け付けたままかもしれません",
    "The router's TFTP host could not be set back to none: it may still accept TFTP from this PC");
const char* const& TEXT_CLEANUP_DONE = KeptText("ルータの TFTP ホストを none に戻しました",
    "The router's TFTP host is set back to none");
const char* const& TEXT_VERIFY_STOPPING = KeptText("版の確認を中止します", "Stopping the check of the new revision");
const char* const& TEXT_RESTORE_FAILED = KeptText("ルータの TFTP ホスト設定を元に戻せませんでした: このPCからの TFTP を受け付けたままかもしれません",
    "The router's TFTP host setting could not be set back: it may still accept TFTP from this PC");
const char* const& TEXT_RESTORE_UNKNOWN = KeptText("更新前の TFTP ホスト設定を読み切れなかったので元に戻していません: このPCのままです",
    "The TFTP host setting before the upgrade could not be read whole, so it was not set back: it stays this PC");
const char* const& TEXT_NOT_SENT_AGAIN = KeptText("前回の実行でイメージを受け取ったので送り直しません (送るには --force)",
    "it received the image in an earlier run: not sent again (--force sends it)");
const char* const& TEXT_PROMPT_LOGIN = KeptText("ログインパスワード: ", "Login password: ");
const char* const& TEXT_PROMPT_ADMIN = KeptText("管理者パスワード: ", "Administrator password: ");
const char* const& TEXT_CHECKING = KeptText("コンソールを確認しています", "checking the console");
const char* const& TEXT_NO_PLAN_WITHOUT_PASSWORDS = KeptText("ルータはパスワードを求めています: 計画を立てるには --password-file, --password-stdin か --password-fd を指定してください",
    "the router asks for passwords: give --password-file, --password-stdin or --password-fd to plan its upgrade");

std::string SkippedText(const std::string& strRevision) {
  return Tr("ルータは既に内蔵の版 {1} で動いています: 何も変えませんでした",
            "The router runs the built-in revision {1} already: nothing changed", strRevision);
}

std::string VerifyingText(int nTry, const std::optional<std::string>& lastRevision) {
  return Tr("版を確かめています、{1} 回目", "verifying, try {1}", nTry) +
         (lastRevision ? Tr("、版 {1}", ", revision {1}", *lastRevision) : "");
}

std::string VerifiedText(const std::string& strRevision) {
  return Tr("ルータは新しい版 {1} で動いています", "The router runs the new revision {1}", strRevision);
}

std::string WithRevisionText(const std::string& strText, const std::string& strRevision) {
  return Tr("{1} (版 {2})", "{1} (revision {2})", strText, strRevision);
}

std::string ReportOpenFailedText(const std::string& strPath, int nErrno) {
  if (nErrno == fleet::CReportFile::REPORT_HELD) return ReportHeldText(strPath);
  return Tr("レポートファイル '{1}' に書けません: {2}", "cannot write the report file '{1}': {2}", strPath,
            OpenFailureText(strPath, nErrno));
}

std::string ReportWriteFailedText(const std::string& strWhy) {
  return Tr("レポートを書けませんでした: {1}", "the report could not be written: {1}", strWhy);
}

std::string TimeLimitText(int nSeconds) {
  return Tr("制限時間 ({1} 秒) を過ぎたので中断します", "Past the time limit ({1} s): stopping", nSeconds);
}

namespace {

class CCliRunWords final : public fleet::IRunWords {
 public:
  std::string Say(fleet::RunSay what) const override {
    switch (what) {
      case fleet::RunSay::Interrupted: return TEXT_INTERRUPTED;
      case fleet::RunSay::RouterAnswered: return TEXT_ROUTER_ANSWERED;
      case fleet::RunSay::Stopping: return TEXT_STOPPING;
      case fleet::RunSay::FlashWriting: return TEXT_FLASH_WRITING;
      case fleet::RunSay::CleaningUp: return TEXT_CLEANING_UP;
      case fleet::RunSay::Finishing: return TEXT_FINISHING;
      case fleet::RunSay::VerifyStopping: return TEXT_VERIFY_STOPPING;
      case fleet::RunSay::EndingNow: return TEXT_ENDING_NOW;
      case fleet::RunSay::CleanupRefused: return TEXT_CLEANUP_REFUSED;
      case fleet::RunSay::CleanupDone: return TEXT_CLEANUP_DONE;
      case fleet::RunSay::RestoreFailed: return TEXT_RESTORE_FAILED;
      case fleet::RunSay::RestoreUnknown: return TEXT_RESTORE_UNKNOWN;
      case fleet::RunSay::NotSentAgain: return TEXT_NOT_SENT_AGAIN;
    }
    return "";
  }
  std::string ErrorText(int nCode, unsigned nWaitedMs) const override { return ConsoleErrorText(nCode, nWaitedMs); }
  std::string StatusText(int nTftpState) const override { return cli::StatusText(nTftpState); }
  std::string Verifying(int nTry, const std::optional<std::string>& lastRevision) const override {
    return VerifyingText(nTry, lastRevision);
  }
  std::string Verified(const std::string& strRevision) const override { return VerifiedText(strRevision); }
  std::string Skipped(const std::string& strRevision) const override { return SkippedText(strRevision); }
  std::string WithRevision(const std::string& strText, const std::string& strRevision) const override {
    return WithRevisionText(strText, strRevision);
  }
  std::string TimeLimit(int nSeconds) const override { return TimeLimitText(nSeconds); }
};

}  // namespace

const fleet::IRunWords& CliRunWords() {
  static const CCliRunWords words;
  return words;
}

}  // namespace cli
