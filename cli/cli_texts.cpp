#include "cli/cli_texts.h"

#include <cstdio>

#include "cli/error_line.h"
#include "platform/sjis_text.h"
#include "texts/error_message.h"
#include "texts/router_check_texts.h"
#include "texts/status_texts.h"

namespace cli {

// The command line speaks the program's Japanese texts whatever the locale.
std::string ErrorText(int nCode) { return platform::SjisToUtf8(CErrorMessage::GetText(nCode, UiLanguage::JAPANESE)); }

std::string ErrorLine(int nCode, const char* pszExtraSjis) {
  std::string strText = ErrorText(nCode);
  if (pszExtraSjis != nullptr) strText += " <" + platform::SjisToUtf8(pszExtraSjis) + ">";
  return FormatErrorLine(nCode, strText);
}

std::string StatusText(int nTftpState) {
  if (nTftpState < 0 || nTftpState >= TFTP_STATUS_TEXT_COUNT) return "";
  return platform::SjisToUtf8(g_tftpStatusText[nTftpState].japanese);
}

std::string CheckHintText() {
  std::string hint = platform::SjisToUtf8(ROUTER_CHECK_HINT_TEXT.japanese);
  std::string lines;
  for (char c : hint)
    if (c != '\r') lines += c;
  return lines;
}

const char* const TEXT_ROUTER_ANSWERED = "ルータが応答しました";
const char* const TEXT_STOPPING =
    "中断します。ルータの TFTP ホスト設定を元に戻してから終了します (もう一度 Ctrl-C ですぐに終了)";
const char* const TEXT_FLASH_WRITING =
    "ルータはフラッシュ ROM に書き込んでいます。書き込みが終わるまで電源を切らないでください。"
    "応答の待ち合わせだけを止めて終了します";
const char* const TEXT_CLEANING_UP =
    "失敗の後始末 (TFTP ホストを none に戻す) を続けています (もう一度 Ctrl-C ですぐに終了)";
const char* const TEXT_FINISHING = "転送は終わっています。終了処理を続けます";
const char* const TEXT_ENDING_NOW = "すぐに終了します";
const char* const TEXT_INTERRUPTED = "中断されました";
const char* const TEXT_CLEANUP_REFUSED =
    "ルータの TFTP ホストを none に戻せませんでした: このPCからの TFTP を受け付けたままかもしれません";


std::string TimeLimitText(int nSeconds) {
  return "制限時間 (" + std::to_string(nSeconds) + " 秒) を過ぎたので中断します";
}
const char* const TEXT_PROMPT_LOGIN = "ログインパスワード: ";
const char* const TEXT_PROMPT_ADMIN = "管理者パスワード: ";

}  // namespace cli
