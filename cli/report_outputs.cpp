#include "cli/report_outputs.h"

#include <cstring>

#include "cli/cli_language.h"
#include "cli/fleet_texts.h"
#include "device/zbn30e_profile.h"
#include "run/revision_gate.h"
#include "texts/shown_word.h"

namespace cli {

const char* OutputOption(fleet::OutputKind kind) {
  constexpr const char* NAMES[] = {"--html", "--inventory", "--junit", "--metrics"};
  return NAMES[static_cast<std::size_t>(kind)];
}

std::string ReportOutputsOf(const CliOptions& options, std::vector<fleet::ReportOutput>& vecOutputs) {
  const std::array<std::string, fleet::OUTPUT_KINDS> paths = {options.strHtmlFile, options.strInventoryFile,
                                                             options.strJunitFile, options.strMetricsFile};
  const fleet::OutputsFault fault = fleet::OutputsOf(paths, vecOutputs);
  switch (fault.what) {
    case fleet::OutputsFault::What::None: return "";
    case fleet::OutputsFault::What::Dash:
      return std::string(OutputOption(fault.kind)) + Tr(" にはファイルを指定してください (- は使えません)", " takes a file (not -)");
    case fleet::OutputsFault::What::SameFile: break;
  }
  return std::string(OutputOption(fault.other)) + Tr(" と ", " and ") + OutputOption(fault.kind) +
         Tr(" が同じファイルです: ", " name the same file: ") + ShownWord(paths[static_cast<std::size_t>(fault.kind)]);
}

std::string OutputIsInputText(const std::vector<fleet::ReportOutput>& vecOutputs, const std::string& strPath) {
  const std::optional<std::size_t> nOutput = fleet::OutputThatIs(vecOutputs, strPath);
  if (!nOutput) return "";
  return ShownWord(strPath) +
         Tr(" はこのコマンドが読むか追記するファイルなので ", " is a file this command reads or appends to: it cannot be the output of ") +
         OutputOption(vecOutputs[*nOutput].kind) + Tr(" には書けません", "");
}

fleet::HistoryRules ReportHistoryRules() {
  fleet::HistoryRules rules;
  rules.isBuiltIn = [strBuiltIn = BuiltInRevision(Zbn30eProfile())](std::string_view strRevision) {
    return JudgeRevision(std::string(strRevision), strBuiltIn) == RevisionVerdict::Current;
  };
  rules.stopCauseOf = [](const fleet::ReportLine& line) { return NotStartedCauseOf(line.strMessage); };
  return rules;
}

std::string OutputFailedText(const fleet::ReportOutput& output, const fleet::OutputFailure& failure) {
  std::string strWhy;
  switch (failure.failure) {
    case settings::ReplaceFailure::NOT_REGULAR: strWhy = Tr("通常のファイルではありません", "not a regular file"); break;
    case settings::ReplaceFailure::NOT_WRITABLE: strWhy = Tr("書き込めません", "not writable"); break;
    default: strWhy = std::strerror(failure.nErrno); break;
  }
  return Tr("", "cannot write ") + ShownWord(output.strPath) + Tr(" を書けません: ", ": ") + strWhy;
}

}  // namespace cli
