#include "cli/fleet_table.h"

#include <algorithm>
#include <cstdint>

#include "cli/fleet_texts.h"
#include "texts/text_width.h"

namespace cli {

namespace {

constexpr int ADDRESS_MAX = 15;    // "255.255.255.255"
constexpr int GAP = 2;             // between two columns
constexpr int PERCENT_COLUMNS = 4;  // "100%"
constexpr int RESULT_FIRST = 40;   // an error line's code and its first words
constexpr int STATUS_FIRST = 24;
constexpr int STATUS_MIN = 8;
constexpr int BAR_MIN = 12;
constexpr int BAR_MAX = 22;

bool Ended(const RouterRow& r) { return r.phase != RouterPhase::WAITING && r.phase != RouterPhase::RUNNING; }

// Widths are terminal columns, not bytes: a kanji takes three bytes but two columns, so padding by
// size() would misalign Japanese rows.
std::string Pad(const std::string& s, int nColumns) {
  std::string out = FitWidth(s, nColumns);
  out.append(static_cast<size_t>(std::max(0, nColumns - DisplayWidth(out))), ' ');
  return out;
}

std::string Bar(int nPercent, int nColumns) {
  const int nInner = nColumns - 2;
  const int nFilled = std::clamp(nPercent, 0, 100) * nInner / 100;
  return "[" + std::string(static_cast<size_t>(nFilled), '#') + std::string(static_cast<size_t>(nInner - nFilled), '-') +
         "]";
}

// The status column: what a router not yet ended is doing (a router waiting
// for another try says so: fleet_texts.h, RetryWaitText).
std::string StatusOf(const RouterRow& r) {
  if (Ended(r)) return "";
  if (r.phase == RouterPhase::WAITING) return r.strStatus.empty() ? TEXT_WAITING : r.strStatus;
  return r.strStatus.empty() ? TEXT_STARTING : r.strStatus;
}

// The result column: how it ended, or while the router writes its flash
// ROM the wait so far.
std::string ResultOf(const RouterRow& r) {
  return r.phase == RouterPhase::RUNNING && r.nFlashSeconds >= 0 ? FlashWaitText(r.nFlashSeconds) : r.strResult;
}

std::string RowLine(const RouterRow& r, const TableColumns& c) {
  std::string strLine = Pad(r.strAddress, c.nAddress);
  if (c.nStatus > 0) strLine += std::string(GAP, ' ') + Pad(StatusOf(r), c.nStatus);
  if (c.nBar > 0) strLine += std::string(GAP, ' ') + Bar(r.nPercent, c.nBar);
  if (c.nPercent > 0) {
    const std::string s = r.bStarted ? std::to_string(std::clamp(r.nPercent, 0, 100)) + "%" : "";
    // Right-aligned, one blank after the bar's bracket.
    strLine += std::string((c.nBar > 0 ? 1 : GAP) + PERCENT_COLUMNS - s.size(), ' ') + s;
  }
  if (c.nResult > 0) strLine += std::string(GAP, ' ') + FitWidth(ResultOf(r), c.nResult);
  // Nothing after the last text: a row without a result ends with it.
  while (!strLine.empty() && strLine.back() == ' ') strLine.pop_back();
  return strLine;
}

int Rank(RouterPhase phase) {
  switch (phase) {
    case RouterPhase::RUNNING: return 0;
    case RouterPhase::FAILED: return 1;
    case RouterPhase::REFUSED:
    case RouterPhase::TIMED_OUT: return 2;
    case RouterPhase::INTERRUPTED: return 3;
    case RouterPhase::WAITING: return 4;
    case RouterPhase::OK: return 5;
  }
  return 6;
}

}  // namespace

TableColumns AllotColumns(const std::vector<RouterRow>& rows, int nWidth, bool bProgress) {
  TableColumns c;
  int nStatusNeed = 0, nResultNeed = 0;
  for (const RouterRow& r : rows) {
    c.nAddress = std::max(c.nAddress, std::min(DisplayWidth(r.strAddress), ADDRESS_MAX));
    nStatusNeed = std::max(nStatusNeed, DisplayWidth(StatusOf(r)));
    nResultNeed = std::max(nResultNeed, DisplayWidth(ResultOf(r)));
  }
  int nLeft = nWidth - c.nAddress;
  // Widens a column up to nUpTo as far as the width left allows, the gap
  // before it counted once it is there; one narrower than nAtLeast stays out.
  auto grant = [&nLeft](int& nColumn, int nUpTo, int nAtLeast) {
    const int nGap = nColumn == 0 ? GAP : 0;
    const int nMore = std::min(nUpTo - nColumn, nLeft - nGap);
    if (nMore <= 0 || nColumn + nMore < nAtLeast) return;
    nColumn += nMore;
    nLeft -= nMore + nGap;
  };
  if (bProgress) grant(c.nPercent, PERCENT_COLUMNS, PERCENT_COLUMNS);
  grant(c.nResult, std::min(nResultNeed, RESULT_FIRST), 1);
  grant(c.nStatus, std::min(nStatusNeed, STATUS_FIRST), STATUS_MIN);
  if (bProgress) grant(c.nBar, BAR_MIN, BAR_MIN);
  grant(c.nStatus, nStatusNeed, STATUS_MIN);
  grant(c.nResult, nResultNeed, 1);
  if (c.nBar > 0) grant(c.nBar, BAR_MAX, BAR_MIN);
  return c;
}

FleetCounts CountRows(const std::vector<RouterRow>& rows) {
  FleetCounts c;
  for (const RouterRow& r : rows) {
    switch (r.phase) {
      case RouterPhase::WAITING: ++c.nWaiting; break;
      case RouterPhase::RUNNING: ++c.nRunning; break;
      case RouterPhase::OK: ++c.nDone; break;
      case RouterPhase::REFUSED: ++c.nRefused; break;
      case RouterPhase::FAILED: ++c.nFailed; break;
      case RouterPhase::TIMED_OUT: ++c.nTimedOut; break;
      case RouterPhase::INTERRUPTED: ++c.nInterrupted; break;
    }
  }
  return c;
}

std::vector<std::string> TableLines(const std::vector<RouterRow>& rows, int nWidth, int nHeight, int nElapsedSeconds,
                                    const std::string& strNote, bool bProgress) {
  nWidth = std::max(nWidth, 20);
  // Leave one line for the summary and one for the cursor below the table.
  size_t nRoom = static_cast<size_t>(std::max(nHeight - 2, 1));
  std::vector<size_t> vecShown(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) vecShown[i] = i;
  size_t nHidden = 0;
  if (rows.size() > nRoom) {
    size_t nKeep = nRoom > 1 ? nRoom - 1 : 0;  // one line tells how many more
    std::stable_sort(vecShown.begin(), vecShown.end(),
                     [&](size_t a, size_t b) { return Rank(rows[a].phase) < Rank(rows[b].phase); });
    nHidden = rows.size() - nKeep;
    vecShown.resize(nKeep);
    std::sort(vecShown.begin(), vecShown.end());
  }
  std::vector<RouterRow> vecShownRows;
  for (size_t i : vecShown) vecShownRows.push_back(rows[i]);
  const TableColumns columns = AllotColumns(vecShownRows, nWidth, bProgress);
  std::vector<std::string> vecLines;
  for (const RouterRow& r : vecShownRows) vecLines.push_back(FitWidth(RowLine(r, columns), nWidth));
  if (nHidden > 0) vecLines.push_back(FitWidth(MoreRoutersText(nHidden), nWidth));
  const std::string strSummary = SummaryText(CountRows(rows), nElapsedSeconds);
  vecLines.push_back(FitWidth(strNote.empty() ? strSummary : strNote + "  " + strSummary, nWidth));
  return vecLines;
}

std::string CTableScreen::Redraw(const std::vector<std::string>& vecLines) {
  std::string out;
  // The cursor waits below the last frame, since each line ended in a newline. The count holds
  // only while no line wraps, so lines must be cut to the terminal's width beforehand.
  if (m_nLastLines > 0) out += "\x1b[" + std::to_string(m_nLastLines) + "A";
  for (const std::string& strLine : vecLines) out += "\r\x1b[2K" + strLine + "\n";
  if (vecLines.size() < m_nLastLines) out += "\x1b[J";  // clear what the longer frame left below
  m_nLastLines = vecLines.size();
  return out;
}

std::string PlainLine(const std::string& strAddress, const std::string& strWhat) {
  std::string out = strAddress + ": ";
  // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and would
  // be blanked as well.
  for (char c : strWhat) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? ' ' : c;
  return out + "\n";
}

}  // namespace cli
