// The proof of an upgrade: after the router acknowledged the whole image it
// writes its flash ROM and normally restarts to run it. The verify step logs
// in again and again, each time on a fresh console connection with a pause
// between tries, until the greeting shows the built-in revision or its time
// runs out. A greeting with the old revision is read again later: the
// router may not have restarted yet. It can also set the router's TFTP host
// back to what it was before the run, on the login that proves the upgrade.
//
// It runs on its owner's window like the run: the owner hands it its timers
// (VERIFY_TIMER_ID, VERIFY_LIMIT_TIMER_ID) and keeps forwarding the session's messages and timers
// to the session. The pause is a timer on the loop's clock: nothing runs
// while it waits.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "console/connect_params.h"
#include "platform/win_types.h"
#include "run/run_session.h"

class CWnd;

constexpr UINT_PTR VERIFY_TIMER_ID = 30;        // the next try
constexpr UINT_PTR VERIFY_LIMIT_TIMER_ID = 31;  // the time is up
// The pause between two logins.
constexpr UINT VERIFY_PAUSE_MS = 3000;

enum class VerifyResult {
  Running,      // not over yet (or never begun)
  Verified,     // a greeting showed the built-in revision
  NotVerified,  // the console answered, but never showed the built-in revision
  Timeout,      // no console answered in time
  Unknown,      // the console answered, its greeting showed no revision
  Stopped,      // the user stopped it
};

// What became of the TFTP host setting the run found before it began.
enum class VerifyRestore {
  NotAsked,  // the router keeps this PC
  Restored,  // set back, and the router took it
  Failed,    // the setting was refused or not answered
};

// The TFTP host setting to set back: TFTP_HOST_NONE, TFTP_HOST_ANY or
// TFTP_HOST_ADDRESS with the address.
struct TftpHostSettingToRestore {
  int nMode = 0;
  std::string strAddress;
};

class CFirmwareVerify {
 public:
  CFirmwareVerify(CWnd& owner, IRunSession& session);
  ~CFirmwareVerify();
  CFirmwareVerify(const CFirmwareVerify&) = delete;
  CFirmwareVerify& operator=(const CFirmwareVerify&) = delete;

  // Starts the tries at once: logins with the parameters (copied, and wiped
  // when the verify ends), for nSeconds of the loop's clock, looking for
  // strBuiltIn. A login still waiting for the router when the time is up is
  // cut short. With restore, the login that finds it sets the TFTP host
  // back first.
  void Begin(const ConnectParams& params, std::string strBuiltIn, int nSeconds,
             std::optional<TftpHostSettingToRestore> restore);
  // The owner's timer; false for another id.
  bool HandleTimer(UINT_PTR nIDEvent);
  // Stops the tries: a login waiting for the router is cut short.
  void Stop();

  bool IsActive() const { return m_bActive; }
  VerifyResult GetResult() const { return m_eResult; }
  // The revision of the last greeting the console answered with (nullopt:
  // none shown, or no console answered).
  const std::optional<std::string>& GetLastRevision() const { return m_lastRevision; }
  bool ConsoleAnswered() const { return m_bAnswered; }
  // The code of the last login that failed (0: none failed).
  int GetLastErrorCode() const { return m_nLastErrorCode; }
  int GetTries() const { return m_nTries; }
  VerifyRestore GetRestore() const { return m_eRestore; }
  int GetRestoreCode() const { return m_nRestoreCode; }

  // A try begins (its number, from 1).
  std::function<void(int nTry)> onTry;
  // The verify is over (GetResult() tells how).
  std::function<void()> onEnded;

 private:
  void TryOnce();
  void Finish(VerifyResult result);
  void OnTimeUp();
  // The time is up: the result is what the console last showed.
  void FinishOutOfTime();

  CWnd& m_owner;
  IRunSession& m_session;
  ConnectParams m_connect;
  std::string m_strBuiltIn;
  std::optional<TftpHostSettingToRestore> m_restore;
  bool m_bActive = false;
  bool m_bStopped = false;
  bool m_bOutOfTime = false;
  bool m_bInTry = false;      // inside TryOnce
  bool m_bLoggingIn = false;  // ... waiting for its login
  VerifyResult m_eResult = VerifyResult::Running;
  std::optional<std::string> m_lastRevision;
  bool m_bAnswered = false;
  int m_nLastErrorCode = 0;
  int m_nTries = 0;
  VerifyRestore m_eRestore = VerifyRestore::NotAsked;
  int m_nRestoreCode = 0;
};
