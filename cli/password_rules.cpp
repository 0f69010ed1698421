/*
 * Tests one password for NUL bytes, then for characters Shift_JIS lacks, then for length, and
 * returns the text of the first fault found.
 */
#include "cli/password_rules.h"

#include "cli/cli_language.h"
#include "cli/fleet_texts.h"
#include "platform/sjis_text.h"

namespace cli {

std::string PasswordFault(const std::string& strUtf8, bool bAdmin) {
  if (strUtf8.find('\0') != std::string::npos)
    return bAdmin ? Tr("管理者パスワードに NUL バイトがあります", "the administrator password holds a NUL byte")
                  : Tr("ログインパスワードに NUL バイトがあります", "the login password holds a NUL byte");
  std::optional<std::string> sjis = platform::Utf8ToSjis(strUtf8);
  if (!sjis) return PasswordNotSjisText(bAdmin);
  // The limit counts Shift_JIS bytes: a hiragana letter is two here, three in UTF-8.
  std::size_t nBytes = sjis->size();
  std::fill(sjis->begin(), sjis->end(), '\0');
  if (nBytes > MAX_PASSWORD_BYTES) return PasswordTooLongText(bAdmin, MAX_PASSWORD_BYTES);
  return "";
}

}  // namespace cli
