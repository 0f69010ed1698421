// zb-firmcast-cli upgrade ADDRESS: one whole run of the run sequencer, as
// the window program makes it, shown on a IProgressDisplay, with Ctrl-C
// handled on the loop, ending in a report.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "cli/cli_window.h"
#include "cli/progress_display.h"
#include "fleet/phase_recorder.h"
#include "fleet/fleet_outcome.h"
#include "fleet/fleet_settings.h"
#include "fleet/report_line.h"
#include "run/firmware_verify.h"
#include "run/run_session.h"
#include "run/run_view.h"
#include "run/upgrade_run.h"

namespace cli {

class CUpgradeCommand : public CWnd, public IRunView {
 public:
  CUpgradeCommand(std::string address, bool separateAdmin, IProgressDisplay& display);

  // Runs the upgrade with the passwords (Shift_JIS; missing: the typed text
  // has no Shift_JIS form, refused like one that is too long) on the
  // current loop until it is over. Returns the exit status: 0 success, 1
  // failed or past the time limit, 128 + the signal when stopped by one
  // (130 for Ctrl-C): ExitStatusOf(Outcome(report)). report gets the run's
  // facts.
  int Run(const std::optional<std::string>& loginSjis, const std::optional<std::string>& adminSjis,
          fleet::ReportLine& report);
  // What the run came to, as the exit status is made from it: the class of
  // its report's result, and the signal that stopped it when it ended
  // interrupted.
  fleet::FleetOutcome Outcome(const fleet::ReportLine& report) const;

  // The revision gate (always on here: a router on the built-in revision is
  // skipped unless bForce, a newer one refused unless bAllowDowngrade), and
  // the verify step after a successful upgrade (nVerifySeconds 0: none),
  // which sets the TFTP host back with bRestoreTftpHost.
  void SetRevisionOptions(const fleet::RunOptions& options);

  // The run has logged in: the greeting's revision (or its lack) is known.
  bool HasRevisionBefore() const { return m_run.HasRevisionBefore(); }

  // -v: the console dialogue goes to the trace (passwords masked).
  void SetConsoleTrace(ConsoleTrace trace) { m_session.Console().SetTrace(std::move(trace)); }
  // How long each login (the run's, the clean-up's, the verify's) waits for
  // the router's first word (DEFAULT_CONNECT_TIMEOUT_SECONDS unless set).
  void SetConnectTimeout(int nSeconds);

  // A second Ctrl-C: called with the report so far, just before the
  // program ends at once.
  std::function<void(const fleet::ReportLine&)> onEndNow;
  // Called with the report so far and where the run is (a phase name of
  // the report's, or "verify" once the verify step began) whenever that
  // changes or the router's TFTP host setting has been read (a fleet child
  // tells its parent at once).
  std::function<void(const fleet::ReportLine&, const char* pszPhase)> onProgress;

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

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // IRunView
  void ShowTftpState(std::int16_t nState) override;
  void ShowPercent(std::int16_t nPercent) override;
  void EnableInputs(bool) override {}
  void ReportError(int nCode, const char* pszExtra) override;
  void RunSucceeded() override { m_bSucceeded = true; }
  void RunEnded() override;

 private:
  void OnSignal(int nSignal);
  void StopRun();
  void EndNow();
  void OnTimeLimit();
  void TellProgress();
  void Tick();
  void FillReport(fleet::ReportLine& report) const;
  // The report's phases follow the run: after every message, and where the
  // verify begins and ends.
  void ObservePhase();
  // The loop's clock as wall time: the run's start, and the loop's time since.
  fleet::WallTime PhaseClockNow() const;
  // After a successful upgrade: the verify step, when asked for.
  void StartVerify();
  void OnVerifyEnded();
  void FillVerifyReport(fleet::ReportLine& report) const;
  // The gate held the router back: it had the image before (a resume).
  void FillHeldBackReport(fleet::ReportLine& report) const;

  std::string m_strAddress;
  bool m_bSeparateAdmin;
  IProgressDisplay& m_display;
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
  fleet::CPhaseRecorder m_phases;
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

}  // namespace cli
