// The words of the HTML report in the command line's language
// (cli_language.h): headings, columns, what each result, plan and phase
// means, the lines under the title and how times read (local time with its
// offset from UTC).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "fleet/html_report.h"
#include "fleet/live_outputs.h"
#include "fleet/report_history.h"

namespace cli {

// What was read: the reports' names (as given), how many lines they held
// and how many of them could not be read; the revision this program writes.
struct ReportReading {
  std::vector<std::string> vecFiles;
  std::size_t nLines = 0;
  std::size_t nUnreadable = 0;
  std::string strBuiltInRevision;
};

fleet::HtmlWords ReportHtmlWords(const fleet::RolloutSummary& summary, const ReportReading& reading,
                                 fleet::WallTime tNow);

// The page's words as a rollout writes it while it goes: report's own, of
// the reports it shows, and how far it is until the last page.
class CRolloutPageWords final : public fleet::ILiveOutputsWords {
 public:
  explicit CRolloutPageWords(std::vector<std::string> vecFiles) : m_vecFiles(std::move(vecFiles)) {}
  fleet::HtmlWords PageWords(const fleet::RolloutSummary& summary, const fleet::CReportHistory& history,
                             fleet::WallTime tNow, const std::optional<fleet::LiveProgress>& progress) const override;

 private:
  std::vector<std::string> m_vecFiles;
};

// "2026-12-16 03:00:12 +0900": local time with its offset from UTC.
std::string LocalTimeWithZone(fleet::WallTime tWhen);
// "12 min 39 s" / "12 分 39 秒".
std::string DurationText(double dSeconds);

}  // namespace cli
