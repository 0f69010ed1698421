// Where the report line of one router's run goes (upgrade ADDRESS, check
// ADDRESS, and each run of a fleet as its child): the report file, held
// for the run, and for a fleet child its machine line on its standard
// output (always last, exactly once); each line carries what the report
// already said of the router (router_past.h).
#pragma once

#include <cstdint>
#include <string>

#include "fleet/child_reporter.h"
#include "fleet/report_file.h"
#include "fleet/resume_report.h"
#include "fleet/router_past.h"

namespace platform {
class CSignalPipe;
}  // namespace platform

namespace fleet {

class COneRunReport {
 public:
  // bChild: the run is a fleet's child; its lines go to nChildFd.
  COneRunReport(bool bChild, int nChildFd) : m_child(nChildFd), m_bChild(bChild) {}

  // Opens and holds the report file: 0, or what CReportFile::Open says.
  int Open(const std::string& strPath) { return m_file.Open(strPath); }
  // What the report, open by now, says of the router at nAddress; false
  // with error when it cannot be read.
  bool ReadPast(const std::string& strPath, platform::CSignalPipe& signals, std::uint32_t nAddress,
                ResumeError& error);

  // The child's machine lines (its status and progress).
  CChildReporter& Child() { return m_child; }

  // Writes the line everywhere it goes: "" or why the report file could
  // not take it whole.
  std::string Write(ReportLine line);

 private:
  CReportFile m_file;
  CChildReporter m_child;
  bool m_bChild;
  RouterPast m_past;
};

}  // namespace fleet
