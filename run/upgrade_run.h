// The upgrade run sequencer: one whole upgrade, step by step. It prepares
// the router over its console, writes the built-in image over TFTP while it
// tells its view the engine's state and percentage, and afterwards either
// reports success (the front end remembers the address) or logs in again
// and sets the router's TFTP host to none.
//
// The run has no window of its own: it runs on its owner's window, which
// gets the step messages (WM_RUN_STEP, WM_TFTP_STEP), the sockets'
// notifications and the timers of the console session and the TFTP engine,
// and hands them to HandleMessage and OnTimer. What the run shows goes to
// an IRunView. The main dialog is owner and view of its run; the
// command-line program has a window-less owner of its own.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_types.h"
#include "run/run_states.h"
#include "run/run_view.h"
#include "settings/set_data.h"
#include "tftp/tftp_client.h"

class CWnd;

// The code a run's console exchange or transfer is ended with when the user
// stops the run. It is never shown: the front end says what it means.
constexpr int ERR_RUN_INTERRUPTED = 32895;  // 0x807F

// What a stop request does at the moment it comes.
enum class RunStop {
  NotRunning,     // no run, or it is ending anyway: nothing changes
  Stopping,       // the run stops; the TFTP host goes back to none if it was set
  FlashWriting,   // the router writes its flash ROM: only the waiting stops
  CleaningUp,     // the clean-up after a failure goes on to its end
};

class CUpgradeRun {
 public:
  CUpgradeRun(CWnd& owner, IRunView& view);
  CUpgradeRun(const CUpgradeRun&) = delete;
  CUpgradeRun& operator=(const CUpgradeRun&) = delete;

  // Execute: checks the passwords (the administrator password counts only
  // with bSeparateAdmin; neither may exceed MAX_PASSWORD_BYTES), hands the
  // connection parameters to the settings record and posts the first step.
  // Returns 0, or ERR_BAD_PASSWORD without any change (the caller shows
  // it). Nothing happens while a run is active.
  int Begin(const std::string& strAddress, const std::string& strLoginPassword,
            const std::string& strAdminPassword, bool bSeparateAdmin);

  // The run's messages, as they reach the owner window: WM_RUN_STEP,
  // WM_TFTP_STEP, WM_CONSOLE_EVENT, WM_CONSOLE_SOCKET_EVENT,
  // WM_TFTP_SOCKET_EVENT. False for any other message.
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // A timer of the owner window: id 1 to the TFTP engine, id 2 to the
  // console session.
  void OnTimer(UINT_PTR nIDEvent);

  LRESULT OnRunStep(WPARAM wParam, LPARAM lParam);
  LRESULT OnTftpStep(WPARAM wParam, LPARAM lParam);
  LRESULT OnConsoleNotify(WPARAM wParam, LPARAM lParam);
  LRESULT OnConsoleSocketNotify(WPARAM wParam, LPARAM lParam);
  LRESULT OnTftpSocketNotify(WPARAM wParam, LPARAM lParam);

  // The user asks the run to stop (Ctrl-C). Before and during the transfer
  // the run ends as after a failure: a console exchange of the preparation
  // is cut short, the transfer fails, and the router's TFTP host is set to
  // none when the run had set it. While the router writes its flash ROM
  // only the waiting for its answer stops: nothing more is sent to it.
  RunStop Stop();

  // Lets every pending message run (the application's one-message pump,
  // until the queue is empty).
  static void PumpPendingMessages();

  // --- what the run did, for the front ends --------------------------------
  std::int16_t GetRunState() const { return m_nRunState; }
  bool IsActive() const { return m_nRunState != RUN_IDLE; }
  // The code that ended the last run (0: success, or stopped before any
  // failure). Interruptions are told by WasStopped.
  int GetEndCode() const { return m_nEndCode; }
  bool WasStopped() const { return m_bStopped; }
  // The router's TFTP host setting read before the transfer.
  bool HasOldTftpHost() const { return m_bOldTftpHostRead; }
  int GetOldTftpMode() const { return m_nOldTftpMode; }
  const std::string& GetOldTftpHost() const { return m_strOldTftpHost; }

 private:
  // A stop that came between two steps takes the run to the step that
  // undoes what it has done so far.
  void RouteStop();
  void EndWith(int nCode, const char* pszExtra);
  void ReportConsoleEvent(int nCode);

  CWnd& m_owner;
  IRunView& m_view;

  std::string m_strAddress;
  std::string m_strLoginPassword;
  std::string m_strAdminPassword;
  bool m_bSeparateAdmin = false;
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
  bool m_bStopped = false;        // Stop() came during this run
  bool m_bStopRouted = false;     // ... and has been acted on
  bool m_bFlashWaitOnly = false;  // ... while the router wrote its flash
};
