/*
 * Reads a regular file into a string piece by piece and stops with a fault before it grows past
 * the limit. ReadReportText owns the descriptor and ReadOpen only reads from it, so each way out
 * of the reading still passes the one close.
 */
#include "fleet/report_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fleet/resume_report.h"

namespace fleet {

namespace {

ReportTextFault ReadOpen(int fd, std::string& strText, int& nErrno) {
  struct stat st {};
  // Asked of the open descriptor rather than the path, so the file checked is the file read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return ReportTextFault::NotRegular;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      nErrno = errno;
      return ReportTextFault::CannotRead;
    }
    if (n == 0) return ReportTextFault::None;
    // Checked before the append: strText stays within the limit, and exactly 256 MiB still passes.
    if (strText.size() + static_cast<std::size_t>(n) > (MAX_RESUME_MIB << 20)) return ReportTextFault::TooLarge;
    strText.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace

ReportTextFault ReadReportText(const std::string& strPath, std::string& strText, int& nErrno) {
  const int fd = ::open(strPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    nErrno = errno;
    return ReportTextFault::CannotOpen;
  }
  const ReportTextFault fault = ReadOpen(fd, strText, nErrno);
  ::close(fd);
  return fault;
}

}  // namespace fleet
