/*
 * Keeps a history up to date as routers end and writes the outputs from it. RouterEnded just marks
 * them as due; the host then asks NextDeadline and calls OnTime, which rewrites once the gap has
 * passed. FleetFinished writes at once, without progress, and ends the deadlines.
 */
#include "fleet/live_outputs.h"

#include <algorithm>

namespace fleet {

CLiveOutputs::CLiveOutputs(std::vector<ReportOutput> vecOutputs, CReportHistory history, LiveLines lines,
                           std::size_t nRouters, const ILiveOutputsWords& words, IRolloutNotices& notices,
                           const IFleetClock& clock)
    : m_vecOutputs(std::move(vecOutputs)),
      m_history(std::move(history)),
      m_lines(lines),
      m_progress{0, nRouters},
      m_words(words),
      m_notices(notices),
      m_clock(clock),
      m_vecFailureTold(m_vecOutputs.size(), false) {}

void CLiveOutputs::RouterEnded(size_t, const RouterEnd& end) {
  // The line as the report holds it (and as report reads it back), so that
  // the final outputs are the ones report makes of the same file.
  ReportLine line;
  ReadFault fault{};
  // Despite its name, m_nFirstLine moves on with each line added, so it holds the next line's
  // number.
  if (ReadReportLine(WriteReportLine(end.line), line, fault)) m_history.Add(line, m_lines.nReport, m_lines.nFirstLine++);
  ++m_progress.nEnded;
  m_bDirty = true;
}

void CLiveOutputs::FleetFinished(const FleetOutcome&) {
  m_bFinal = true;
  Rewrite(true);
}

std::optional<CLiveOutputs::TimePoint> CLiveOutputs::NextDeadline() const {
  if (!m_bDirty || m_bFinal) return std::nullopt;
  const TimePoint tNow = m_clock.Now();
  // With a write at 5.0 s and a router ending at 5.3 s this gives 6.0 s; a time already past
  // becomes now.
  return m_tLastWrite ? std::max(*m_tLastWrite + REWRITE_GAP, tNow) : tNow;
}

void CLiveOutputs::OnTime() {
  const std::optional<TimePoint> tDue = NextDeadline();
  if (tDue && *tDue <= m_clock.Now()) Rewrite(false);
}

// The mark is cleared even if an output fails, so a retry waits for the next router to end or for
// the final write.
void CLiveOutputs::Rewrite(bool bFinal) {
  m_bDirty = false;
  m_tLastWrite = m_clock.Now();
  ++m_nRewrites;
  const WallTime tNow = m_clock.WallNow();
  const std::optional<LiveProgress> progress = bFinal ? std::nullopt : std::optional(m_progress);
  const std::vector<OutputFailure> vecFailures =
      WriteReportOutputs(m_vecOutputs, m_history, [&](const RolloutSummary& summary) {
        return m_words.PageWords(summary, m_history, tNow, progress);
      });
  for (const OutputFailure& failure : vecFailures) {
    if (m_vecFailureTold[failure.nOutput]) continue;
    // Never reset: an output that recovers and fails again is not told a second time.
    m_vecFailureTold[failure.nOutput] = true;
    m_notices.OutputFailed(m_vecOutputs[failure.nOutput], failure);
  }
}

}  // namespace fleet
