// The outputs of a rollout's reports as the command line asks for them
// (--html, --inventory, --junit, --metrics; fleet/report_outputs.h writes
// them): the options read into outputs, with the words of what is wrong
// with them and of an output that could not be written; and the rules the
// routers' history is read with.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "fleet/report_history.h"
#include "fleet/report_outputs.h"

namespace cli {

// The option of an output ("--html").
const char* OutputOption(fleet::OutputKind kind);

// The outputs the options ask for; "" or the message of wrong usage: an
// output that is "-", two outputs of one file.
std::string ReportOutputsOf(const CliOptions& options, std::vector<fleet::ReportOutput>& vecOutputs);

// "" or the message of wrong usage when an output is the file at strPath,
// which the command reads or appends to (a report, a fleet file, a
// password file).
std::string OutputIsInputText(const std::vector<fleet::ReportOutput>& vecOutputs, const std::string& strPath);

// What the lines do not say: the revision this program writes, and which
// stop a never-started router's message names.
fleet::HistoryRules ReportHistoryRules();

// Why the output could not be written.
std::string OutputFailedText(const fleet::ReportOutput& output, const fleet::OutputFailure& failure);

}  // namespace cli
