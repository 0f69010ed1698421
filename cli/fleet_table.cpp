#include "cli/fleet_table.h"

#include <algorithm>
#include <cstdint>

#include "cli/fleet_texts.h"
#include "texts/text_width.h"

namespace cli {

namespace {

constexpr int ADDRESS_COLUMNS = 15;
constexpr int STATUS_COLUMNS = 30;
constexpr int BAR_COLUMNS = 20;

std::string Pad(const std::string& s, int nColumns) {
  std::string out = FitWidth(s, nColumns);
  out.append(static_cast<size_t>(std::max(0, nColumns - DisplayWidth(out))), ' ');
  return out;
}

std::string Bar(int nPercent) {
  int nFilled = std::clamp(nPercent, 0, 100) * BAR_COLUMNS / 100;
  return "[" + std::string(static_cast<size_t>(nFilled), '#') + std::string(static_cast<size_t>(BAR_COLUMNS - nFilled), '-') +
         "]";
}

std::string RowLine(const RouterRow& r) {
  std::string strStatus;
  switch (r.phase) {
    // A router waiting for another try says so (fleet_texts.h: RetryWaitText).
    case RouterPhase::WAITING: strStatus = r.strStatus.empty() ? TEXT_WAITING : r.strStatus; break;
    case RouterPhase::RUNNING:
      strStatus = r.strStatus.empty() ? TEXT_STARTING : r.strStatus;
      break;
    default: strStatus = r.bStarted ? r.strStatus : TEXT_NOT_STARTED; break;
  }
  std::string strPercent = "    ";
  if (r.bStarted) {
    std::string s = std::to_string(std::clamp(r.nPercent, 0, 100)) + "%";
    strPercent = std::string(4 - s.size(), ' ') + s;
  }
  // While the router writes its flash ROM, the wait so far stands where the
  // result will.
  std::string strResult = r.strResult;
  if (r.phase == RouterPhase::RUNNING && r.nFlashSeconds >= 0)
    strResult = FlashWaitText(r.nFlashSeconds);
  return Pad(r.strAddress, ADDRESS_COLUMNS) + "  " + Pad(strStatus, STATUS_COLUMNS) + "  " + Bar(r.nPercent) + " " +
         strPercent + "  " + strResult;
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

std::vector<std::string> TableLines(const std::vector<RouterRow>& rows, int nWidth, int nHeight,
                                    int nElapsedSeconds, const std::string& strNote) {
  nWidth = std::max(nWidth, 20);
  std::vector<std::string> vecLines;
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
  for (size_t i : vecShown) vecLines.push_back(FitWidth(RowLine(rows[i]), nWidth));
  if (nHidden > 0) vecLines.push_back(FitWidth(MoreRoutersText(nHidden), nWidth));
  const std::string strSummary = SummaryText(CountRows(rows), nElapsedSeconds);
  vecLines.push_back(FitWidth(strNote.empty() ? strSummary : strNote + "  " + strSummary, nWidth));
  return vecLines;
}

std::string CTableScreen::Redraw(const std::vector<std::string>& vecLines) {
  std::string out;
  if (m_nLastLines > 0) out += "\x1b[" + std::to_string(m_nLastLines) + "A";
  for (const std::string& strLine : vecLines) out += "\r\x1b[2K" + strLine + "\n";
  if (vecLines.size() < m_nLastLines) out += "\x1b[J";  // clear what the longer frame left below
  m_nLastLines = vecLines.size();
  return out;
}

std::string PlainLine(const std::string& strAddress, const std::string& strWhat) {
  std::string out = strAddress + ": ";
  for (char c : strWhat) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? ' ' : c;
  return out + "\n";
}

}  // namespace cli
