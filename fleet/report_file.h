// The report file: the report lines (report_line.h) appended as each
// router's run ends, whole and on the disk before the next.
#pragma once

#include <string>

#include "fleet/report_sink.h"

namespace fleet {

// The report file, opened for appending before the run starts (so a file
// that cannot be written stops the program before it touches a router),
// and held by this process alone while it runs (report_lock.h): a report
// that another rollout holds is refused. A FIFO that no process reads is
// refused at once. "-" is standard output, never locked. Not opened, it
// takes every line and keeps none.
class CReportFile final : public IReportSink {
 public:
  CReportFile() = default;
  ~CReportFile() override;
  CReportFile(const CReportFile&) = delete;
  CReportFile& operator=(const CReportFile&) = delete;
  // 0, the errno of why it cannot be opened (ENXIO: a FIFO that no
  // process reads), or REPORT_HELD.
  int Open(const std::string& strPath);
  // Open's answer for a report that another running rollout holds.
  static constexpr int REPORT_HELD = -1;
  bool IsOpen() const { return m_nFd >= 0; }
  // Appends one whole line (the line end added) in one write, and has it on
  // the disk (fdatasync) before it returns. A write that is cut short (a
  // full disk) is taken back: the file never ends in half a line. False,
  // with the reason in strWhy, when the line could not be written whole.
  bool Append(const std::string& strLine, std::string& strWhy);
  // The line as JSON, appended; "" or why it could not be.
  std::string Write(const ReportLine& line) override;

 private:
  int m_nFd = -1;
  bool m_bOwnFd = false;
};

// Writes one report line to nFd as CReportFile::Append does.
bool AppendReportLine(int nFd, const std::string& strLine, std::string& strWhy);

}  // namespace fleet
