#include "cli/password_rules.h"

#include "cli/fleet_texts.h"
#include "fleet/password_rule.h"

namespace cli {

std::string PasswordFault(const std::string& strUtf8, bool bAdmin) {
  switch (fleet::CheckPassword(strUtf8)) {
    case fleet::PasswordProblem::NotSjis: return PasswordNotSjisText(bAdmin);
    case fleet::PasswordProblem::TooLong: return PasswordTooLongText(bAdmin, MAX_PASSWORD_BYTES);
    case fleet::PasswordProblem::None: break;
  }
  return "";
}

}  // namespace cli
