/*
 * Counts the password's length in Shift_JIS bytes, not in UTF-8, so text that cannot be converted
 * is refused before its length is looked at.
 */
#include "cli/password_rules.h"

#include "cli/fleet_texts.h"
#include "platform/sjis_text.h"

namespace cli {

std::string PasswordFault(const std::string& strUtf8, bool bAdmin) {
  std::optional<std::string> sjis = platform::Utf8ToSjis(strUtf8);
  if (!sjis) return PasswordNotSjisText(bAdmin);
  std::size_t nBytes = sjis->size();
  std::fill(sjis->begin(), sjis->end(), '\0');
  if (nBytes > MAX_PASSWORD_BYTES) return PasswordTooLongText(bAdmin, MAX_PASSWORD_BYTES);
  return "";
}

}  // namespace cli
