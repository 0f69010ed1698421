// The upgrade run sequencer: one whole upgrade, step by step. It prepares
// the router over its console, writes the built-in image over TFTP while it
// tells its view the engine's state and percentage, and afterwards either
// reports success (the front end remembers the address) or logs in again
// and sets the router's TFTP host to none.
//
// The run has no window of its own: it runs on its owner's window, which
// gets the step messages (WM_RUN_STEP, WM_TFTP_STEP), the sockets'
// notifications and the timers of the console session and the TFTP engine,
// and hands them to HandleMessage and OnTimer. The console session and the
// engine are the run session's that the front end hands in; what the run
// shows goes to an IRunView. The main dialog is owner and view of its run;
// the command-line program has a window-less owner of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/connect_params.h"
#include "platform/win_types.h"
#include "run/revision_gate.h"
#include "run/run_session.h"
#include "run/run_states.h"
#include "run/run_view.h"
#include "tftp/tftp_client.h"

class CWnd;

// What a stop request does at the moment it comes.
enum class RunStop {
  NotRunning,     // no run, or it is ending anyway: nothing changes
  Stopping,       // the run stops; the TFTP host goes back to none if it was set
  FlashWriting,   // the router writes its flash ROM: only the waiting stops
  CleaningUp,     // the clean-up after a failure goes on to its end
};

// Where a run was when it ended (for a failure or a stop: the part that was
// going on then; a clean-up that fails or is cut short counts as its own).
enum class RunPhase {
  Console,   // logging in and preparing the router, before the transfer
  Transfer,  // the image was being sent
  Flashing,  // every block acknowledged: the router writes its flash ROM
  Cleanup,   // the clean-up after a failure or stop did not end well
  Done,      // the run went through to its end
};

// What the router's TFTP host is once the run is over, as far as the run
// knows.
enum class TftpHostAfter {
  Unchanged,  // the run never sent "tftp host" (as it was before)
  ThisPc,     // this PC: after a success, or left while the router flashes
  None,       // the clean-up set it back to none, and the router took it
  Unknown,    // a "tftp host" exchange failed, or the clean-up could not log in
};

class CUpgradeRun {
 public:
  CUpgradeRun(CWnd& owner, IRunView& view, IRunSession& session);
  ~CUpgradeRun();
  CUpgradeRun(const CUpgradeRun&) = delete;
  CUpgradeRun& operator=(const CUpgradeRun&) = delete;

  // Execute: checks the passwords (the administrator password counts only
  // with bSeparateAdmin, else the login password is the administrator's
  // too; neither may exceed MAX_PASSWORD_BYTES), keeps the connection
  // parameters for the run and posts the first step. Returns 0, or
  // ERR_BAD_PASSWORD without any change (the caller shows it). Nothing
  // happens while a run is active. The run wipes its copy of the passwords
  // when it ends.
  int Begin(const ConnectParams& params, bool bSeparateAdmin);
  // The clean-up alone, for a router whose run ended without its own
  // clean-up (its process died before the flash write): logs in with the
  // same passwords and sets the router's TFTP host to none, as the run's
  // clean-up after a failure does, and nothing else. The phase is Cleanup
  // until the router took "tftp host none" (then Done); the TFTP host is
  // Unknown until then. Returns as Begin.
  int BeginCleanup(const ConnectParams& params, bool bSeparateAdmin);

  // The revision gate for the runs that follow (off unless set): after the
  // login and the reading of the TFTP host, a router that runs the built-in
  // revision already is left as it was (the run logs out and is skipped,
  // unless bForce), and one that runs a newer revision is refused with
  // ERR_DOWNGRADE_REFUSED (unless bAllowDowngrade). An unknown revision is
  // upgraded.
  void SetRevisionGate(RevisionGate gate) { m_gate = std::move(gate); }

  // The run's messages, as they reach the owner window: WM_RUN_STEP,
  // WM_TFTP_STEP, and the session's (WM_CONSOLE_EVENT,
  // WM_CONSOLE_SOCKET_EVENT, WM_TFTP_SOCKET_EVENT; a console error that no
  // exchange took goes to the view). False for any other message.
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // A timer of the owner window: id 1 to the TFTP engine, id 2 to the
  // console session.
  void OnTimer(UINT_PTR nIDEvent);

  LRESULT OnRunStep(WPARAM wParam, LPARAM lParam);
  LRESULT OnTftpStep(WPARAM wParam, LPARAM lParam);

  // The user asks the run to stop (Ctrl-C). Before and during the transfer
  // the run ends as after a failure: a console exchange of the preparation
  // is cut short, the transfer fails, and the router's TFTP host is set to
  // none when the run had set it. While the router writes its flash ROM
  // (from the acknowledgement of the image's last byte on, when only the
  // final answer is awaited) only the waiting for its answer stops:
  // nothing more is sent to it.
  RunStop Stop();

  // --- what the run did, for the front ends --------------------------------
  std::int16_t GetRunState() const { return m_nRunState; }
  bool IsActive() const { return m_nRunState != RUN_IDLE; }
  // The code that ended the last run (0: success, or stopped before any
  // failure). Interruptions are told by WasStopped.
  int GetEndCode() const { return m_nEndCode; }
  bool WasStopped() const { return m_bStopped; }
  // The address and passwords of the current or last run (the passwords
  // are wiped when the run ends).
  const ConnectParams& GetConnectParams() const { return m_connect; }
  // The router's TFTP host setting read before the transfer.
  bool HasOldTftpHost() const { return m_bOldTftpHostRead; }
  int GetOldTftpMode() const { return m_nOldTftpMode; }
  const std::string& GetOldTftpHost() const { return m_strOldTftpHost; }
  RunPhase GetPhase() const { return m_ePhase; }
  TftpHostAfter GetTftpHostAfter() const { return m_eHostAfter; }
  // The clean-up's "tftp host none" was refused or not answered (its code),
  // or 0.
  int GetCleanupCode() const { return m_nCleanupCode; }
  // The run logged in (its greeting's revision is known, or known to be
  // missing), and what that revision was.
  bool HasRevisionBefore() const { return m_bRevisionRead; }
  const std::optional<std::string>& GetRevisionBefore() const { return m_revisionBefore; }
  // The gate left the router alone: it runs the built-in revision already.
  bool WasSkipped() const { return m_bSkipped; }
  // The gate held back a router that had received the image before and
  // still runs another revision: nothing was sent.
  bool WasHeldBack() const { return m_bHeldBack; }

 private:
  // Keeps the passwords and posts the first step of a run that starts at
  // nFirstState (RUN_BEGIN, or RUN_RECONNECT for the clean-up alone).
  int Start(const ConnectParams& params, bool bSeparateAdmin, std::int16_t nFirstState);
  // A stop that came between two steps takes the run to the step that
  // undoes what it has done so far.
  void RouteStop();
  void EndWith(int nCode, const char* pszExtra);
  // After the TFTP host was read: false when the revision gate ends the run
  // here (skipped, or a downgrade refused and shown).
  bool PassRevisionGate();
  // The router has every block, or may have: it may be writing its flash ROM.
  bool RouterMayBeFlashing() const;

  // One step of the run in each state (OnRunStep calls the one of the
  // current state); each sets the state that comes next.
  void StepBegin();
  void StepPrepare();
  void StepOpenTftp();
  // After the TFTP host was read: this PC becomes the router's TFTP host.
  void AllowThisPc();
  void StepCloseConsole();
  void StepStartTransfer();
  void StepTransfer();
  void StepSucceeded();
  void StepReconnect();
  void StepCloseTftp();
  void StepDisconnect();
  void StepEnd();

  CWnd& m_owner;
  IRunView& m_view;
  IRunSession& m_session;

  int m_nOldTftpMode = 0;
  std::string m_strOldTftpHost;
  bool m_bOldTftpHostRead = false;
  std::string m_strLocalAddress;
  ConnectParams m_connect;
  std::int16_t m_nRunState = RUN_IDLE;
  TftpRequest m_tftpRequest;
  std::int16_t m_nShownTftpState = 0;
  std::int16_t m_nShownPercent = 0;

  int m_nEndCode = 0;
  RunPhase m_ePhase = RunPhase::Console;
  TftpHostAfter m_eHostAfter = TftpHostAfter::Unchanged;
  int m_nCleanupCode = 0;
  RevisionGate m_gate;
  std::optional<std::string> m_revisionBefore;
  bool m_bRevisionRead = false;
  bool m_bSkipped = false;
  bool m_bHeldBack = false;
  bool m_bStopped = false;        // Stop() came during this run
  bool m_bStopRouted = false;     // ... and has been acted on
  bool m_bFlashWaitOnly = false;  // ... while the router wrote its flash
  bool m_bCleanupOnly = false;    // BeginCleanup: the clean-up is the whole run
};
