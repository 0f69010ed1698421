#include "fleet/resume_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "fleet/fleet_file.h"
#include "fleet/report_line.h"

namespace fleet {

namespace {

bool Refuse(ResumeError& error, ResumeFault fault, int nErrno = 0) {
  error.fault = fault;
  error.nErrno = nErrno;
  return false;
}

bool ReadWhole(int fd, std::string& strText, ResumeError& error) {
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Refuse(error, ResumeFault::CannotRead, errno);
    if (n == 0) return true;
    strText.append(buf, static_cast<size_t>(n));
    if (strText.size() > (MAX_RESUME_MIB << 20)) return Refuse(error, ResumeFault::TooLarge);
  }
}

}  // namespace

bool ParseResumeText(const std::string& strText, std::map<std::uint32_t, Result>& mapLastResult,
                     ResumeError& error) {
  mapLastResult.clear();
  error = ResumeError{};
  std::istringstream in(strText);
  std::string strLine;
  int nLine = 0;
  while (std::getline(in, strLine)) {
    ++nLine;
    while (!strLine.empty() && (strLine.back() == '\r' || strLine.back() == ' ' || strLine.back() == '\t'))
      strLine.pop_back();
    if (strLine.find_first_not_of(" \t") == std::string::npos) continue;
    ReportLine line;
    ReadFault fault{};
    if (!ReadReportLine(strLine, line, fault)) {
      error.nLine = nLine;
      return Refuse(error, ResumeFault::LineUnreadable);
    }
    if (line.kind == LineKind::Check) continue;
    mapLastResult[FleetAddressNumber(line.strAddress).value_or(0)] = line.result;
  }
  return true;
}

bool ReadResumeReport(const std::string& strPath, std::map<std::uint32_t, Result>& mapLastResult,
                      ResumeError& error, std::string* pstrText) {
  error = ResumeError{};
  int fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Refuse(error, ResumeFault::CannotRead, errno);
  std::string strText;
  const bool bRead = ReadWhole(fd, strText, error);
  close(fd);
  if (!bRead || !ParseResumeText(strText, mapLastResult, error)) return false;
  if (pstrText != nullptr) *pstrText = std::move(strText);
  return true;
}

}  // namespace fleet
