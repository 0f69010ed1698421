#include "cli/plan_text.h"

#include "cli/cli_language.h"
#include "texts/shown_word.h"

namespace cli {

namespace {

std::string PlanName(const std::optional<fleet::Plan>& plan) {
  if (!plan) return Tr("計画なし", "no plan");
  switch (*plan) {
    case fleet::Plan::Upgrade: return Tr("更新", "upgrade");
    case fleet::Plan::Skip: return Tr("スキップ", "skip");
    case fleet::Plan::Refuse: return Tr("拒否", "refuse");
    case fleet::Plan::Unreachable: return Tr("応答なし", "unreachable");
  }
  return Tr("計画なし", "no plan");
}

}  // namespace

std::string PlanText(const fleet::ReportLine& check, const std::string& strErrorLine) {
  // The error line last: a table that cuts the line cuts it only.
  std::string s = Tr("計画: ", "plan: ") + PlanName(check.plan);
  if (check.plan && *check.plan != fleet::Plan::Unreachable) {
    s += Tr("、版 ", ", revision ") + (check.revision ? *check.revision : std::string(Tr("不明", "unknown")));
    if (check.tftpHost)
      s += Tr("、TFTP ホスト ", ", TFTP host ") +
           (check.tftpHost->strMode == "address" ? ShownText(check.tftpHost->strAddress) : check.tftpHost->strMode);
    if (check.rttMs) s += Tr("、コンソール応答 ", ", console ") + std::to_string(*check.rttMs) + " ms";
  }
  if (!strErrorLine.empty()) s += Tr("、", ", ") + strErrorLine;
  return s;
}

}  // namespace cli
