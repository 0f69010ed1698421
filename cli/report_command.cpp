#include "cli/report_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_language.h"
#include "cli/exit_status.h"
#include "cli/fd_output.h"
#include "cli/fleet_texts.h"
#include "cli/report_outputs.h"
#include "cli/report_words.h"
#include "cli/resume_report.h"
#include "cli/shown_word.h"
#include "device/zbn30e_profile.h"
#include "fleet/report_history.h"
#include "run/revision_gate.h"

namespace cli {

namespace {

void Say(const std::string& strText) { WriteAll(STDERR_FILENO, "zb-firmcast-cli: " + strText + "\n"); }

int Usage(const std::string& strText) {
  Say(strText);
  WriteAll(STDERR_FILENO, Tr("使い方は zb-firmcast-cli --help を見てください\n", "See zb-firmcast-cli --help for the usage\n"));
  return EXIT_USAGE;
}

std::string CannotReadText(const std::string& strPath, const std::string& strWhy) {
  return Tr("レポート '", "cannot read the report '") + ShownWord(strPath) + Tr("' を読めません: ", "': ") + strWhy;
}

// A report, read whole: a regular file (a FIFO or a device is refused, so
// that nothing waits for a writer), at most MAX_RESUME_MIB.
bool ReadReport(const std::string& strPath, std::string& strText, struct stat& st, std::string& strError) {
  const int fd = ::open(strPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    strError = CannotReadText(strPath, std::strerror(errno));
    return false;
  }
  bool bOk = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!bOk) strError = CannotReadText(strPath, Tr("通常のファイルではありません", "not a regular file"));
  char buf[65536];
  while (bOk) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      strError = CannotReadText(strPath, std::strerror(errno));
      bOk = false;
    } else if (n == 0) {
      break;
    } else if (strText.size() + static_cast<std::size_t>(n) > (MAX_RESUME_MIB << 20)) {
      strError = CannotReadText(strPath, Tr("", "larger than ") + std::to_string(MAX_RESUME_MIB) +
                                             Tr(" MiB より大きくなっています", " MiB"));
      bOk = false;
    } else {
      strText.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return bOk;
}

}  // namespace

int RunReportCommand(const CliOptions& options) {
  std::vector<ReportOutput> vecOutputs;
  if (std::string strError = ReportOutputsOf(options, vecOutputs); !strError.empty()) return Usage(strError);
  // The reports, read whole before anything is written; none is an output.
  fleet::CReportHistory history(ReportHistoryRules());
  for (std::size_t nReport = 0; nReport < options.vecReportInputs.size(); ++nReport) {
    const std::string& strPath = options.vecReportInputs[nReport];
    std::string strText, strError;
    struct stat st {};
    if (!ReadReport(strPath, strText, st, strError)) return Usage(strError);
    for (const ReportOutput& output : vecOutputs)
      if (output.existing && output.existing->st_dev == st.st_dev && output.existing->st_ino == st.st_ino)
        return Usage(ShownWord(strPath) + Tr(" は読むレポートなので ", " is a report to read: it cannot be the output of ") +
                     output.pszOption + Tr(" には書けません", ""));
    history.AddReportText(strText, static_cast<int>(nReport));
  }
  for (const fleet::UnreadableLine& line : history.Unreadable())
    Say(ResumeLineUnreadableText(options.vecReportInputs[static_cast<std::size_t>(line.nReport)], line.nLine));

  const ReportReading reading{options.vecReportInputs, history.LineCount() + history.Unreadable().size(),
                              history.Unreadable().size(), BuiltInRevision(Zbn30eProfile())};
  const std::vector<std::string> vecErrors = WriteReportOutputs(vecOutputs, history, reading);
  for (const std::string& strError : vecErrors) Say(strError);
  return history.Unreadable().empty() && vecErrors.empty() ? EXIT_OK : EXIT_FAILED;
}

}  // namespace cli
