// The files a rollout's report lines are shown as (an HTML page, an
// inventory, JUnit XML, Prometheus metrics): which were asked for, that each
// is a file of its own and none of them a report, and the writing of them
// all from one history, each whole to a temporary file beside it and then
// renamed into place, so that a browser or a collector reading one sees the
// old file or the new one, never a part. The report command writes them
// once from the reports it read; a fleet writes them again as its routers
// end. No texts for people: the page's words and the messages come from
// the front end.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fleet/html_report.h"
#include "fleet/report_history.h"
#include "settings/file_replace.h"

namespace fleet {

enum class OutputKind { Html, Inventory, Junit, Metrics };
inline constexpr std::size_t OUTPUT_KINDS = 4;

// The form of an inventory, by the end of its name (.csv, .json, in any
// case); nullopt for any other name.
enum class InventoryFormat { Csv, Json };
std::optional<InventoryFormat> InventoryFormatOf(const std::string& strPath);

struct ReportOutput {
  OutputKind kind;
  std::string strPath;
  std::optional<struct stat> existing;  // the file there when it was asked for
};

// What is wrong with the outputs asked for.
struct OutputsFault {
  enum class What { None, Dash, SameFile } what = What::None;
  OutputKind kind = OutputKind::Html;   // the output at fault
  OutputKind other = OutputKind::Html;  // SameFile: the one before it that names the same file
};

// The outputs asked for: each kind's path ("": not asked for), indexed by
// OutputKind; in that order. A fault for "-" (an output is a file) and for
// two outputs of one file (the same name, or one file under two names).
OutputsFault OutputsOf(const std::array<std::string, OUTPUT_KINDS>& paths, std::vector<ReportOutput>& vecOutputs);

// The output that is the file at strPath (a report read or appended to, a
// fleet file, a password file): by its name, or by the file itself when
// both exist; nullopt when none is.
std::optional<std::size_t> OutputThatIs(const std::vector<ReportOutput>& vecOutputs, const std::string& strPath);

// The page's words for the routers as the history tells them now, in the
// front end's language.
using PageWords = std::function<HtmlWords(const RolloutSummary& summary)>;

// The content of one output.
std::string OutputContent(const ReportOutput& output, const std::vector<RouterHistory>& vecRouters,
                          const RolloutSummary& summary, const PageWords& pageWords, std::size_t nUnreadable);

// An output that could not be written, and why (errno where the failure has one).
struct OutputFailure {
  std::size_t nOutput = 0;
  settings::ReplaceFailure failure = settings::ReplaceFailure::NONE;
  int nErrno = 0;
};

// Writes every output from the history; the ones that could not be written.
std::vector<OutputFailure> WriteReportOutputs(const std::vector<ReportOutput>& vecOutputs,
                                              const CReportHistory& history, const PageWords& pageWords);

}  // namespace fleet
