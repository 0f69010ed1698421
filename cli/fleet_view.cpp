/*
 * Turns the events of a rollout into one row of state per router and into text for a person,
 * either as plain lines or as a table redrawn in place. The event methods of CFleetView change the
 * row first and then hand the new words to Show or ShowFleet, which CPlainLines writes out at
 * once; CLiveTable instead draws from the rows when Draw is called. Rows are found by the index
 * the router has in the job list, so that order must hold for the whole rollout. The rollout's
 * current wait is shared state as well: events that end a wait clear it, and its countdown is
 * worked out anew for each text. At the end the summary comes first, then why the rollout stopped,
 * then a check's plan counts.
 */
#include "cli/fleet_view.h"

#include <unistd.h>

#include <algorithm>

#include "fleet/error_line.h"
#include "platform/fd_output.h"
#include "cli/fleet_texts.h"
#include "cli/plan_text.h"
#include "cli/report_outputs.h"
#include "fleet/start_window.h"
#include "texts/shown_word.h"

namespace cli {

namespace {

constexpr std::chrono::milliseconds REDRAW_GAP{100};

// Failed leaves the switch and shares the final return, so a value outside the enumeration also
// counts as a failure and never as a success.
RouterPhase PhaseOf(fleet::ResultClass resultClass) {
  switch (resultClass) {
    case fleet::ResultClass::Done: return RouterPhase::OK;
    case fleet::ResultClass::TimedOut: return RouterPhase::TIMED_OUT;
    case fleet::ResultClass::Interrupted: return RouterPhase::INTERRUPTED;
    case fleet::ResultClass::Refused: return RouterPhase::REFUSED;
    case fleet::ResultClass::Failed: break;
  }
  return RouterPhase::FAILED;
}

// Both views build their summary from these counts, so the plain lines and the live table agree.
FleetCounts CountsOf(const fleet::FleetOutcome& outcome) {
  FleetCounts counts;
  counts.nDone = outcome.Count(fleet::ResultClass::Done);
  counts.nRefused = outcome.Count(fleet::ResultClass::Refused);
  counts.nFailed = outcome.Count(fleet::ResultClass::Failed);
  counts.nTimedOut = outcome.Count(fleet::ResultClass::TimedOut);
  counts.nInterrupted = outcome.Count(fleet::ResultClass::Interrupted);
  return counts;
}

// A line's message may hold what the router said (a TFTP ERROR's text): on
// the terminal, its control bytes are escaped; the report keeps it exact.
std::string ErrorLineOf(const fleet::ReportLine& line) {
  return ShownText(fleet::FormatErrorLine(line.nCode, line.strMessage));
}

}  // namespace

// A last flash value of -1 means that no flash-write line has been shown yet, so the first one is
// shown whatever its second is.
CFleetView::CFleetView(const FleetViewSetup& setup, const std::vector<fleet::FleetJob>& vecJobs)
    : m_setup(setup), m_vecLastPercent(vecJobs.size(), 0), m_vecLastFlash(vecJobs.size(), -1) {
  for (const fleet::FleetJob& job : vecJobs) m_rows.emplace_back().strAddress = job.strAddress;
}

void CFleetView::Write(const std::string& strText) const { platform::WriteAll(m_setup.nFd, strText); }

// Cuts to whole seconds. NextRedraw and Draw rely on this same rounding to find the moment the
// shown second changes.
int CFleetView::ElapsedSeconds() const {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - m_tStart).count());
}

std::vector<std::string> CFleetView::AddressesOf(const std::vector<size_t>& vecRouters) const {
  std::vector<std::string> vecAddresses;
  for (size_t n : vecRouters) vecAddresses.push_back(m_rows[n].strAddress);
  return vecAddresses;
}

// The order of the tests matters: how the run ended comes first, since a killed or never-started
// router has no result of its own to show; then a check's plan; and only then the result class of
// an upgrade.
std::string CFleetView::ResultText(const fleet::RouterEnd& end) const {
  const fleet::ReportLine& line = end.line;
  switch (end.cause) {
    case fleet::EndCause::Killed: return TEXT_RESULT_KILLED;
    case fleet::EndCause::NotStarted: return TEXT_NOT_STARTED;
    case fleet::EndCause::Died:
    case fleet::EndCause::CouldNotStart: return ErrorLineOf(line);
    case fleet::EndCause::Report: break;
  }
  if (m_setup.pChecks != nullptr)
    return line.result == fleet::Result::Interrupted ? std::string(TEXT_RESULT_INTERRUPTED)
                                                     : PlanText(line, line.nCode != 0 ? ErrorLineOf(line) : "");
  switch (end.resultClass) {
    // A router left current or proven says so (its run's own words).
    case fleet::ResultClass::Done:
      return line.result == fleet::Result::Ok || line.strMessage.empty() ? std::string(TEXT_RESULT_OK)
                                                                         : ShownText(line.strMessage);
    // A code other than 0 means a failure had come before the interrupt, and the text keeps both.
    case fleet::ResultClass::Interrupted:
      return line.nCode != 0 ? InterruptedAfterErrorText(ErrorLineOf(line)) : std::string(TEXT_RESULT_INTERRUPTED);
    case fleet::ResultClass::TimedOut: return line.nCode != 0 ? ErrorLineOf(line) : ShownText(line.strMessage);
    case fleet::ResultClass::Refused:
    case fleet::ResultClass::Failed: break;
  }
  return ErrorLineOf(line);
}

// Runs for each try, not just the first. The whole row except its address is replaced, so the
// result and wait text of an earlier try vanish, and the last percent and flash marks go back to
// their start so that the new try's progress is shown again from 10 %.
void CFleetView::RouterStarted(size_t nRouter, int) {
  m_wait.reset();
  RouterRow& row = m_rows[nRouter];
  RouterRow fresh;
  fresh.strAddress = row.strAddress;
  row = fresh;
  row.phase = RouterPhase::RUNNING;
  row.bStarted = true;
  m_vecLastPercent[nRouter] = 0;
  m_vecLastFlash[nRouter] = -1;
  Show(nRouter, TEXT_STARTED);
}

void CFleetView::RouterProgressed(size_t nRouter, const fleet::RouterProgress& progress) {
  RouterRow& row = m_rows[nRouter];
  // Both comparisons need the row's old values, so they must come before the assignments below.
  const bool bStatus = progress.strStatus != row.strStatus;
  const bool bFlash = progress.nFlashSeconds >= 0 && progress.nFlashSeconds != row.nFlashSeconds;
  row.strStatus = progress.strStatus;
  row.nPercent = progress.nPercent;
  row.nFlashSeconds = progress.nFlashSeconds;
  if (bStatus && !row.strStatus.empty()) Show(nRouter, row.strStatus);
  // Plain lines: each 10 %, and every 30 s of the flash-write wait.
  if (row.nPercent / 10 > m_vecLastPercent[nRouter] / 10) {
    // A jump from 9 to 23 shows "20%" and stores 23; 27 then shows nothing, and 30 is the next
    // line. A percent that falls back shows nothing until it passes the last ten shown.
    m_vecLastPercent[nRouter] = row.nPercent;
    Show(nRouter, std::to_string(row.nPercent / 10 * 10) + "%");
  }
  int& nLastFlash = m_vecLastFlash[nRouter];
  // With 42 shown last (42 / 30 = 1), 59 stays silent and 60 gives the next line.
  if (bFlash && (nLastFlash < 0 || row.nFlashSeconds / 30 > nLastFlash / 30)) {
    nLastFlash = row.nFlashSeconds;
    Show(nRouter, FlashWaitText(row.nFlashSeconds));
  }
  Touched();
}

void CFleetView::RouterWaiting(size_t nRouter, const fleet::RouterEnd& lastTry, int nNextTry, int nTries,
                               std::chrono::milliseconds delay) {
  RouterRow& row = m_rows[nRouter];
  row.strResult = ResultText(lastTry);
  row.phase = RouterPhase::WAITING;
  // Rounds up to whole seconds: 1500 ms gives (1500 + 999) / 1000 = 2, so a short wait is not told
  // as 0 s.
  row.strStatus = RetryWaitText(nNextTry, nTries, static_cast<int>((delay.count() + 999) / 1000));
  Show(nRouter, row.strResult);
  Show(nRouter, row.strStatus);
}

// The phase stays as it is while the clean-up runs; RouterEnded sets the final phase and result
// afterwards.
void CFleetView::CleanupStarted(size_t nRouter, const fleet::RouterEnd& deadRun) {
  RouterRow& row = m_rows[nRouter];
  row.strResult = ResultText(deadRun);
  row.strStatus = TEXT_CLEANUP_AFTER_DEATH;
  Show(nRouter, TEXT_CLEANUP_AFTER_DEATH);
}

void CFleetView::RouterEnded(size_t nRouter, const fleet::RouterEnd& end) {
  RouterRow& row = m_rows[nRouter];
  // Must read the old phase, so it stands before the assignment of the new one.
  if (row.phase == RouterPhase::WAITING) row.strStatus.clear();  // its retry will not come
  // RouterStarted is the other place here that sets this flag; a run that could not be started
  // counts as started all the same.
  if (end.cause == fleet::EndCause::CouldNotStart) row.bStarted = true;
  row.phase = PhaseOf(end.resultClass);
  row.strResult = ResultText(end);
  // Named again below the live table: a failure, or a router a check does
  // not plan to upgrade (with its plan and why).
  row.bNamedBelow = m_setup.pChecks != nullptr ? end.line.plan != fleet::Plan::Upgrade
                                               : row.phase == RouterPhase::FAILED || row.phase == RouterPhase::REFUSED ||
                                                     row.phase == RouterPhase::TIMED_OUT;
  // An upgrade that ended well says so with its time; so does one whose own
  // words (a verify's "runs the new revision") its last status said already.
  std::string strWhat = row.strResult;
  // The time goes only into the line shown. The row keeps the words without it, and these are what
  // the table and the lines below it use.
  if (row.phase == RouterPhase::OK && m_setup.pChecks == nullptr &&
      (row.strResult == TEXT_RESULT_OK || row.strResult == row.strStatus))
    strWhat = OkWithSecondsText(static_cast<double>(end.took.count()) / 1000.0);
  // Every phase but OK counts as ended badly, an interrupt included, so its line is written even
  // in quiet mode.
  Show(nRouter, strWhat, row.phase != RouterPhase::OK);
}

// The plan gives each router's wave by its index. Only rows still waiting take the wave text, so
// the status of a router already under way is not overwritten.
void CFleetView::WavesPlanned(const std::vector<int>& vecWaveOf, int nWaves) {
  m_vecWaveOf = vecWaveOf;
  m_nWaves = nWaves;
  for (size_t n = 0; n < m_rows.size() && n < vecWaveOf.size(); ++n)
    if (m_rows[n].phase == RouterPhase::WAITING) m_rows[n].strStatus = WaitingForWaveText(vecWaveOf[n]);
}

void CFleetView::WaveStarted(int nWave, int nWaves) {
  m_nWave = nWave;
  m_wait.reset();
  // Counts the routers planned for this wave: with waves 1, 2, 2, wave 2 has two. WavesPlanned
  // must have come before, or the count is 0.
  const size_t nRouters = static_cast<size_t>(std::count(m_vecWaveOf.begin(), m_vecWaveOf.end(), nWave));
  ShowFleet(WaveStartedText(nWave, nWaves, nRouters));
}

void CFleetView::RolloutWaiting(const fleet::RolloutWait& wait) {
  m_wait = wait;
  // Measured from the moment the wait was told, not from now, so the line gives the wait as
  // announced; the live table counts down from its own draw time.
  ShowFleet(RolloutNote(wait.tTold));
}

std::string CFleetView::RolloutNote(Clock::time_point tNow) const {
  const std::string strWave = m_nWaves > 0 ? WaveText(m_nWave, m_nWaves) : "";
  if (!m_wait) return strWave;
  // A wait that has run out but is not yet cleared shows 0 s, not a negative time.
  const auto left = std::max(m_wait->tUntil - tNow, Clock::duration::zero());
  // Rounds up, so 0.2 s left still reads as 1 s.
  const int nSeconds = static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count());
  if (m_wait->why == fleet::RolloutWait::Why::Window) {
    // The wall time of now is worked back from the window's opening and the time left: 03:00 with
    // two hours left gives 01:00. The moment named and the countdown therefore rest on the same
    // remaining time, without a second clock being read.
    const fleet::WallTime tWallNow =
        m_wait->tWallUntil - std::chrono::duration_cast<fleet::WallTime::duration>(left);
    return WindowWaitText(MomentText(m_wait->tWallUntil, tWallNow), nSeconds);
  }
  return SoakWaitText(m_wait->nWave, nSeconds);
}

// Only the result text changes. The phase stays as the router's own run left it.
void CFleetView::SoakCheckStarted(size_t nRouter) {
  m_wait.reset();
  m_rows[nRouter].strResult = TEXT_SOAK_CHECK;
  Show(nRouter, TEXT_SOAK_CHECK);
}

void CFleetView::SoakChecked(size_t nRouter, const fleet::SoakCheckEnd& end) {
  RouterRow& row = m_rows[nRouter];
  if (end.bPassed) {
    // A passed check must carry its report line, since it is read here without a test; only a
    // failed check may come without one.
    row.strResult = SoakPassedText(end.line->revision.value_or(""));
  } else {
    const fleet::ReportLine* pLine = end.line ? &*end.line : nullptr;
    row.strResult = SoakFailedText(pLine ? PlanText(*pLine, pLine->nCode != 0 ? ErrorLineOf(*pLine) : "")
                                         : std::string(TEXT_NO_CHECK_RESULT));
  }
  Show(nRouter, row.strResult, !end.bPassed);
}

void CFleetView::FleetFinished(const fleet::FleetOutcome& outcome) {
  // The summary must come first: the live table makes its last draw there, and everything after it
  // is written below.
  ShowSummary(outcome);
  ShowStop(outcome);
  if (m_setup.pChecks != nullptr) {
    const fleet::CCheckFleet& checks = *m_setup.pChecks;
    Write(TEXT_FLEET_PREFIX +
          PlanCountsText(checks.Count(fleet::Plan::Upgrade), checks.Count(fleet::Plan::Skip),
                         checks.Count(fleet::Plan::Refuse), checks.Count(fleet::Plan::Unreachable)) +
          "\n");
  }
}

// The summary's lines on why the rollout stopped, who stopped it, and the
// routers the report has no line of.
void CFleetView::ShowStop(const fleet::FleetOutcome& outcome) const {
  const fleet::RolloutRules& rules = m_setup.settings.rules;
  std::string strWhy;
  switch (outcome.stop) {
    case fleet::RolloutStop::CANARY: strWhy = CanaryStoppedText(outcome.nNotStarted); break;
    case fleet::RolloutStop::FAILURE_LIMIT:
      // A limit given as a count wins over one given as a percentage: a count of 3 reads "3",
      // while a count of 0 with 20 percent reads "20%".
      strWhy = FailureLimitStoppedText(rules.nMaxFailures > 0 ? std::to_string(rules.nMaxFailures)
                                                              : std::to_string(rules.nMaxFailuresPercent) + "%",
                                       outcome.nNotStarted);
      break;
    case fleet::RolloutStop::TIME:
      strWhy = TimeStoppedText(rules.tStopStarting ? fleet::LocalTimeText(*rules.tStopStarting) : "",
                               outcome.nNotStarted);
      break;
    case fleet::RolloutStop::REPORT_LOST: strWhy = ReportLostStoppedText(outcome.nNotStarted); break;
    case fleet::RolloutStop::WAVE_GATE:
      if (outcome.waveGate) strWhy = WaveGateStoppedText(*outcome.waveGate, outcome.nNotStarted);
      break;
    // Neither case gets a reason line, but the lines below on the routers that stopped the rollout
    // and on the report are still written when there are such.
    case fleet::RolloutStop::INTERRUPT:
    case fleet::RolloutStop::NONE: break;
  }
  std::string strText = strWhy.empty() ? "" : TEXT_FLEET_PREFIX + strWhy + "\n";
  // Uses the result text the row holds now, so after a soak check it is the check's words and not
  // those of the upgrade.
  for (size_t n : outcome.vecStoppedBy)
    strText += PlainLine(m_rows[n].strAddress, StoppedByText(m_rows[n].strResult));
  if (outcome.bReportFailed) strText += TEXT_FLEET_PREFIX + WithoutLineText(AddressesOf(outcome.vecWithoutLine)) + "\n";
  Write(strText);
}

// Goes to standard error, whatever descriptor the view itself writes to.
void CFleetView::Notice(const std::string& strLine) {
  platform::WriteAll(STDERR_FILENO, "zb-firmcast-cli: " + strLine + "\n");
}

void CFleetView::OutputFailed(const fleet::ReportOutput& output, const fleet::OutputFailure& failure) {
  Notice(OutputFailedText(output, failure));
}

void CFleetView::HookFailed(const fleet::HookFailure& failure) { Notice(HookFailedText(failure)); }

// Quiet mode lets through only the lines of routers that ended badly. Stopping, FlashingAtStop and
// ShowSummary write directly and so are not silenced by it.
void CPlainLines::Show(size_t nRouter, const std::string& strWhat, bool bEndedBadly) {
  if (strWhat.empty() || (m_setup.bQuiet && !bEndedBadly)) return;
  Write(PlainLine(m_rows[nRouter].strAddress, strWhat));
}

void CPlainLines::ShowFleet(const std::string& strWhat) {
  if (!strWhat.empty() && !m_setup.bQuiet) Write(TEXT_FLEET_PREFIX + strWhat + "\n");
}

// The prefix is made a string first because two character pointers cannot be added.
void CPlainLines::Stopping() { Write(std::string(TEXT_FLEET_PREFIX) + TEXT_FLEET_INTERRUPTED + "\n"); }

void CPlainLines::FlashingAtStop(const std::vector<size_t>& vecRouters) {
  Write(std::string(TEXT_FLEET_PREFIX) + FlashingRoutersText(AddressesOf(vecRouters)) + "\n");
}

void CPlainLines::ShowSummary(const fleet::FleetOutcome& outcome) {
  Write(TEXT_FLEET_PREFIX + SummaryText(CountsOf(outcome), ElapsedSeconds()) + "\n");
}

CLiveTable::CLiveTable(const FleetViewSetup& setup, const std::vector<fleet::FleetJob>& vecJobs)
    : CFleetView(setup, vecJobs) {
  Resize();
}

// Only measures and marks the table as changed; the new size is used at the next draw.
void CLiveTable::Resize() {
  platform::TerminalSize(m_setup.nFd, m_nWidth, m_nHeight);
  m_bDirty = true;
}

std::optional<CFleetView::Clock::time_point> CLiveTable::NextRedraw() const {
  // Each second for the elapsed time, and a pending change soon.
  Clock::time_point tNext = m_tStart + std::chrono::seconds(ElapsedSeconds() + 1);
  // This moment may already be past, which means that a draw is due now.
  if (m_bDirty) tNext = std::min(tNext, m_tLastDraw + REDRAW_GAP);
  return tNext;
}

void CLiveTable::Draw(bool bForce) {
  const Clock::time_point tNow = Clock::now();
  // Compares whole seconds since the start: after a draw at 12.95 s, a call at 13.01 s draws again
  // although only 60 ms have passed and no row has changed.
  const bool bSecondPassed = ElapsedSeconds() != static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(
                                                                      m_tLastDraw - m_tStart).count());
  if (!bForce && !bSecondPassed && (!m_bDirty || tNow - m_tLastDraw < REDRAW_GAP)) return;
  Write(m_screen.Redraw(
      TableLines(m_rows, m_nWidth, m_nHeight, ElapsedSeconds(), RolloutNote(tNow), m_setup.pChecks == nullptr)));
  m_bDirty = false;
  m_tLastDraw = tNow;
}

void CLiveTable::FlashingAtStop(const std::vector<size_t>& vecRouters) {
  Write(std::string(TEXT_FLEET_PREFIX) + FlashingRoutersText(AddressesOf(vecRouters)) + "\n");
  // The table is drawn anew below the warning: redrawn in place, it would
  // overwrite it. The final summary says it again, where it stays.
  m_vecFlashingAtStop = vecRouters;
  m_screen = CTableScreen();
  m_bDirty = true;
}

void CLiveTable::Notice(const std::string& strLine) {
  CFleetView::Notice(strLine);
  // When standard error leads elsewhere, such as to a file, the line does not land among the
  // table's lines, and the table can go on being redrawn in place.
  if (!platform::IsTerminal(STDERR_FILENO)) return;
  m_screen = CTableScreen();
  m_bDirty = true;
}

void CLiveTable::ShowSummary(const fleet::FleetOutcome& outcome) {
  // Forced, so that the last changes are on the screen even when the previous draw was less than
  // the redraw gap ago.
  Draw(true);
  // The table cuts long lines: the failures (a check: every router not
  // planned upgrade) in full below it, the routers still writing their
  // flash ROM, and the summary once more after them, where the last
  // screen shows it.
  bool bAnyBelow = false;
  for (const RouterRow& row : m_rows) {
    if (!row.bNamedBelow) continue;
    Write(PlainLine(row.strAddress, row.strResult));
    bAnyBelow = true;
  }
  if (!m_vecFlashingAtStop.empty())
    Write(std::string(TEXT_FLEET_PREFIX) + FlashingRoutersText(AddressesOf(m_vecFlashingAtStop)) + "\n");
  // The summary is repeated only when something was written below the table or when the rollout
  // stopped early, so that it stands directly above the lines ShowStop adds.
  if (bAnyBelow || !m_vecFlashingAtStop.empty() || outcome.stop != fleet::RolloutStop::NONE)
    Write(TEXT_FLEET_PREFIX + SummaryText(CountsOf(outcome), ElapsedSeconds()) + "\n");
}

}  // namespace cli
