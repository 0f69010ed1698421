#include "cli/fleet_table.h"

#include <algorithm>
#include <cstdint>

#include "cli/fleet_texts.h"

namespace fleet {

namespace {

constexpr int kAddressColumns = 15;
constexpr int kStatusColumns = 30;
constexpr int kBarColumns = 20;

// Decodes the UTF-8 character at s[i]; returns its length (1 for a bad byte).
size_t NextChar(const std::string& s, size_t i, uint32_t& cp) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  bool bWhole = n > 1 && i + n <= s.size();
  for (size_t k = 1; bWhole && k < n; ++k) bWhole = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
  if (!bWhole) {  // a stray byte: one column, and the bytes after it are characters of their own
    cp = c;
    return 1;
  }
  cp = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return n;
}

int CharWidth(uint32_t cp) {
  if (cp < 0x20 || cp == 0x7F) return 0;
  if ((cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
      (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
      (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1FAFF) || (cp >= 0x20000 && cp <= 0x3FFFD))
    return 2;
  return 1;
}

std::string Pad(const std::string& s, int nColumns) {
  std::string out = FitWidth(s, nColumns);
  out.append(static_cast<size_t>(std::max(0, nColumns - DisplayWidth(out))), ' ');
  return out;
}

std::string Bar(int nPercent) {
  int nFilled = std::clamp(nPercent, 0, 100) * kBarColumns / 100;
  return "[" + std::string(static_cast<size_t>(nFilled), '#') + std::string(static_cast<size_t>(kBarColumns - nFilled), '-') +
         "]";
}

std::string RowLine(const RouterRow& r) {
  std::string strStatus;
  switch (r.phase) {
    case RouterPhase::WAITING: strStatus = TEXT_WAITING; break;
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
  return Pad(r.strAddress, kAddressColumns) + "  " + Pad(strStatus, kStatusColumns) + "  " + Bar(r.nPercent) + " " +
         strPercent + "  " + strResult;
}

int Rank(RouterPhase phase) {
  switch (phase) {
    case RouterPhase::RUNNING: return 0;
    case RouterPhase::FAILED: return 1;
    case RouterPhase::INTERRUPTED: return 2;
    case RouterPhase::WAITING: return 3;
    case RouterPhase::OK: return 4;
  }
  return 5;
}

}  // namespace

FleetCounts CountRows(const std::vector<RouterRow>& rows) {
  FleetCounts c;
  for (const RouterRow& r : rows) {
    switch (r.phase) {
      case RouterPhase::WAITING: ++c.nWaiting; break;
      case RouterPhase::RUNNING: ++c.nRunning; break;
      case RouterPhase::OK: ++c.nDone; break;
      case RouterPhase::FAILED: ++c.nFailed; break;
      case RouterPhase::INTERRUPTED: ++c.nInterrupted; break;
    }
  }
  return c;
}

int DisplayWidth(const std::string& s) {
  int nWidth = 0;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    i += NextChar(s, i, cp);
    nWidth += CharWidth(cp);
  }
  return nWidth;
}

std::string FitWidth(const std::string& s, int nColumns) {
  int nWidth = 0;
  size_t i = 0;
  while (i < s.size()) {
    uint32_t cp = 0;
    size_t n = NextChar(s, i, cp);
    if (nWidth + CharWidth(cp) > nColumns) break;
    nWidth += CharWidth(cp);
    i += n;
  }
  return s.substr(0, i);
}

std::vector<std::string> TableLines(const std::vector<RouterRow>& rows, int nWidth, int nHeight,
                                    int nElapsedSeconds) {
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
  vecLines.push_back(FitWidth(SummaryText(CountRows(rows), nElapsedSeconds), nWidth));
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

}  // namespace fleet
