// What the fleet shows: the live table on a terminal (a line per router and
// a summary line, redrawn in place) and the plain address-prefixed lines
// when the output is no terminal.
#pragma once

#include <string>
#include <vector>

namespace cli {

// A row's state on the screen: waiting, running, or how the router ended
// (refused: left alone by policy, no failure).
enum class RouterPhase { WAITING, RUNNING, OK, REFUSED, FAILED, TIMED_OUT, INTERRUPTED };

struct RouterRow {
  std::string strAddress;
  RouterPhase phase = RouterPhase::WAITING;
  std::string strStatus;   // the run's status text (UTF-8)
  int nPercent = 0;
  int nFlashSeconds = -1;  // seconds waited for the flash write, -1 outside it
  std::string strResult;   // what the result column shows once the router has ended
  bool bStarted = false;
  bool bNamedBelow = false;  // ended badly (a check: not planned upgrade): named again below the table
};

struct FleetCounts {
  int nDone = 0;  // ended well
  int nRefused = 0;
  int nFailed = 0;
  int nTimedOut = 0;
  int nInterrupted = 0;
  int nRunning = 0;
  int nWaiting = 0;
};
FleetCounts CountRows(const std::vector<RouterRow>& rows);

// How wide each column of the table is (0: left out, with the gap before
// it): what the widest text of each needs, allotted within the terminal's
// width. The address, then the percent (with progress), then the result's
// first RESULT_FIRST columns come first; the status and the bar shrink and
// are left out before the result is cut, and a cut result keeps its
// beginning.
struct TableColumns {
  int nAddress = 0;
  int nStatus = 0;
  int nBar = 0;  // with its brackets
  int nPercent = 0;
  int nResult = 0;
};
TableColumns AllotColumns(const std::vector<RouterRow>& rows, int nWidth, bool bProgress);

// The table's lines for a terminal of nWidth x nHeight: one per router and
// the summary line last (after strNote, the rollout's wave or wait, when
// there is one), none wider than the terminal. A router that has ended
// shows its result and no status; bProgress (an upgrade) adds the bar and
// the percent, which a check has none of. When the routers do not fit,
// running and ended-badly routers go first and one line tells how many
// more there are.
std::vector<std::string> TableLines(const std::vector<RouterRow>& rows, int nWidth, int nHeight, int nElapsedSeconds,
                                    const std::string& strNote = "", bool bProgress = true);

// Draws frames over each other: the next frame goes where the last began.
class CTableScreen {
 public:
  // Bytes that replace the frame drawn last by this one.
  std::string Redraw(const std::vector<std::string>& vecLines);

 private:
  size_t m_nLastLines = 0;
};

// The plain line for a change of one router (no control characters):
// "<address>: <what>".
std::string PlainLine(const std::string& strAddress, const std::string& strWhat);

}  // namespace cli
