#include "fleet/report_history.h"

#include <algorithm>
#include <tuple>

#include "fleet/fleet_file.h"
#include "fleet/router_past.h"

namespace fleet {

namespace {

// Lines of routers left out by one stop are written together; a stop's
// lines lie this close to its first.
constexpr auto STOP_SPREAD = std::chrono::seconds(10);

// When the line saw the revision it names: the verify's at the end, the
// greeting's when the console phase ended (or the run began).
std::optional<std::pair<std::string, WallTime>> RevisionSeen(const ReportLine& line) {
  std::optional<std::string> revision = RevisionSeenBy(line);
  if (!revision) return std::nullopt;
  if (line.kind == LineKind::Check || line.revisionAfter) return std::pair(*revision, line.tEnded);
  WallTime tSeen = line.tStarted;
  for (const PhaseSpan& span : line.vecPhases)
    if (span.phase == TimedPhase::Console) tSeen = span.tEnded;
  return std::pair(*revision, tSeen);
}

Trust TrustAfter(Trust before, HostAfter after) {
  switch (after) {
    case HostAfter::ThisPc: return Trust::Yes;
    case HostAfter::None:
    case HostAfter::Restored: return Trust::No;
    case HostAfter::Unknown: return Trust::Unknown;
    case HostAfter::Unchanged: return before;
  }
  return before;
}

}  // namespace

const char* TrustName(Trust trust) {
  switch (trust) {
    case Trust::Yes: return "yes";
    case Trust::No: return "no";
    case Trust::Unknown: return "unknown";
  }
  return "unknown";
}

bool IsLeftOut(const ReportLine& line) {
  return line.kind == LineKind::Upgrade && line.phase == ReportPhase::NotStarted;
}

Outcome OutcomeOf(const RouterHistory& router) {
  const ReportLine& word = router.word;
  if (word.result == Result::Skipped) return Outcome::Skipped;
  switch (InfoOf(word.result).resultClass) {
    case ResultClass::Refused:
    case ResultClass::Failed: return Outcome::Failed;
    case ResultClass::TimedOut:
    case ResultClass::Interrupted: return Outcome::Error;
    case ResultClass::Done: break;
  }
  if (word.kind == LineKind::Check && word.plan == Plan::Skip) return Outcome::Skipped;
  if (word.kind == LineKind::Check && (word.plan == Plan::Refuse || word.plan == Plan::Unreachable))
    return Outcome::Failed;
  return Outcome::Passed;
}

void CReportHistory::Add(const ReportLine& line, int nReport, int nLine) {
  m_mapEntries[FleetAddressNumber(line.strAddress).value_or(0)].push_back(Entry{line, nReport, nLine});
  ++m_nLines;
}

void CReportHistory::AddReportText(std::string_view strText, int nReport) {
  ForEachReportLine(strText, [&](std::string_view strLine, int nLine) {
    ReportLine line;
    ReadFault fault{};
    if (ReadReportLine(strLine, line, fault)) Add(line, nReport, nLine);
    else AddUnreadable(UnreadableLine{nReport, nLine, fault});
    return true;
  });
}

RouterHistory CReportHistory::Fold(std::vector<Entry> vecEntries) const {
  std::stable_sort(vecEntries.begin(), vecEntries.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.line.tEnded, a.nReport, a.nLine) < std::tie(b.line.tEnded, b.nReport, b.nLine);
  });
  RouterHistory history;
  history.strAddress = vecEntries.front().line.strAddress;
  const ReportLine* pLastCheck = nullptr;
  for (const Entry& entry : vecEntries) {
    const ReportLine& line = entry.line;
    if (line.site) history.site = line.site;
    if (auto seen = RevisionSeen(line); seen && (!history.tRevisionSeen || seen->second >= *history.tRevisionSeen)) {
      history.lastRevision = seen->first;
      history.tRevisionSeen = seen->second;
    }
    if (line.kind == LineKind::Check) {
      pLastCheck = &line;
      history.bChecked = true;
      history.plan = line.plan;
      continue;
    }
    history.vecRuns.push_back(line);
    history.nTries += line.nTries;
    if (ImageReceived(line)) ++history.nImagesReceived;
    // What a line carried from a report read before it was written.
    history.nImagesReceived = std::max(history.nImagesReceived, line.nImagesReceived);
    history.trust = TrustAfter(history.trust, line.tftpHostAfter);
  }
  history.word = history.vecRuns.empty() ? *pLastCheck : history.vecRuns.back();
  if (!history.lastRevision) history.lastRevision = history.word.revisionLastSeen;
  if (history.lastRevision && m_rules.isBuiltIn) history.onBuiltIn = m_rules.isBuiltIn(*history.lastRevision);
  return history;
}

std::vector<RouterHistory> CReportHistory::Routers() const {
  std::vector<RouterHistory> vecRouters;
  vecRouters.reserve(m_mapEntries.size());
  for (const auto& [nAddress, vecEntries] : m_mapEntries) vecRouters.push_back(Fold(vecEntries));
  return vecRouters;
}

RolloutSummary CReportHistory::Summarize(const std::vector<RouterHistory>& vecRouters) const {
  RolloutSummary summary;
  summary.nRouters = static_cast<int>(vecRouters.size());
  for (const RouterHistory& router : vecRouters) {
    ++summary.byResult[router.word.result];
    if (router.plan) ++summary.byPlan[*router.plan];
    SiteCounts& site = summary.bySite[router.site.value_or("")];
    ++site.nRouters;
    ++site.byClass[InfoOf(router.word.result).resultClass];
    ++summary.byRevision[router.lastRevision.value_or("")];
    if (!router.onBuiltIn) ++summary.nRevisionUnknown;
    else if (*router.onBuiltIn) ++summary.nOnBuiltIn;
    else ++summary.nNotOnBuiltIn;
  }

  // The rollout's span: its runs (a check's lines only when there is no
  // upgrade); the stops: the lines of the routers they left out.
  std::vector<const ReportLine*> vecLeftOut;
  bool bAnyRun = false;
  for (const auto& [nAddress, vecEntries] : m_mapEntries)
    for (const Entry& entry : vecEntries)
      if (entry.line.kind == LineKind::Upgrade && !IsLeftOut(entry.line)) bAnyRun = true;
  for (const auto& [nAddress, vecEntries] : m_mapEntries) {
    for (const Entry& entry : vecEntries) {
      const ReportLine& line = entry.line;
      if (IsLeftOut(line)) vecLeftOut.push_back(&line);
      const bool bSpans = bAnyRun ? line.kind == LineKind::Upgrade && !IsLeftOut(line) : true;
      if (!bSpans) continue;
      if (!summary.tStart || line.tStarted < *summary.tStart) summary.tStart = line.tStarted;
      if (!summary.tEnd || line.tEnded > *summary.tEnd) summary.tEnd = line.tEnded;
    }
  }
  std::stable_sort(vecLeftOut.begin(), vecLeftOut.end(),
                   [](const ReportLine* a, const ReportLine* b) { return a->tEnded < b->tEnded; });
  for (const ReportLine* pLine : vecLeftOut) {
    const StopCause cause = pLine->stop               ? *pLine->stop
                            : m_rules.stopCauseOf ? m_rules.stopCauseOf(*pLine)
                                                  : StopCause::Unknown;
    auto it = std::find_if(summary.vecStops.begin(), summary.vecStops.end(), [&](const StopMark& stop) {
      return stop.cause == cause && pLine->tEnded - stop.tAt <= STOP_SPREAD;
    });
    if (it == summary.vecStops.end()) summary.vecStops.push_back(StopMark{cause, pLine->tEnded, 1});
    else ++it->nRoutersLeftOut;
  }
  return summary;
}

}  // namespace fleet
