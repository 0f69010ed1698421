#include "cli/report_lock.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "cli/cli_language.h"

namespace cli {

ReportLock LockReport(int nFd) {
  struct stat info {};
  if (::fstat(nFd, &info) != 0 || !S_ISREG(info.st_mode)) return ReportLock::NotLocked;
  int nResult;
  do {
    nResult = ::flock(nFd, LOCK_EX | LOCK_NB);
  } while (nResult != 0 && errno == EINTR);
  if (nResult == 0) return ReportLock::Taken;
  return errno == EWOULDBLOCK ? ReportLock::Held : ReportLock::NotLocked;
}

std::string ReportHeldText(const std::string& strPath) {
  return Tr("レポート '", "the report '") + strPath +
         Tr("' は実行中の別のロールアウトが使っています: それが終わるのを待つか、別のレポートを指定してください",
            "' is in use by another rollout that is still running: wait for it to end or name another report");
}

}  // namespace cli
