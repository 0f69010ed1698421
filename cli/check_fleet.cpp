#include "cli/check_fleet.h"

#include "cli/check_report.h"
#include "cli/cli_language.h"
#include "cli/error_line.h"
#include "cli/fleet_protocol.h"
#include "cli/fleet_report.h"
#include "cli/fleet_texts.h"

namespace cli {

namespace {

constexpr const char* PLANS[] = {PLAN_UPGRADE, PLAN_SKIP, PLAN_REFUSE, PLAN_UNREACHABLE};

bool IsPlan(const std::string& strPlan) {
  for (const char* pszPlan : PLANS)
    if (strPlan == pszPlan) return true;
  return false;
}

}  // namespace

std::optional<std::string> JsonObjectField(const std::string& strJson, const std::string& strKey) {
  const std::string strName = JsonQuote(strKey) + ":";
  // Only a key at the top level: the depth is counted outside strings.
  int nDepth = 0;
  for (size_t i = 0; i < strJson.size(); ++i) {
    char c = strJson[i];
    if (c == '"') {
      if (nDepth == 1 && strJson.compare(i, strName.size(), strName) == 0) {
        size_t nStart = i + strName.size();
        if (nStart >= strJson.size() || strJson[nStart] != '{') return std::nullopt;
        int nInner = 0;
        for (size_t k = nStart; k < strJson.size(); ++k) {
          if (strJson[k] == '"') {
            for (++k; k < strJson.size() && strJson[k] != '"'; ++k)
              if (strJson[k] == '\\') ++k;
          } else if (strJson[k] == '{') {
            ++nInner;
          } else if (strJson[k] == '}' && --nInner == 0) {
            return strJson.substr(nStart, k - nStart + 1);
          }
        }
        return std::nullopt;
      }
      for (++i; i < strJson.size() && strJson[i] != '"'; ++i)
        if (strJson[i] == '\\') ++i;
    } else if (c == '{' || c == '[') {
      ++nDepth;
    } else if (c == '}' || c == ']') {
      --nDepth;
    }
  }
  return std::nullopt;
}

std::vector<std::string> CCheckFleet::ChildArguments(const std::string& strProgram, const FleetJob& job) const {
  std::vector<std::string> vecArgs = {strProgram, "check", job.strAddress};
  if (job.bSeparateAdmin) vecArgs.push_back("--separate-admin");
  // The revision options as an upgrade's child gets them; nothing to verify.
  for (std::string& strOption : RevisionChildOptions(m_bForce, m_bAllowDowngrade, 0, false))
    vecArgs.push_back(std::move(strOption));
  if (m_nConnectTimeoutSeconds > 0)
    for (std::string& strOption : ConnectChildOptions(m_nConnectTimeoutSeconds)) vecArgs.push_back(std::move(strOption));
  vecArgs.push_back(CHILD_OPTION);
  return vecArgs;
}

bool CCheckFleet::ReadReport(const std::string& strReport, RouterPhase& phase, std::string& strResult) {
  std::optional<std::string> result = JsonStringField(strReport, "result");
  if (!result) return false;
  if (*result == "interrupted") {
    phase = RouterPhase::INTERRUPTED;
    strResult = TEXT_RESULT_INTERRUPTED;
    return true;
  }
  CheckFindings findings;
  findings.strPlan = JsonStringField(strReport, "plan").value_or("");
  if ((*result != "ok" && *result != "failed") || !IsPlan(findings.strPlan)) return false;
  findings.revision = JsonStringField(strReport, "revision");
  findings.rttMs = JsonIntegerField(strReport, "rtt_ms");
  if (std::optional<std::string> tftpHost = JsonObjectField(strReport, "tftp_host")) {
    if (std::optional<std::string> strMode = JsonStringField(*tftpHost, "mode"))
      findings.tftpHost = TftpHostSetting{*strMode, JsonStringField(*tftpHost, "address").value_or("")};
  }
  const int nCode = static_cast<int>(JsonIntegerField(strReport, "code").value_or(0));
  const std::string strErrorLine =
      nCode != 0 ? FormatErrorLine(nCode, JsonStringField(strReport, "message").value_or("")) : std::string();
  ++m_counts[findings.strPlan];
  // Every plan is the check's success: the router could be planned.
  phase = RouterPhase::OK;
  strResult = PlanText(findings, strErrorLine);
  return true;
}

std::string CCheckFleet::ReportWithoutChild(const RunReport& report) const { return CheckReportJson(report, {}); }

int CCheckFleet::Count(const std::string& strPlan) const {
  auto it = m_counts.find(strPlan);
  return it == m_counts.end() ? 0 : it->second;
}

std::string CCheckFleet::Summary() const {
  std::string s = Tr("計画: 更新 ", "plans: upgrade ") + std::to_string(Count(PLAN_UPGRADE)) +
                  Tr("  スキップ ", "  skip ") + std::to_string(Count(PLAN_SKIP)) + Tr("  拒否 ", "  refuse ") +
                  std::to_string(Count(PLAN_REFUSE)) + Tr("  応答なし ", "  unreachable ") +
                  std::to_string(Count(PLAN_UNREACHABLE));
  return s;
}

}  // namespace cli
