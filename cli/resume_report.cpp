#include "cli/resume_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "cli/fleet_file.h"
#include "cli/fleet_texts.h"
#include "fleet/report_line.h"

namespace cli {

bool ParseResumeText(const std::string& strText, const std::string& strPath,
                     std::map<std::uint32_t, fleet::Result>& mapLastResult, std::string& strError) {
  mapLastResult.clear();
  std::istringstream in(strText);
  std::string strLine;
  int nLine = 0;
  while (std::getline(in, strLine)) {
    ++nLine;
    while (!strLine.empty() && (strLine.back() == '\r' || strLine.back() == ' ' || strLine.back() == '\t'))
      strLine.pop_back();
    if (strLine.find_first_not_of(" \t") == std::string::npos) continue;
    fleet::ReportLine line;
    fleet::ReadFault fault{};
    if (!fleet::ReadReportLine(strLine, line, fault)) {
      strError = ResumeLineUnreadableText(strPath, nLine);
      return false;
    }
    if (line.kind == fleet::LineKind::Check) continue;
    mapLastResult[FleetAddressNumber(line.strAddress).value_or(0)] = line.result;
  }
  return true;
}

bool ReadResumeReport(const std::string& strPath, std::map<std::uint32_t, fleet::Result>& mapLastResult,
                      std::string& strError) {
  int fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    strError = CannotReadResumeText(strPath, strerror(errno));
    return false;
  }
  std::string strText;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      strError = CannotReadResumeText(strPath, strerror(errno));
      close(fd);
      return false;
    }
    if (n == 0) break;
    strText.append(buf, static_cast<size_t>(n));
    if (strText.size() > (MAX_RESUME_MIB << 20)) {
      strError = ResumeTooLargeText(strPath, MAX_RESUME_MIB);
      close(fd);
      return false;
    }
  }
  close(fd);
  return ParseResumeText(strText, strPath, mapLastResult, strError);
}

}  // namespace cli
