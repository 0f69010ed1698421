/*
 * Supplies what is particular to an upgrade rollout: the command line of each child, the reading
 * of its report, and whether a run that died needs a clean-up. One request becomes one of three
 * command lines: a soak check, a clean-up alone or a full upgrade. The options are held by
 * reference, so they must outlive this object.
 */
#include "fleet/upgrade_fleet.h"

namespace fleet {

std::vector<std::string> CUpgradeFleet::ChildArguments(const std::string& strProgram,
                                                       const RunRequest& request) const {
  if (request.bSoakCheck) {
    // Whether the router still answers with the built-in revision.
    std::vector<std::string> vecOptions;
    if (m_options.nConnectTimeoutSeconds > 0) vecOptions = ConnectChildOptions(m_options.nConnectTimeoutSeconds);
    return CheckChildArguments(strProgram, request.job.strAddress, request.job.bSeparateAdmin, vecOptions);
  }
  // A clean-up alone takes no revision options; its login waits for the
  // router as every login of the fleet does.
  std::vector<std::string> vecRunOptions =
      request.bCleanupOnly ? std::vector<std::string>{}
                           : RevisionChildOptions(m_options.bForce, m_options.bAllowDowngrade,
                                                  m_options.nVerifySeconds, m_options.bRestoreTftpHost);
  // Only a router that has received an image before gets this option, and only when the rollout
  // asks for it.
  if (!request.bCleanupOnly && m_options.bImageOnce && request.job.past.nImagesReceived > 0)
    vecRunOptions.push_back(IMAGE_NOT_AGAIN_OPTION);
  if (m_options.nConnectTimeoutSeconds > 0)
    for (std::string& strOption : ConnectChildOptions(m_options.nConnectTimeoutSeconds))
      vecRunOptions.push_back(std::move(strOption));
  // The qualifier is needed: inside the class the plain name finds this method, not the
  // namespace's function.
  return fleet::ChildArguments(strProgram, request.job.strAddress, request.job.bSeparateAdmin,
                               m_options.nTimeoutSeconds, vecRunOptions, request.bCleanupOnly);
}

std::optional<RouterEnd> CUpgradeFleet::ReadReport(const std::string& strReport) {
  ReportLine line;
  ReadFault fault{};
  // A check's line is no end of an upgrade, even when it reads well.
  if (!ReadReportLine(strReport, line, fault) || line.kind != LineKind::Upgrade) return std::nullopt;
  return EndOfLine(line, EndCause::Report);
}

bool CUpgradeFleet::NeedsCleanup(const RunTold& told) const {
  // In the console phase the host must have been read: a run that died before that gives false, as
  // does one in any later phase than the transfer.
  return told.phase == ReportPhase::Transfer || (told.phase == ReportPhase::Console && told.tftpHostBefore);
}

}  // namespace fleet
