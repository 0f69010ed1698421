/*
 * Drives repeated logins from two timers on the owner's window: one starts the next try, the other
 * marks the end of the allowed time. Either a stop or the time limit can arrive while a login is
 * still waiting inside TryOnce; they then set a flag and abort the exchange, and TryOnce chooses
 * the ending once the login returns. Each ending goes through Finish, which kills both timers,
 * wipes the passwords and calls onEnded.
 */
#include "run/firmware_verify.h"

#include <algorithm>

#include "device/firmware_revision.h"
#include "platform/window.h"
#include "run/run_states.h"

CFirmwareVerify::CFirmwareVerify(CWnd& owner, IRunSession& session) : m_owner(owner), m_session(session) {}

CFirmwareVerify::~CFirmwareVerify() { m_connect.WipePasswords(); }

void CFirmwareVerify::Begin(const ConnectParams& params, std::string strBuiltIn, int nSeconds,
                            std::optional<TftpHostSettingToRestore> restore) {
  if (m_bActive) return;
  m_connect = params;
  m_strBuiltIn = std::move(strBuiltIn);
  m_restore = std::move(restore);
  m_bActive = true;
  m_bStopped = false;
  m_bOutOfTime = false;
  m_eResult = VerifyResult::Running;
  m_lastRevision.reset();
  m_bAnswered = false;
  m_nLastErrorCode = 0;
  m_nTries = 0;
  m_eRestore = VerifyRestore::NotAsked;
  m_nRestoreCode = 0;
  // The limit is at least one second: an nSeconds of 0 or -5 gives 1000 ms, so the unsigned
  // product never starts from a negative number.
  m_owner.SetTimer(VERIFY_LIMIT_TIMER_ID, static_cast<UINT>(std::max(nSeconds, 1)) * 1000u);
  m_owner.SetTimer(VERIFY_TIMER_ID, 0);
}

bool CFirmwareVerify::HandleTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == VERIFY_LIMIT_TIMER_ID) {
    m_owner.KillTimer(VERIFY_LIMIT_TIMER_ID);
    if (m_bActive) OnTimeUp();
    return true;
  }
  if (nIDEvent != VERIFY_TIMER_ID) return false;
  m_owner.KillTimer(VERIFY_TIMER_ID);
  // A try still in progress must not be entered again, as both would use the same session.
  if (m_bActive && !m_bInTry) TryOnce();
  return true;
}

void CFirmwareVerify::OnTimeUp() {
  m_bOutOfTime = true;
  if (m_bLoggingIn) {
    // The login waiting for the router ends now; TryOnce finishes.
    m_session.AbortConsoleExchange(ERR_RUN_INTERRUPTED);
  } else if (!m_bInTry) {
    FinishOutOfTime();
  }
}

void CFirmwareVerify::Stop() {
  if (!m_bActive) return;
  m_bStopped = true;
  if (m_bLoggingIn) {
    m_session.AbortConsoleExchange(ERR_RUN_INTERRUPTED);
    return;
  }
  // Past the login but still inside a try, only the flag is set: a TFTP host restore under way is
  // not cut short, and that try still ends Verified.
  if (!m_bInTry) Finish(VerifyResult::Stopped);
}

void CFirmwareVerify::TryOnce() {
  ++m_nTries;
  if (onTry) onTry(m_nTries);
  m_bInTry = true;
  m_bLoggingIn = true;
  int nCode = m_session.ConnectConsole(&m_owner, m_connect);
  m_bLoggingIn = false;
  if (nCode == 0) {
    m_bAnswered = true;
    // Each answered login overwrites the revision, even with nullopt, so the out-of-time result
    // follows the last greeting.
    m_lastRevision = m_session.GetFirmwareRevision();
    // Only a stop rules out a match; a login that finds the revision after the time limit still
    // counts as Verified.
    if (!m_bStopped && m_lastRevision && CompareFirmwareRevisions(*m_lastRevision, m_strBuiltIn) == 0) {
      if (m_restore) {
        m_nRestoreCode = m_session.SetTftpHost(m_restore->nMode, m_restore->strAddress);
        m_eRestore = m_nRestoreCode == 0 ? VerifyRestore::Restored : VerifyRestore::Failed;
      }
      m_session.DisconnectConsole();
      m_bInTry = false;
      Finish(VerifyResult::Verified);
      return;
    }
    // The old revision, or none: the router may not have restarted yet.
    m_session.DisconnectConsole();
  } else if (nCode != ERR_RUN_INTERRUPTED) {
    // An interrupted login does not get here, so the code of the last real failure is kept.
    m_nLastErrorCode = nCode;
  }
  m_bInTry = false;
  if (m_bStopped) {
    Finish(VerifyResult::Stopped);
  } else if (m_bOutOfTime) {
    FinishOutOfTime();
  } else {
    m_owner.SetTimer(VERIFY_TIMER_ID, VERIFY_PAUSE_MS);
  }
}

void CFirmwareVerify::FinishOutOfTime() {
  if (!m_bAnswered) {
    Finish(VerifyResult::Timeout);
  } else {
    Finish(m_lastRevision ? VerifyResult::NotVerified : VerifyResult::Unknown);
  }
}

void CFirmwareVerify::Finish(VerifyResult result) {
  m_owner.KillTimer(VERIFY_TIMER_ID);
  m_owner.KillTimer(VERIFY_LIMIT_TIMER_ID);
  m_eResult = result;
  m_bActive = false;
  m_connect.WipePasswords();
  // Called last, with m_bActive already false, so a Begin made from the callback is not ignored.
  if (onEnded) onEnded();
}
