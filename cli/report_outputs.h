// The files a rollout's reports are written as (--html, --inventory,
// --junit, --metrics): which were asked for, that each is a file of its
// own, the rules the routers' history is read with, and the writing of
// them all from a history, each whole to a temporary file beside it and
// renamed into place. The report command writes them once from the reports
// it read; a fleet run can write them again as its routers end.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/report_words.h"
#include "fleet/report_history.h"

namespace cli {

enum class OutputKind { Html, Inventory, Junit, Metrics };

struct ReportOutput {
  OutputKind kind;
  const char* pszOption;  // "--html"
  std::string strPath;
  std::optional<struct stat> existing;  // the file there now, if any
};

// The outputs the options ask for, in the order above; "" or the message
// of wrong usage: an output that is "-", two outputs of one file.
std::string ReportOutputsOf(const CliOptions& options, std::vector<ReportOutput>& vecOutputs);

// What the lines do not say: the revision this program writes, and which
// stop a never-started router's message names.
fleet::HistoryRules ReportHistoryRules();

// Writes every output from the history. Returns the messages of the ones
// that could not be written (none: all were).
std::vector<std::string> WriteReportOutputs(const std::vector<ReportOutput>& vecOutputs,
                                            const fleet::CReportHistory& history, const ReportReading& reading);

}  // namespace cli
