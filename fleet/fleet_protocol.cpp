#include "fleet/fleet_protocol.h"

#include <charconv>

namespace fleet {

namespace {

std::string Line(const char* pszKeyword, const std::string& strValue) {
  return std::string(pszKeyword) + "\t" + strValue + "\n";
}

}  // namespace

std::vector<std::string> ChildArguments(const std::string& strProgram, const std::string& strAddress,
                                        bool bSeparateAdmin, int nTimeoutSeconds,
                                        const std::vector<std::string>& vecRunOptions, bool bCleanupOnly) {
  std::vector<std::string> vecArgs = {strProgram, "upgrade", strAddress};
  if (bSeparateAdmin) vecArgs.push_back("--separate-admin");
  if (nTimeoutSeconds > 0) vecArgs.push_back("--timeout=" + std::to_string(nTimeoutSeconds));
  vecArgs.insert(vecArgs.end(), vecRunOptions.begin(), vecRunOptions.end());
  vecArgs.push_back(CHILD_OPTION);
  if (bCleanupOnly) vecArgs.push_back(CLEANUP_ONLY_OPTION);
  return vecArgs;
}

std::vector<std::string> CheckChildArguments(const std::string& strProgram, const std::string& strAddress,
                                             bool bSeparateAdmin, const std::vector<std::string>& vecRunOptions) {
  std::vector<std::string> vecArgs = {strProgram, "check", strAddress};
  if (bSeparateAdmin) vecArgs.push_back("--separate-admin");
  vecArgs.insert(vecArgs.end(), vecRunOptions.begin(), vecRunOptions.end());
  vecArgs.push_back(CHILD_OPTION);
  return vecArgs;
}

std::vector<std::string> RevisionChildOptions(bool bForce, bool bAllowDowngrade, int nVerifySeconds,
                                              bool bRestoreTftpHost) {
  std::vector<std::string> vecOptions;
  if (bForce) vecOptions.push_back("--force");
  if (bAllowDowngrade) vecOptions.push_back("--allow-downgrade");
  if (nVerifySeconds > 0) {
    vecOptions.push_back("--verify=" + std::to_string(nVerifySeconds));
    if (bRestoreTftpHost) vecOptions.push_back("--restore-tftp-host");
  }
  return vecOptions;
}

std::vector<std::string> ConnectChildOptions(int nConnectTimeoutSeconds) {
  return {"--connect-timeout=" + std::to_string(nConnectTimeoutSeconds)};
}

std::string ChildPasswordInput(const std::string& strLogin, const std::string& strAdmin) {
  return strLogin + "\n" + strAdmin + "\n";
}

std::string ChildStatusLine(const std::string& strText) { return Line(CHILD_STATUS, strText); }
std::string ChildPercentLine(int nPercent) { return Line(CHILD_PERCENT, std::to_string(nPercent)); }
std::string ChildFlashLine(int nSeconds) { return Line(CHILD_FLASH, std::to_string(nSeconds)); }
std::string ChildReportLine(const std::string& strReportJson) { return Line(CHILD_REPORT, strReportJson); }
std::string ChildPhaseLine(const std::string& strPhase) { return Line(CHILD_PHASE, strPhase); }
std::string ChildTftpHostLine(const std::string& strTftpHostJson) { return Line(CHILD_TFTP_HOST, strTftpHostJson); }
std::string ChildRevisionLine(const std::string& strRevision) { return Line(CHILD_REVISION, strRevision); }

ChildEvent ParseChildLine(const std::string& strLine) {
  ChildEvent e;
  std::size_t nTab = strLine.find('\t');
  if (nTab == std::string::npos) return e;
  std::string strKeyword = strLine.substr(0, nTab);
  std::string strValue = strLine.substr(nTab + 1);
  auto number = [&](ChildEvent::Kind kind) {
    int n = 0;
    auto [p, ec] = std::from_chars(strValue.data(), strValue.data() + strValue.size(), n);
    if (ec == std::errc() && p == strValue.data() + strValue.size()) {
      e.kind = kind;
      e.nValue = n;
    }
  };
  if (strKeyword == CHILD_STATUS) {
    e.kind = ChildEvent::STATUS;
    e.strText = strValue;
  } else if (strKeyword == CHILD_PERCENT) {
    number(ChildEvent::PERCENT);
  } else if (strKeyword == CHILD_FLASH) {
    number(ChildEvent::FLASH);
  } else if (strKeyword == CHILD_REPORT) {
    e.kind = ChildEvent::REPORT;
    e.strText = strValue;
  } else if (strKeyword == CHILD_PHASE) {
    e.kind = ChildEvent::PHASE;
    e.strText = strValue;
  } else if (strKeyword == CHILD_TFTP_HOST) {
    e.kind = ChildEvent::TFTP_HOST;
    e.strText = strValue;
  } else if (strKeyword == CHILD_REVISION) {
    e.kind = ChildEvent::REVISION;
    e.strText = strValue;
  }
  return e;
}

std::optional<ChildPhase> ReadChildPhase(std::string_view strValue) {
  // The verify step follows a run that is done: its line stays "done".
  if (strValue == CHILD_PHASE_VERIFY) return ChildPhase{ReportPhase::Done, TimedPhase::Verify};
  std::optional<ReportPhase> phase = PhaseFromName(strValue);
  if (!phase || *phase == ReportPhase::NotStarted) return std::nullopt;
  if (*phase == ReportPhase::Done) return ChildPhase{*phase, std::nullopt};
  return ChildPhase{*phase, TimedPhaseFromName(strValue)};
}

}  // namespace fleet
