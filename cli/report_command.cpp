#include "cli/report_command.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_language.h"
#include "cli/cli_texts.h"
#include "cli/exit_status.h"
#include "platform/fd_output.h"
#include "cli/fleet_texts.h"
#include "cli/report_outputs.h"
#include "cli/report_words.h"
#include "fleet/report_text.h"
#include "fleet/resume_report.h"
#include "texts/shown_word.h"
#include "device/zbn30e_profile.h"
#include "fleet/report_history.h"
#include "run/revision_gate.h"

namespace cli {

namespace {

std::string CannotReadText(const std::string& strPath, const std::string& strWhy) {
  return Tr("レポート '", "cannot read the report '") + ShownWord(strPath) + Tr("' を読めません: ", "': ") + strWhy;
}

// A report, read whole (fleet/report_text.h); false with the message.
bool ReadReport(const std::string& strPath, std::string& strText, std::string& strError) {
  int nErrno = 0;
  switch (fleet::ReadReportText(strPath, strText, nErrno)) {
    case fleet::ReportTextFault::None: return true;
    case fleet::ReportTextFault::NotRegular:
      strError = CannotReadText(strPath, Tr("通常のファイルではありません", "not a regular file"));
      break;
    case fleet::ReportTextFault::TooLarge:
      strError = CannotReadText(strPath, Tr("", "larger than ") + std::to_string(fleet::MAX_RESUME_MIB) +
                                             Tr(" MiB より大きくなっています", " MiB"));
      break;
    default: strError = CannotReadText(strPath, std::strerror(nErrno)); break;
  }
  return false;
}

}  // namespace

int RunReportCommand(const CliOptions& options) {
  std::vector<fleet::ReportOutput> vecOutputs;
  if (std::string strError = ReportOutputsOf(options, vecOutputs); !strError.empty()) return UsageError(strError);
  // The reports, read whole before anything is written; none is an output.
  fleet::CReportHistory history(ReportHistoryRules());
  for (std::size_t nReport = 0; nReport < options.vecReportInputs.size(); ++nReport) {
    const std::string& strPath = options.vecReportInputs[nReport];
    std::string strText, strError;
    if (!ReadReport(strPath, strText, strError)) return UsageError(strError);
    if (std::string strIsOutput = OutputIsInputText(vecOutputs, strPath); !strIsOutput.empty())
      return UsageError(strIsOutput);
    history.AddReportText(strText, static_cast<int>(nReport));
  }
  for (const fleet::UnreadableLine& line : history.Unreadable())
    Complain(ResumeLineUnreadableText(options.vecReportInputs[static_cast<std::size_t>(line.nReport)], line.nLine));

  const ReportReading reading{options.vecReportInputs, history.LineCount() + history.Unreadable().size(),
                              history.Unreadable().size(), BuiltInRevision(Zbn30eProfile())};
  const fleet::WallTime tNow = std::chrono::system_clock::now();
  const std::vector<fleet::OutputFailure> vecFailures = fleet::WriteReportOutputs(
      vecOutputs, history, [&](const fleet::RolloutSummary& summary) { return ReportHtmlWords(summary, reading, tNow); });
  for (const fleet::OutputFailure& failure : vecFailures) Complain(OutputFailedText(vecOutputs[failure.nOutput], failure));
  return history.Unreadable().empty() && vecFailures.empty() ? EXIT_OK : EXIT_FAILED;
}

}  // namespace cli
