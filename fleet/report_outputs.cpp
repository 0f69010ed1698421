/*
 * Turns the requested paths into a checked list of outputs and writes each from one report
 * history. OutputsOf builds the list and refuses clashes within it; OutputThatIs then tells
 * whether some other file is among them. WriteReportOutputs takes the routers and their summary
 * once, renders each output through OutputContent and replaces its file, collecting failures by
 * index into the list.
 */
#include "fleet/report_outputs.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <span>
#include <string_view>

#include "fleet/inventory.h"
#include "fleet/junit_report.h"
#include "fleet/prometheus_metrics.h"

namespace fleet {

namespace {

// An inode number is unique only within its device, so both must match.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::optional<struct stat> StatOf(const std::string& strPath) {
  struct stat st {};
  if (::stat(strPath.c_str(), &st) != 0) return std::nullopt;
  return st;
}

}  // namespace

std::optional<InventoryFormat> InventoryFormatOf(const std::string& strPath) {
  auto endsWith = [&](std::string_view strSuffix) {
    // A name that is nothing but the suffix, such as ".csv", does not count. Only the path is
    // lowered, so suffixes must be given in lower case.
    if (strPath.size() <= strSuffix.size()) return false;
    for (std::size_t i = 0; i < strSuffix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(strPath[strPath.size() - strSuffix.size() + i])) != strSuffix[i])
        return false;
    return true;
  };
  if (endsWith(".csv")) return InventoryFormat::Csv;
  if (endsWith(".json")) return InventoryFormat::Json;
  return std::nullopt;
}

OutputsFault OutputsOf(const std::array<std::string, OUTPUT_KINDS>& paths, std::vector<ReportOutput>& vecOutputs) {
  vecOutputs.clear();
  for (std::size_t nKind = 0; nKind < OUTPUT_KINDS; ++nKind) {
    if (paths[nKind].empty()) continue;
    ReportOutput output{static_cast<OutputKind>(nKind), paths[nKind], StatOf(paths[nKind])};
    if (output.strPath == "-") return {OutputsFault::What::Dash, output.kind, output.kind};
    // Comparing names catches two equal paths whose file does not exist yet; comparing files
    // catches links and other spellings of an existing one. On a fault vecOutputs keeps the
    // outputs accepted before it.
    for (const ReportOutput& other : vecOutputs)
      if (other.strPath == output.strPath || (other.existing && output.existing && SameFile(*other.existing, *output.existing)))
        return {OutputsFault::What::SameFile, output.kind, other.kind};
    vecOutputs.push_back(std::move(output));
  }
  return {};
}

std::optional<std::size_t> OutputThatIs(const std::vector<ReportOutput>& vecOutputs, const std::string& strPath) {
  const std::optional<struct stat> report = StatOf(strPath);
  for (std::size_t n = 0; n < vecOutputs.size(); ++n) {
    if (vecOutputs[n].strPath == strPath) return n;
    // Looked up afresh rather than taken from existing, since replacing an output by rename gives
    // its path a new inode.
    const std::optional<struct stat> output = StatOf(vecOutputs[n].strPath);
    if (report && output && SameFile(*report, *output)) return n;
  }
  return std::nullopt;
}

std::string OutputContent(const ReportOutput& output, const std::vector<RouterHistory>& vecRouters,
                          const RolloutSummary& summary, const PageWords& pageWords, std::size_t nUnreadable) {
  switch (output.kind) {
    case OutputKind::Html: return HtmlReport(vecRouters, summary, pageWords(summary));
    case OutputKind::Inventory:
      // Any name that does not end in .csv gets JSON here, nullopt included.
      return InventoryFormatOf(output.strPath) == InventoryFormat::Csv ? InventoryCsv(vecRouters)
                                                                        : InventoryJson(vecRouters);
    case OutputKind::Junit: return JunitXml(vecRouters);
    case OutputKind::Metrics: return PrometheusText(summary, nUnreadable);
  }
  return "";
}

std::vector<OutputFailure> WriteReportOutputs(const std::vector<ReportOutput>& vecOutputs,
                                              const CReportHistory& history, const PageWords& pageWords) {
  const std::vector<RouterHistory> vecRouters = history.Routers();
  const RolloutSummary summary = history.Summarize(vecRouters);
  std::vector<OutputFailure> vecFailures;
  for (std::size_t n = 0; n < vecOutputs.size(); ++n) {
    const std::string strContent =
        OutputContent(vecOutputs[n], vecRouters, summary, pageWords, history.Unreadable().size());
    // Cleared first so that a failure that sets no errno is not reported with one left by an
    // earlier call.
    errno = 0;
    const settings::ReplaceFailure failure = settings::ReplaceFileAtomically(
        vecOutputs[n].strPath, std::span(reinterpret_cast<const std::uint8_t*>(strContent.data()), strContent.size()));
    // One failed output does not keep the rest from being written.
    if (failure != settings::ReplaceFailure::NONE) vecFailures.push_back({n, failure, errno});
  }
  return vecFailures;
}

}  // namespace fleet
