#include "fleet/password_rule.h"

#include <algorithm>

#include "platform/sjis_text.h"
#include "run/run_states.h"

namespace fleet {

PasswordProblem CheckPassword(const std::string& strUtf8) {
  if (strUtf8.find('\0') != std::string::npos) return PasswordProblem::HoldsNul;
  std::optional<std::string> sjis = platform::Utf8ToSjis(strUtf8);
  if (!sjis) return PasswordProblem::NotSjis;
  const std::size_t nBytes = sjis->size();
  std::fill(sjis->begin(), sjis->end(), '\0');
  return nBytes > MAX_PASSWORD_BYTES ? PasswordProblem::TooLong : PasswordProblem::None;
}

}  // namespace fleet
