#include "cli/file_texts.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "cli/cli_language.h"
#include "platform/bounded_open.h"

namespace cli {

std::string ReportHeldText(const std::string& strPath) {
  return Tr("レポート '", "the report '") + strPath +
         Tr("' は実行中の別のロールアウトが使っています: それが終わるのを待つか、別のレポートを指定してください",
            "' is in use by another rollout that is still running: wait for it to end or name another report");
}

std::string OpenFailureText(const std::string& strPath, int nErrno) {
  struct stat info {};
  if (nErrno == ENXIO && ::stat(strPath.c_str(), &info) == 0 && S_ISFIFO(info.st_mode))
    return Tr("FIFO を読むプロセスがありません", "no process reads the FIFO");
  return std::strerror(nErrno);
}

std::string WriterTooSlowText(int nLimitMs) {
  return Tr("書き手が ", "its writer did not finish within ") + std::to_string((nLimitMs + 999) / 1000) +
         Tr(" 秒以内に書き終えませんでした", " s");
}

std::string ReadFailureText(const platform::ReadOutcome& outcome, std::size_t nMaxBytes) {
  switch (outcome.end) {
    case platform::ReadEnd::Failed: return std::strerror(outcome.nErrno);
    case platform::ReadEnd::TimedOut: return WriterTooSlowText(outcome.nLimitMs);
    case platform::ReadEnd::TooLarge:
      return Tr("", "more than ") + std::to_string(nMaxBytes) + Tr(" バイトを超えています", " bytes");
    case platform::ReadEnd::Whole:
    case platform::ReadEnd::Interrupted: break;
  }
  return "";
}

}  // namespace cli
