#include "fleet/report_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fleet/report_lock.h"
#include "platform/bounded_open.h"

namespace fleet {

CReportFile::~CReportFile() {
  if (m_bOwnFd && m_nFd >= 0) ::close(m_nFd);
}

int CReportFile::Open(const std::string& strPath) {
  if (strPath == "-") {
    // The caller's own descriptor, shared with whatever else writes there:
    // not locked (a lock on it would be the caller's, and outlive this run).
    m_nFd = STDOUT_FILENO;
    return 0;
  }
  if (const int nErrno = platform::OpenToAppend(strPath, m_nFd); nErrno != 0) return nErrno;
  m_bOwnFd = true;
  if (LockReport(m_nFd) == ReportLock::Held) {
    ::close(m_nFd);
    m_nFd = -1;
    m_bOwnFd = false;
    return REPORT_HELD;
  }
  return 0;
}

bool CReportFile::Append(const std::string& strLine, std::string& strWhy) {
  if (m_nFd < 0) return false;
  if (!AppendReportLine(m_nFd, strLine, strWhy)) return false;
  return true;
}

std::string CReportFile::Write(const ReportLine& line) {
  std::string strWhy;
  if (IsOpen() && !Append(WriteReportLine(line), strWhy)) return strWhy.empty() ? ::strerror(EIO) : strWhy;
  return "";
}

bool AppendReportLine(int nFd, const std::string& strLine, std::string& strWhy) {
  const std::string strWhole = strLine + "\n";
  // Where the file ended before: a line cut short is cut off again there.
  const off_t nEnd = ::lseek(nFd, 0, SEEK_END);
  ssize_t n;
  do {
    n = ::write(nFd, strWhole.data(), strWhole.size());
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(strWhole.size())) {
    strWhy = n < 0 ? ::strerror(errno) : ::strerror(ENOSPC);
    if (n > 0 && nEnd >= 0) {
      int nResult = ::ftruncate(nFd, nEnd);
      (void)nResult;  // a pipe or terminal cannot be cut: nothing more to do
    }
    return false;
  }
  // On the disk before the next router's line; a pipe or terminal has no
  // disk behind it.
  if (::fdatasync(nFd) != 0 && errno != EINVAL && errno != EROFS) {
    strWhy = ::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace fleet
