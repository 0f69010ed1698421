#include "fleet/phase_recorder.h"

#include <algorithm>

namespace fleet {

void CPhaseRecorder::Observe(std::optional<TimedPhase> phase, WallTime tNow) {
  if (phase == m_current) return;
  if (m_current) m_vecSpans.back().tEnded = std::max(m_vecSpans.back().tBegan, tNow);
  m_current = phase;
  if (!phase) return;
  auto it = std::find_if(m_vecSpans.begin(), m_vecSpans.end(), [&](const PhaseSpan& span) { return span.phase == *phase; });
  if (it == m_vecSpans.end()) {
    m_vecSpans.push_back(PhaseSpan{*phase, tNow, tNow});
  } else {
    // Back to a phase seen before: it stays where it began, and is the one
    // going on now.
    PhaseSpan span = *it;
    m_vecSpans.erase(it);
    m_vecSpans.push_back(span);
  }
}

std::vector<PhaseSpan> CPhaseRecorder::Spans(WallTime tNow) const {
  std::vector<PhaseSpan> vecSpans = m_vecSpans;
  if (m_current) vecSpans.back().tEnded = std::max(vecSpans.back().tBegan, tNow);
  std::stable_sort(vecSpans.begin(), vecSpans.end(), [](const PhaseSpan& a, const PhaseSpan& b) { return a.tBegan < b.tBegan; });
  return vecSpans;
}

}  // namespace fleet
