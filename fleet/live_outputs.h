// The outputs of a rollout (fleet/report_outputs.h) kept as it goes: each
// router's line, as the report holds it, joins a history (for a resume,
// seeded with the earlier report's lines, so that the page shows the whole
// rollout), and the outputs are written anew from it: at the start, after
// routers end at most once a REWRITE_GAP (1,000 routers ending together
// make one rewrite, not 1,000), and once more, final, when the rollout is
// over. The rewrites keep to the engine's clock through a deadline the host
// honours. An output that cannot be written is told once and tried again
// at the next rewrite; it never stops the rollout: the report file is the
// record, these are views of it.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

#include "fleet/fleet_clock.h"
#include "fleet/fleet_observer.h"
#include "fleet/loop_work.h"
#include "fleet/report_history.h"
#include "fleet/report_outputs.h"
#include "fleet/rollout_notices.h"

namespace fleet {

// How far the rollout is while it goes.
struct LiveProgress {
  std::size_t nEnded = 0;    // routers of this run that have ended
  std::size_t nRouters = 0;  // routers of this run in all
};

// What the live outputs need from the front end.
class ILiveOutputsWords {
 public:
  virtual ~ILiveOutputsWords() = default;
  // The page's words for the history as it is at tNow; progress while the
  // rollout goes, nullopt for the final page (the one report would make).
  virtual HtmlWords PageWords(const RolloutSummary& summary, const CReportHistory& history, WallTime tNow,
                              const std::optional<LiveProgress>& progress) const = 0;
};

// Where the rollout's lines go in the history: the report they are
// appended to (its index among the reports the history holds) and the
// number the first of them gets there.
struct LiveLines {
  int nReport = 0;
  int nFirstLine = 1;
};

class CLiveOutputs final : public IFleetObserver, public ILoopWork {
 public:
  static constexpr std::chrono::milliseconds REWRITE_GAP{1000};

  CLiveOutputs(std::vector<ReportOutput> vecOutputs, CReportHistory history, LiveLines lines, std::size_t nRouters,
               const ILiveOutputsWords& words, IRolloutNotices& notices, const IFleetClock& clock);

  void RouterEnded(size_t nRouter, const RouterEnd& end) override;
  void FleetFinished(const FleetOutcome& outcome) override;

  std::optional<TimePoint> NextDeadline() const override;
  void OnTime() override;

  // How many times the outputs were written (each time all of them).
  int Rewrites() const { return m_nRewrites; }

 private:
  void Rewrite(bool bFinal);

  std::vector<ReportOutput> m_vecOutputs;
  CReportHistory m_history;
  LiveLines m_lines;
  LiveProgress m_progress;
  const ILiveOutputsWords& m_words;
  IRolloutNotices& m_notices;
  const IFleetClock& m_clock;
  bool m_bDirty = true;  // the first write comes at once
  bool m_bFinal = false;
  std::optional<TimePoint> m_tLastWrite;
  std::vector<bool> m_vecFailureTold;
  int m_nRewrites = 0;
};

}  // namespace fleet
