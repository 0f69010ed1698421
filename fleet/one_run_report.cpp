/*
 * Adds a router's past to its report line, then sends the line to the fleet, if the run is its
 * child, and to the report file.
 */
#include "fleet/one_run_report.h"

namespace fleet {

bool COneRunReport::ReadPast(const std::string& strPath, platform::CSignalPipe& signals, std::uint32_t nAddress,
                             ResumeError& error) {
  RouterPasts mapPasts;
  if (!ReadAppendedReport(strPath, signals, mapPasts, error, nAddress)) return false;
  // A router the report does not mention gets a default past.
  m_past = mapPasts[nAddress];
  return true;
}

std::string COneRunReport::Write(ReportLine line) {
  CarryPast(m_past, line);
  if (m_bChild) m_child.Report(line);
  return m_file.Write(line);
}

}  // namespace fleet
