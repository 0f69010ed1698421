/*
 * Turns a non-blocking flock on a regular file into one of three answers.
 */
#include "fleet/report_lock.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

namespace fleet {

ReportLock LockReport(int nFd) {
  struct stat info {};
  if (::fstat(nFd, &info) != 0 || !S_ISREG(info.st_mode)) return ReportLock::NotLocked;
  int nResult;
  // A signal can interrupt flock before it has an answer, so EINTR repeats it.
  do {
    nResult = ::flock(nFd, LOCK_EX | LOCK_NB);
  } while (nResult != 0 && errno == EINTR);
  if (nResult == 0) return ReportLock::Taken;
  return errno == EWOULDBLOCK ? ReportLock::Held : ReportLock::NotLocked;
}

}  // namespace fleet
