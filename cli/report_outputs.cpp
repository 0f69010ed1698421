#include "cli/report_outputs.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <span>

#include "cli/cli_language.h"
#include "cli/fleet_texts.h"
#include "cli/shown_word.h"
#include "device/zbn30e_profile.h"
#include "fleet/html_report.h"
#include "fleet/inventory.h"
#include "fleet/junit_report.h"
#include "fleet/prometheus_metrics.h"
#include "run/revision_gate.h"
#include "settings/file_replace.h"

namespace cli {

namespace {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string ContentOf(const ReportOutput& output, const std::vector<fleet::RouterHistory>& vecRouters,
                      const fleet::RolloutSummary& summary, const ReportReading& reading) {
  switch (output.kind) {
    case OutputKind::Html:
      return fleet::HtmlReport(vecRouters, summary, ReportHtmlWords(summary, reading, std::chrono::system_clock::now()));
    case OutputKind::Inventory:
      return InventoryFormatOf(output.strPath) == InventoryFormat::Csv ? fleet::InventoryCsv(vecRouters)
                                                                        : fleet::InventoryJson(vecRouters);
    case OutputKind::Junit: return fleet::JunitXml(vecRouters);
    case OutputKind::Metrics: return fleet::PrometheusText(summary, reading.nUnreadable);
  }
  return "";
}

std::string FailureText(settings::ReplaceFailure failure, int nErrno) {
  switch (failure) {
    case settings::ReplaceFailure::NOT_REGULAR: return Tr("通常のファイルではありません", "not a regular file");
    case settings::ReplaceFailure::NOT_WRITABLE: return Tr("書き込めません", "not writable");
    default: return std::strerror(nErrno);
  }
}

}  // namespace

std::string ReportOutputsOf(const CliOptions& options, std::vector<ReportOutput>& vecOutputs) {
  const std::pair<OutputKind, const std::string*> asked[] = {{OutputKind::Html, &options.strHtmlFile},
                                                             {OutputKind::Inventory, &options.strInventoryFile},
                                                             {OutputKind::Junit, &options.strJunitFile},
                                                             {OutputKind::Metrics, &options.strMetricsFile}};
  const char* const NAMES[] = {"--html", "--inventory", "--junit", "--metrics"};
  vecOutputs.clear();
  for (const auto& [kind, pPath] : asked) {
    if (pPath->empty()) continue;
    ReportOutput output{kind, NAMES[static_cast<int>(kind)], *pPath, std::nullopt};
    if (output.strPath == "-")
      return std::string(output.pszOption) + Tr(" にはファイルを指定してください (- は使えません)", " takes a file (not -)");
    struct stat st {};
    if (::stat(output.strPath.c_str(), &st) == 0) output.existing = st;
    for (const ReportOutput& other : vecOutputs)
      if (other.strPath == output.strPath || (other.existing && output.existing && SameFile(*other.existing, *output.existing)))
        return std::string(other.pszOption) + Tr(" と ", " and ") + output.pszOption +
               Tr(" が同じファイルです: ", " name the same file: ") + ShownWord(output.strPath);
    vecOutputs.push_back(output);
  }
  return "";
}

fleet::HistoryRules ReportHistoryRules() {
  fleet::HistoryRules rules;
  rules.isBuiltIn = [strBuiltIn = BuiltInRevision(Zbn30eProfile())](std::string_view strRevision) {
    return JudgeRevision(std::string(strRevision), strBuiltIn) == RevisionVerdict::Current;
  };
  rules.stopCauseOf = [](const fleet::ReportLine& line) { return NotStartedCauseOf(line.strMessage); };
  return rules;
}

std::vector<std::string> WriteReportOutputs(const std::vector<ReportOutput>& vecOutputs,
                                            const fleet::CReportHistory& history, const ReportReading& reading) {
  const std::vector<fleet::RouterHistory> vecRouters = history.Routers();
  const fleet::RolloutSummary summary = history.Summarize(vecRouters);
  std::vector<std::string> vecErrors;
  for (const ReportOutput& output : vecOutputs) {
    const std::string strContent = ContentOf(output, vecRouters, summary, reading);
    errno = 0;
    const settings::ReplaceFailure failure = settings::ReplaceFileAtomically(
        output.strPath, std::span(reinterpret_cast<const std::uint8_t*>(strContent.data()), strContent.size()));
    if (failure != settings::ReplaceFailure::NONE)
      vecErrors.push_back(Tr("", "cannot write ") + ShownWord(output.strPath) + Tr(" を書けません: ", ": ") +
                          FailureText(failure, errno));
  }
  return vecErrors;
}

}  // namespace cli
