// One router's upgrade as the command line makes it, alone or as a fleet's
// child: the run sequencer's whole run (as the window program makes it),
// the verify step after it, the run's time limit and its stops, on the
// current loop, ending in its report line. What it shows goes to a display
// and its words come from the front end; how the program ends at once is
// the front end's too.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "fleet/fleet_outcome.h"
#include "fleet/fleet_settings.h"
#include "fleet/phase_recorder.h"
#include "fleet/report_line.h"
#include "fleet/run_words.h"
#include "platform/window.h"
#include "run/firmware_verify.h"
#include "run/run_session.h"
#include "run/run_view.h"
#include "run/upgrade_run.h"

namespace fleet {

// How a run's progress reaches the person or the program that started it.
class IRunDisplay {
 public:
  virtual ~IRunDisplay() = default;
  // The status line's text changed (UTF-8; may be empty).
  virtual void Status(const std::string& strText) = 0;
  virtual void Percent(int nPercent) = 0;
  // Time moved on: nElapsedMs since the run began; nFlashSeconds the
  // seconds waited for the flash write so far, or -1 outside it.
  virtual void Tick(std::int64_t nElapsedMs, int nFlashSeconds) = 0;
  // A line for the person (an error, a note).
  virtual void Message(const std::string& strLine) = 0;
  // The run is over: leaves the last state on screen.
  virtual void Finish() = 0;
  // True when the display wants Tick every second.
  virtual bool WantsTicks() const = 0;
};

// How each login of a run talks to the router's console beyond the window
// program's dialogue: every reply read whole (the pager answered), and the
// router given nConnectTimeoutSeconds for its first word.
ConsoleSessionOptions RunConsoleOptions(int nConnectTimeoutSeconds);

class CRouterRun : public CWnd, public IRunView {
 public:
  CRouterRun(std::string address, bool separateAdmin, IRunDisplay& display, const IRunWords& words);

  // Runs the upgrade with the passwords (Shift_JIS; missing: the typed text
  // has no Shift_JIS form, refused like one that is too long) on the
  // current loop until it is over; report gets the run's facts. Returns
  // what the run came to (Outcome(report)).
  FleetOutcome Run(const std::optional<std::string>& loginSjis, const std::optional<std::string>& adminSjis,
                   ReportLine& report);
  // The class of its report's result, and the signal that stopped it when
  // it ended interrupted.
  FleetOutcome Outcome(const ReportLine& report) const;

  // The revision gate (always on here: a router on the built-in revision is
  // skipped unless bForce, a newer one refused unless bAllowDowngrade), and
  // the verify step after a successful upgrade (nVerifySeconds 0: none),
  // which sets the TFTP host back with bRestoreTftpHost.
  void SetRevisionOptions(const RunOptions& options);
  // All of the options: the revision's, the time limit and the logins' wait.
  void SetRunOptions(const RunOptions& options);

  // The run has logged in: the greeting's revision (or its lack) is known.
  bool HasRevisionBefore() const { return m_run.HasRevisionBefore(); }

  // The console dialogue goes to the trace (passwords masked).
  void SetConsoleTrace(ConsoleTrace trace) { m_session.Console().SetTrace(std::move(trace)); }
  // How long each login (the run's, the clean-up's, the verify's) waits for
  // the router's first word (DEFAULT_CONNECT_TIMEOUT_SECONDS unless set).
  void SetConnectTimeout(int nSeconds);

  // A stop that ends the program at once: called with the report so far
  // and the outcome; it does not return.
  std::function<void(const ReportLine&, const FleetOutcome&)> endNow;
  // Called with the report so far and where the run is (a phase name of
  // the report's, or "verify" once the verify step began) whenever that
  // changes or the router's TFTP host setting has been read (a fleet child
  // tells its parent at once).
  std::function<void(const ReportLine&, const char* pszPhase)> onProgress;

  // The whole run's limit, in seconds of the loop's clock (0: none). Past
  // it the run is stopped as by Ctrl-C, and fails; if its clean-up is not
  // over TIMEOUT_GRACE_MS later, the program ends as on a second Ctrl-C.
  void SetTimeLimit(int nSeconds) { m_nTimeLimitSeconds = nSeconds; }
  static constexpr UINT TIMEOUT_GRACE_MS = 60000;
  // False for a fleet's child: only its parent ends it at once (it kills
  // it), so every further signal, e.g. its own SIGTERM next to the SIGINT
  // its parent passes on in a stop of the whole process group, is the same
  // stop.
  void SetSecondSignalEndsNow(bool bEndsNow) { m_bSecondSignalEndsNow = bEndsNow; }
  // The clean-up alone (a fleet's router whose run died): the run logs in
  // and sets the router's TFTP host to none, nothing else; it succeeds when
  // the router took it.
  void SetCleanupOnly(bool bCleanupOnly) { m_bCleanupOnly = bCleanupOnly; }

  // A signal that stops the run (0: SIGINT): the first stops it as the
  // window program's Cancel would; the second ends the program at once.
  void OnSignal(int nSignal);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // IRunView
  void ShowTftpState(std::int16_t nState) override;
  void ShowPercent(std::int16_t nPercent) override;
  void EnableInputs(bool) override {}
  void ReportError(int nCode, const char* pszExtra) override;
  void RunSucceeded() override { m_bSucceeded = true; }
  void RunEnded() override;

 private:
  void StopRun();
  void EndNow();
  void OnTimeLimit();
  void TellProgress();
  void Tick();
  void FillReport(ReportLine& report) const;
  // The report's phases follow the run: after every message, and where the
  // verify begins and ends.
  void ObservePhase();
  // The loop's clock as wall time: the run's start, and the loop's time since.
  WallTime PhaseClockNow() const;
  // After a successful upgrade: the verify step, when asked for.
  void StartVerify();
  void OnVerifyEnded();
  void FillVerifyReport(ReportLine& report) const;
  // The gate held the router back: it had the image before (a resume).
  void FillHeldBackReport(ReportLine& report) const;

  std::string m_strAddress;
  bool m_bSeparateAdmin;
  IRunDisplay& m_display;
  const IRunWords& m_words;
  CRunSession m_session;
  CUpgradeRun m_run{*this, *this, m_session};
  CFirmwareVerify m_verify{*this, m_session};
  int m_nVerifySeconds = 0;
  bool m_bRestoreTftpHost = false;
  bool m_bVerifyStarted = false;
  bool m_bRestoreUnknown = false;  // the setting to restore was never read whole
  ConnectParams m_verifyConnect;  // the passwords for the verify, wiped once it has its own
  bool m_bToldRevision = false;
  std::int64_t m_nStartMs = 0;
  std::int64_t m_nFlashStartMs = -1;
  std::chrono::system_clock::time_point m_tStarted;
  CPhaseRecorder m_phases;
  int m_nSignals = 0;
  int m_nStopSignal = 0;  // the first signal that stopped the run
  bool m_bSecondSignalEndsNow = true;
  bool m_bCleanupOnly = false;
  int m_nTimeLimitSeconds = 0;
  bool m_bTimedOut = false;
  std::string m_strToldPhase;
  bool m_bToldTftpHost = false;
  bool m_bSucceeded = false;
  int m_nRefusedCode = 0;        // the passwords were refused before the run
  std::string m_strEndMessage;   // the report's message of the code that ended the run
};

}  // namespace fleet
