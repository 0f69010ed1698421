// The report file: the report lines (fleet/report_line.h) appended as each
// router's run ends, whole and on the disk before the next.
#pragma once

#include <string>

namespace cli {

// The report file, opened for appending before the run starts (so a file
// that cannot be written stops the program before it touches a router),
// and held by this process alone while it runs (report_lock.h): a report
// that another rollout holds is refused. A FIFO that no process reads is
// refused at once. "-" is standard output, never locked.
class CReportFile {
 public:
  CReportFile() = default;
  ~CReportFile();
  CReportFile(const CReportFile&) = delete;
  CReportFile& operator=(const CReportFile&) = delete;
  // Returns "" or the message that says why it cannot be opened.
  std::string Open(const std::string& strPath);
  bool IsOpen() const { return m_nFd >= 0; }
  // Appends one whole line (the line end added) in one write, and has it on
  // the disk (fdatasync) before it returns. A write that is cut short (a
  // full disk) is taken back: the file never ends in half a line. False,
  // with the reason in strWhy, when the line could not be written whole.
  bool Append(const std::string& strLine, std::string& strWhy);

 private:
  int m_nFd = -1;
  bool m_bOwnFd = false;
};

// The report file did not take a line whole.
std::string ReportWriteFailedText(const std::string& strWhy);

// Writes one report line to nFd as CReportFile::Append does.
bool AppendReportLine(int nFd, const std::string& strLine, std::string& strWhy);

}  // namespace cli
