/*
 * Takes one router through login, upgrade and an optional verify inside a message loop, and turns
 * what happened into a report line. Run starts the sequencer and pumps messages; WindowProc offers
 * each message to the sequencer first and uses the remaining timers for the display, the time
 * limit and the verify. The sequencer calls back through IRunView, where RunEnded either starts
 * the verify or quits the loop. The state gathered on the way decides in FillReport which result
 * wins. Options have to be set before Run, which reads them as it starts.
 */
#include "fleet/router_run.h"

#include <signal.h>

#include <cstdlib>

#include "console/console_errors.h"
#include "fleet/error_line.h"
#include "fleet/fleet_protocol.h"
#include "fleet/run_facts.h"
#include "platform/message_loop.h"
#include "platform/sjis_text.h"
#include "run/revision_gate.h"
#include "run/run_states.h"
#include "texts/shown_word.h"

namespace fleet {

namespace {

// Once a second the display's clock and the flash-write seconds move on.
constexpr UINT_PTR TICK_TIMER_ID = 20;
constexpr UINT TICK_MS = 1000;
// The whole run's limit, and the grace its clean-up gets past it.
constexpr UINT_PTR TIME_LIMIT_TIMER_ID = 21;
constexpr UINT_PTR TIME_LIMIT_GRACE_TIMER_ID = 22;

std::int64_t LoopNowMs() { return platform::MessageLoop::Current().GetClock().NowMs(); }

}  // namespace

ConsoleSessionOptions RunConsoleOptions(int nConnectTimeoutSeconds) {
  ConsoleSessionOptions options;
  options.bWholeReplies = true;
  options.nFirstWordTimeoutMs = static_cast<UINT>(nConnectTimeoutSeconds) * 1000u;
  return options;
}

// Applies the default options at once, so that the gate and the connect timeout are set even if no
// setter is called before Run. The verify's callbacks capture this and so rely on the object
// staying where it is.
CRouterRun::CRouterRun(std::string address, bool separateAdmin, IRunDisplay& display, const IRunWords& words)
    : m_strAddress(std::move(address)), m_bSeparateAdmin(separateAdmin), m_display(display), m_words(words) {
  SetRevisionOptions(RunOptions{});
  SetConnectTimeout(DEFAULT_CONNECT_TIMEOUT_SECONDS);
  m_verify.onTry = [this](int nTry) { m_display.Status(m_words.Verifying(nTry, m_verify.GetLastRevision())); };
  m_verify.onEnded = [this] { OnVerifyEnded(); };
}

void CRouterRun::SetRevisionOptions(const RunOptions& options) {
  // The built-in revision is read from the console's profile at this moment and handed to the gate
  // with the options.
  m_run.SetRevisionGate(
      RevisionGate{true, BuiltInRevision(m_session.Console().GetProfile()), options.bForce, options.bAllowDowngrade,
                   options.bImageOnce});
  m_nVerifySeconds = options.nVerifySeconds;
  m_bRestoreTftpHost = options.bRestoreTftpHost;
}

FleetOutcome CRouterRun::Outcome(const ReportLine& report) const {
  return SingleRunOutcome(report, m_nStopSignal);
}

void CRouterRun::SetRunOptions(const RunOptions& options) {
  SetRevisionOptions(options);
  SetTimeLimit(options.nTimeoutSeconds);
  SetConnectTimeout(ConnectTimeoutOf(options));
}

void CRouterRun::SetConnectTimeout(int nSeconds) { m_session.Console().SetOptions(RunConsoleOptions(nSeconds)); }

FleetOutcome CRouterRun::Run(const std::optional<std::string>& loginSjis, const std::optional<std::string>& adminSjis,
                             ReportLine& report) {
  // The window has to exist before the run begins, since its timers and messages arrive through
  // WindowProc.
  CreateHandle();
  m_tStarted = std::chrono::system_clock::now();
  m_nStartMs = LoopNowMs();

  // Stands for the case where either password is missing: Begin is then not called and the run
  // ends as a refused one.
  int nCode = ERR_BAD_PASSWORD;
  if (loginSjis && adminSjis) {
    ConnectParams params{m_strAddress, *loginSjis, *adminSjis};
    nCode = m_bCleanupOnly ? m_run.BeginCleanup(params, m_bSeparateAdmin) : m_run.Begin(params, m_bSeparateAdmin);
    ObservePhase();
    // The verify logs in after the run has wiped its own copy.
    if (nCode == 0 && m_nVerifySeconds > 0 && !m_bCleanupOnly)
      m_verifyConnect = ConnectParams{m_strAddress, *loginSjis, m_bSeparateAdmin ? *adminSjis : *loginSjis};
  }
  if (nCode != 0) {
    // Set before ReportError, which keeps a message for the report only if its code is the run's
    // end code or this one.
    m_nRefusedCode = nCode;
    ReportError(nCode, nullptr);
  } else {
    if (m_display.WantsTicks()) SetTimer(TICK_TIMER_ID, TICK_MS);
    if (m_nTimeLimitSeconds > 0) SetTimer(TIME_LIMIT_TIMER_ID, static_cast<UINT>(m_nTimeLimitSeconds) * 1000u);
    // Pumps until the quit message that RunEnded or OnVerifyEnded posts; a path that ends the run
    // without posting it would leave the program waiting here.
    while (::AfxPumpMessage()) {
    }
    KillTimer(TICK_TIMER_ID);
    KillTimer(TIME_LIMIT_TIMER_ID);
    KillTimer(TIME_LIMIT_GRACE_TIMER_ID);
  }
  // StartVerify wipes these after handing them over; this covers the runs that never reach the
  // verify.
  m_verifyConnect.WipePasswords();
  // One last tick brings the elapsed time up to date before Finish leaves the last state on
  // screen.
  Tick();
  m_display.Finish();
  FillReport(report);
  DestroyHandle();
  return Outcome(report);
}

// Adds the loop's elapsed time to the wall time of the start: a run begun at 12:00:00 and 2500 ms
// old on the loop's clock gives 12:00:02.5.
WallTime CRouterRun::PhaseClockNow() const {
  return m_tStarted + std::chrono::milliseconds(LoopNowMs() - m_nStartMs);
}

void CRouterRun::ObservePhase() {
  // An active verify takes precedence, because the sequencer's own phase no longer says where the
  // run is by then.
  m_phases.Observe(m_verify.IsActive() ? std::optional(TimedPhase::Verify) : TimedPhaseOf(m_run, m_phases.Current()),
                   PhaseClockNow());
}

// Changes nothing in the run, so TellProgress and EndNow can also call it while the run is under
// way; the end time and the durations are then those of the moment of the call.
void CRouterRun::FillReport(ReportLine& report) const {
  report.strAddress = m_strAddress;
  report.vecPhases = m_phases.Spans(PhaseClockNow());
  report.tStarted = m_tStarted;
  report.tEnded = std::chrono::system_clock::now();
  report.dSeconds = static_cast<double>(LoopNowMs() - m_nStartMs) / 1000.0;
  report.nBytes = m_session.Tftp().GetBytesDone();
  report.nResends = m_session.Tftp().GetResendCount();
  if (m_run.HasOldTftpHost()) report.tftpHostBefore = HostSettingOf(m_run.GetOldTftpMode(), m_run.GetOldTftpHost());
  report.phase = ReportPhaseOf(m_run.GetPhase());
  report.tftpHostAfter = HostAfterOf(m_run.GetTftpHostAfter());
  if (m_run.HasRevisionBefore()) report.revisionBefore = m_run.GetRevisionBefore();
  // A refusal before the run comes first, then the code that ended the run, and the clean-up's
  // code only if both are 0.
  int nCode = m_nRefusedCode != 0 ? m_nRefusedCode : m_run.GetEndCode();
  if (nCode == 0 && m_run.GetCleanupCode() != 0) {
    // Nothing else failed: the refused clean-up is what the report tells.
    nCode = m_run.GetCleanupCode();
  }
  report.nCode = nCode;
  // Tested before WasStopped because OnTimeLimit stops the run too: the other way round, a run
  // past its limit could be reported as interrupted by the user.
  if (m_bTimedOut) {
    report.result = Result::Timeout;
    report.strMessage = m_words.TimeLimit(m_nTimeLimitSeconds);
    if (!m_strEndMessage.empty()) report.strMessage += " (" + m_strEndMessage + ")";
  } else if (m_run.WasStopped()) {
    report.result = Result::Interrupted;
    // A stopped run that also has an error code keeps that error's message; the result is still
    // Interrupted.
    report.strMessage = nCode != 0 ? m_strEndMessage : m_words.Say(RunSay::Interrupted);
  } else if (m_bVerifyStarted && nCode == 0) {
    FillVerifyReport(report);
  } else if (m_bSucceeded && nCode == 0) {
    report.result = Result::Ok;
    report.strMessage = m_bCleanupOnly ? m_words.Say(RunSay::CleanupDone) : m_words.StatusText(TFTP_FINISH);
  } else if (m_run.WasSkipped() && nCode == 0) {
    report.result = Result::Skipped;
    report.strMessage = m_words.Skipped(m_run.GetRevisionBefore().value_or(""));
  } else if (m_run.WasHeldBack() && nCode == 0) {
    FillHeldBackReport(report);
  } else if (nCode == ERR_DOWNGRADE_REFUSED) {
    report.result = Result::Refused;
    // The revision is added only here: ReportError stores the end message without it.
    report.strMessage = m_words.WithRevision(m_strEndMessage, m_run.GetRevisionBefore().value_or(""));
  } else if (nCode == ERR_WRONG_MODEL) {
    // Another model is left alone by policy, as a newer revision is.
    report.result = Result::Refused;
    report.strMessage = m_strEndMessage;
  } else {
    // A run still under way lands here as well if nothing above applies, so a progress report can
    // say Failed with an empty message before the run has ended.
    report.result = Result::Failed;
    report.strMessage = m_strEndMessage;
  }
}

// Uses the verify's results and codes although no verify ran. With a known old revision the line
// is NotVerified and names it; without one it is VerifyUnknown.
void CRouterRun::FillHeldBackReport(ReportLine& report) const {
  // As the verify would have found it: the old revision, or none shown.
  const std::optional<std::string>& revision = m_run.GetRevisionBefore();
  report.result = revision ? Result::NotVerified : Result::VerifyUnknown;
  report.nCode = revision ? ERR_NOT_VERIFIED : ERR_VERIFY_UNKNOWN;
  report.strMessage = (revision ? m_words.WithRevision(m_words.ErrorText(ERR_NOT_VERIFIED), *revision)
                                : m_words.ErrorText(ERR_VERIFY_UNKNOWN)) +
                      " <" + m_words.Say(RunSay::NotSentAgain) + ">";
}

// Turns the verify's result into the report's result, code and message. FillReport calls it only
// with a code of 0, so the cases that set no code leave 0; OnVerifyEnded calls it on a blank
// report just for the code and the text.
void CRouterRun::FillVerifyReport(ReportLine& report) const {
  report.revisionAfter = m_verify.GetLastRevision();
  const std::string strRevision = m_verify.GetLastRevision().value_or("");
  switch (m_verify.GetResult()) {
    case VerifyResult::Verified:
      report.result = Result::Verified;
      report.strMessage = m_words.Verified(strRevision);
      if (m_verify.GetRestore() == VerifyRestore::Restored) {
        // Replaces the value FillReport took from the upgrade, which ended before the verify set
        // the host back.
        report.tftpHostAfter = HostAfter::Restored;
      } else if (m_verify.GetRestore() == VerifyRestore::Failed) {
        // A failed restore does not undo the proof: the result stays Verified and the code is left
        // alone, while the host becomes Unknown and the message says why.
        report.tftpHostAfter = HostAfter::Unknown;
        report.strMessage +=
            " <" + m_words.ErrorText(m_verify.GetRestoreCode()) + ": " + m_words.Say(RunSay::RestoreFailed) + ">";
      } else if (m_bRestoreUnknown) {
        report.strMessage += " <" + m_words.Say(RunSay::RestoreUnknown) + ">";
      }
      break;
    case VerifyResult::NotVerified:
      report.result = Result::NotVerified;
      report.nCode = ERR_NOT_VERIFIED;
      report.strMessage = m_words.WithRevision(m_words.ErrorText(ERR_NOT_VERIFIED), strRevision);
      break;
    case VerifyResult::Timeout:
      report.result = Result::VerifyTimeout;
      report.nCode = ERR_VERIFY_TIMEOUT;
      report.strMessage = m_words.ErrorText(ERR_VERIFY_TIMEOUT);
      // Adds the last error met while trying, if there was one, to explain why the time ran out.
      if (m_verify.GetLastErrorCode() != 0)
        report.strMessage += " <" + m_words.ErrorText(m_verify.GetLastErrorCode()) + ">";
      break;
    case VerifyResult::Unknown:
      report.result = Result::VerifyUnknown;
      report.nCode = ERR_VERIFY_UNKNOWN;
      report.strMessage = m_words.ErrorText(ERR_VERIFY_UNKNOWN);
      break;
    case VerifyResult::Stopped:
    case VerifyResult::Running:
      // The upgrade went through; the proof of it was cut short.
      report.result = Result::Interrupted;
      report.strMessage = m_words.Say(RunSay::Interrupted);
      break;
  }
}

// Called by RunEnded in place of quitting the loop, which goes on until OnVerifyEnded posts the
// quit message.
void CRouterRun::StartVerify() {
  m_bVerifyStarted = true;
  // The time limit is the upgrade's; the verify has its own.
  KillTimer(TIME_LIMIT_TIMER_ID);
  std::optional<TftpHostSettingToRestore> restore;
  // A setting never read whole is not guessed at: the router keeps this PC.
  m_bRestoreUnknown = m_bRestoreTftpHost && m_run.HasOldTftpHost() && m_run.GetOldTftpMode() == TFTP_HOST_UNKNOWN;
  if (m_bRestoreTftpHost && m_run.HasOldTftpHost() && !m_bRestoreUnknown)
    restore = TftpHostSettingToRestore{m_run.GetOldTftpMode(), m_run.GetOldTftpHost()};
  // The passwords are wiped right after this call, so it has to come first. An empty restore means
  // that the host setting is left as it is.
  m_verify.Begin(m_verifyConnect, BuiltInRevision(m_session.Console().GetProfile()), m_nVerifySeconds, restore);
  m_verifyConnect.WipePasswords();
  ObservePhase();
  TellProgress();
}

// Shows the person how the verify came out and quits the loop. The report itself is filled later,
// by Run, from the same state.
void CRouterRun::OnVerifyEnded() {
  ObservePhase();
  switch (m_verify.GetResult()) {
    case VerifyResult::Verified:
      m_display.Status(m_words.Verified(m_verify.GetLastRevision().value_or("")));
      if (m_verify.GetRestore() == VerifyRestore::Failed) {
        m_display.Message(FormatErrorLine(m_verify.GetRestoreCode(), m_words.ErrorText(m_verify.GetRestoreCode())));
        m_display.Message(m_words.Say(RunSay::RestoreFailed));
      } else if (m_bRestoreUnknown) {
        m_display.Message(m_words.Say(RunSay::RestoreUnknown));
      }
      break;
    case VerifyResult::NotVerified:
    case VerifyResult::Timeout:
    case VerifyResult::Unknown: {
      // A scratch report: only its code and message are used, so the person reads the same words
      // as the report will hold.
      ReportLine report;
      FillVerifyReport(report);
      m_display.Message(FormatErrorLine(report.nCode, report.strMessage));
      break;
    }
    // Nothing to show here: a stop was already announced by StopRun.
    case VerifyResult::Stopped:
    case VerifyResult::Running:
      break;
  }
  ::PostQuitMessage(0);
}

LRESULT CRouterRun::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // RunEnded and the other view callbacks can run inside this call, so phase and progress are
  // looked at only after it returns.
  if (m_run.HandleMessage(message, wParam, lParam, result)) {
    ObservePhase();
    TellProgress();
    return result;
  }
  if (message == WM_TIMER) {
    if (wParam == TICK_TIMER_ID) {
      Tick();
    } else if (wParam == TIME_LIMIT_TIMER_ID) {
      // A window timer repeats until it is killed; killing it first makes the limit fire once.
      KillTimer(TIME_LIMIT_TIMER_ID);
      OnTimeLimit();
    } else if (wParam == TIME_LIMIT_GRACE_TIMER_ID) {
      KillTimer(TIME_LIMIT_GRACE_TIMER_ID);
      m_display.Message(m_words.Say(RunSay::EndingNow));
      EndNow();
    } else if (!m_verify.HandleTimer(static_cast<UINT_PTR>(wParam))) {
      // A timer known neither here nor to the verify goes to the sequencer.
      m_run.OnTimer(static_cast<UINT_PTR>(wParam));
    }
    ObservePhase();
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

// Counts stops. The first goes to StopRun; from the second on, the program ends at once, or
// nothing more happens if m_bSecondSignalEndsNow is false.
void CRouterRun::OnSignal(int nSignal) {
  // The first signal is kept for the outcome, so a SIGTERM after a SIGINT still reports SIGINT.
  if (m_nStopSignal == 0) m_nStopSignal = nSignal != 0 ? nSignal : SIGINT;
  if (++m_nSignals >= 2) {
    if (!m_bSecondSignalEndsNow) return;  // the same stop, told twice
    // The second Ctrl-C: nothing more is sent, nothing more is awaited.
    m_display.Message(m_words.Say(RunSay::EndingNow));
    EndNow();
  }
  StopRun();
}

// Ends the program from inside the loop, so the report is made here and not by Run, which never
// gets to its own FillReport.
void CRouterRun::EndNow() {
  m_display.Finish();
  ReportLine report;
  FillReport(report);
  // A timeout keeps its result and message. Anything else becomes Interrupted, and an error code
  // already there keeps its own message.
  if (report.result != Result::Timeout) {
    report.result = Result::Interrupted;
    if (report.nCode == 0) report.strMessage = m_words.Say(RunSay::Interrupted);
  }
  if (endNow) endNow(report, Outcome(report));
  // Reached if no endNow was set. _Exit runs no destructors and no exit handlers.
  std::_Exit(EXIT_FAILURE);  // endNow ends the program: nothing goes on after it
}

void CRouterRun::OnTimeLimit() {
  // With the sequencer no longer active there is nothing left to limit, so the result is not
  // turned into a timeout.
  if (!m_run.IsActive()) return;
  m_bTimedOut = true;
  m_display.Message(m_words.TimeLimit(m_nTimeLimitSeconds));
  // A signal after this one is the user's second: it ends at once.
  ++m_nSignals;
  // Without a signal from outside, the stop counts as SIGINT, as if the person had pressed Ctrl-C.
  if (m_nStopSignal == 0) m_nStopSignal = SIGINT;
  // The clean-up gets 60 seconds; if the loop is still running then, WindowProc calls EndNow.
  SetTimer(TIME_LIMIT_GRACE_TIMER_ID, TIMEOUT_GRACE_MS);
  StopRun();
}

// Runs after each message the sequencer handled, so it calls onProgress only if the phase name,
// the presence of the old TFTP host or the presence of the revision differs from what was last
// told.
void CRouterRun::TellProgress() {
  if (!onProgress) return;
  const char* pszPhase = m_verify.IsActive() ? CHILD_PHASE_VERIFY : PhaseName(ReportPhaseOf(m_run.GetPhase()));
  // Compares the text, not the pointer, since the other side is a std::string. It starts empty, so
  // the first phase name is always news.
  if (pszPhase == m_strToldPhase && m_bToldTftpHost == m_run.HasOldTftpHost() &&
      m_bToldRevision == m_run.HasRevisionBefore())
    return;
  m_strToldPhase = pszPhase;
  m_bToldTftpHost = m_run.HasOldTftpHost();
  m_bToldRevision = m_run.HasRevisionBefore();
  ReportLine report;
  FillReport(report);
  onProgress(report, pszPhase);
}

// Asks whichever part is at work to stop and tells the person what to expect. It does not wait:
// the loop runs on until the stopped part reports its end.
void CRouterRun::StopRun() {
  if (m_verify.IsActive()) {
    m_display.Message(m_words.Say(RunSay::VerifyStopping));
    m_verify.Stop();
    return;
  }
  switch (m_run.Stop()) {
    case RunStop::Stopping:
      m_display.Message(m_words.Say(RunSay::Stopping));
      break;
    case RunStop::FlashWriting:
      m_display.Message(m_words.Say(RunSay::FlashWriting));
      break;
    case RunStop::CleaningUp:
      m_display.Message(m_words.Say(RunSay::CleaningUp));
      break;
    case RunStop::NotRunning:
      m_display.Message(m_words.Say(RunSay::Finishing));
      break;
  }
}

void CRouterRun::Tick() {
  std::int64_t now = LoopNowMs();
  // Whole seconds, rounded down: a flash write begun at 10000 ms and looked at at 12900 ms shows
  // 2. A negative start means no flash write is going on.
  int flashSeconds = m_nFlashStartMs < 0 ? -1 : static_cast<int>((now - m_nFlashStartMs) / 1000);
  m_display.Tick(now - m_nStartMs, flashSeconds);
}

void CRouterRun::ShowTftpState(std::int16_t nState) {
  // Any other state clears the start, which ends the flash count.
  m_nFlashStartMs = nState == TFTP_WRITING_FLASH ? LoopNowMs() : -1;
  m_display.Status(m_words.StatusText(nState));
  // Shows the new flash count at once instead of up to a second later with the next timer.
  Tick();
}

void CRouterRun::ShowPercent(std::int16_t nPercent) { m_display.Percent(nPercent); }

// Builds two texts from one error: strText for the report and strShown for the display. A null
// pszExtra means the router sent no text, and the console's expired wait goes into the wording
// instead.
void CRouterRun::ReportError(int nCode, const char* pszExtra) {
  // The router's own text (a TFTP ERROR), or how long a silent console was
  // waited for. The report keeps the router's text as it came; the person
  // sees it with its control bytes escaped.
  const std::string strExtra = pszExtra != nullptr ? platform::SjisToUtf8(pszExtra) : "";
  const std::string strText = pszExtra != nullptr ? m_words.ErrorText(nCode) + " <" + strExtra + ">"
                                                  : m_words.ErrorText(nCode, m_session.Console().GetExpiredWaitMs());
  std::string strShown = pszExtra != nullptr ? m_words.ErrorText(nCode) + " <" + ShownText(strExtra) + ">" : strText;
  // The revision that was not downgraded, as the report names it.
  if (nCode == ERR_DOWNGRADE_REFUSED)
    strShown = m_words.WithRevision(m_words.ErrorText(nCode), m_run.GetRevisionBefore().value_or(""));
  m_display.Message(FormatErrorLine(nCode, strShown));
  // The message of the code that ends the run (other console errors are
  // only shown).
  bool bEndCode = nCode == m_run.GetEndCode() || nCode == m_nRefusedCode;
  // The first message for the ending code stays; a later report of the same code does not replace
  // it.
  if (bEndCode && m_strEndMessage.empty()) m_strEndMessage = strText;
}

// The sequencer is done. Shows what became of a skipped or held-back router, then goes on to the
// verify or shows a refused clean-up and quits the loop.
void CRouterRun::RunEnded() {
  if (m_run.WasSkipped() && !m_run.WasStopped()) m_display.Status(m_words.Skipped(m_run.GetRevisionBefore().value_or("")));
  if (m_run.WasHeldBack() && !m_run.WasStopped()) {
    ReportLine report;
    FillHeldBackReport(report);
    m_display.Message(FormatErrorLine(report.nCode, report.strMessage));
  }
  if (m_bCleanupOnly && m_run.GetTftpHostAfter() == TftpHostAfter::None) {
    // A clean-up alone counts as successful once the router's TFTP host is none; FillReport reads
    // this flag for its Ok.
    m_bSucceeded = true;
    m_display.Message(m_words.Say(RunSay::CleanupDone));
  } else if (m_bSucceeded && m_nVerifySeconds > 0 && !m_run.WasStopped() && !m_bTimedOut && m_run.GetEndCode() == 0) {
    // The condition above keeps the verify to upgrades that succeeded with no stop, timeout or
    // error code.
    StartVerify();
    return;
  }
  if (int nCode = m_run.GetCleanupCode(); nCode != 0) {
    m_display.Message(FormatErrorLine(nCode, m_words.ErrorText(nCode)));
    m_display.Message(m_words.Say(RunSay::CleanupRefused));
    // Stored only if no other error ended the run, matching FillReport, which falls back to the
    // clean-up's code in the same case.
    if (m_strEndMessage.empty() && m_run.GetEndCode() == 0)
      m_strEndMessage = m_words.ErrorText(nCode) + " <" + m_words.Say(RunSay::CleanupRefused) + ">";
  }
  ::PostQuitMessage(0);
}

}  // namespace fleet
