#include "fleet/password_rule.h"

#include "platform/secret_text.h"
#include "platform/sjis_text.h"
#include "run/run_states.h"

namespace fleet {

PasswordProblem CheckPassword(const std::string& strUtf8) {
  if (strUtf8.find('\0') != std::string::npos) return PasswordProblem::HoldsNul;
  std::optional<std::string> sjis = platform::Utf8ToSjis(strUtf8);
  if (!sjis) return PasswordProblem::NotSjis;
  const std::size_t nBytes = sjis->size();
  platform::WipeSecret(*sjis);
  return nBytes > MAX_PASSWORD_BYTES ? PasswordProblem::TooLong : PasswordProblem::None;
}

std::vector<std::string> SplitPasswordLines(std::string_view strText) {
  std::vector<std::string> vecLines;
  std::size_t nStart = 0;
  while (nStart < strText.size()) {
    std::size_t nEnd = strText.find('\n', nStart);
    if (nEnd == std::string::npos) nEnd = strText.size();
    std::string strLine(strText.substr(nStart, nEnd - nStart));
    if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
    vecLines.push_back(std::move(strLine));
    nStart = nEnd + 1;
  }
  return vecLines;
}

LinesFault TakePasswordLines(std::vector<std::string>& vecLines, bool bSeparateAdmin, Passwords& out) {
  LinesFault fault = LinesFault::None;
  if (vecLines.empty()) {
    fault = LinesFault::NoPassword;
  } else if (bSeparateAdmin && vecLines.size() < 2) {
    fault = LinesFault::NoAdminLine;
  } else {
    out.strLogin = vecLines[0];
    out.bHasAdmin = vecLines.size() >= 2;
    out.strAdmin = out.bHasAdmin ? vecLines[1] : std::string();
  }
  WipeLines(vecLines);
  return fault;
}

void WipeLines(std::vector<std::string>& vecLines) {
  for (std::string& strLine : vecLines) platform::WipeSecret(strLine);
  vecLines.clear();
}

}  // namespace fleet
