#include "run/firmware_verify.h"

#include <algorithm>

#include "device/firmware_revision.h"
#include "platform/message_loop.h"
#include "platform/window.h"
#include "run/run_states.h"

namespace {

std::int64_t NowMs() { return platform::MessageLoop::Current().GetClock().NowMs(); }

}  // namespace

CFirmwareVerify::CFirmwareVerify(CWnd& owner, IRunSession& session) : m_owner(owner), m_session(session) {}

CFirmwareVerify::~CFirmwareVerify() { m_connect.WipePasswords(); }

void CFirmwareVerify::Begin(const ConnectParams& params, std::string strBuiltIn, int nSeconds,
                            std::optional<TftpHostSettingToRestore> restore) {
  if (m_bActive) return;
  m_connect = params;
  m_strBuiltIn = std::move(strBuiltIn);
  m_restore = std::move(restore);
  m_nDeadlineMs = NowMs() + static_cast<std::int64_t>(std::max(nSeconds, 0)) * 1000;
  m_bActive = true;
  m_bStopped = false;
  m_eResult = VerifyResult::Running;
  m_lastRevision.reset();
  m_bAnswered = false;
  m_nLastErrorCode = 0;
  m_nTries = 0;
  m_eRestore = VerifyRestore::NotAsked;
  m_nRestoreCode = 0;
  m_owner.SetTimer(VERIFY_TIMER_ID, 0);
}

bool CFirmwareVerify::HandleTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != VERIFY_TIMER_ID) return false;
  m_owner.KillTimer(VERIFY_TIMER_ID);
  if (m_bActive && !m_bInTry) TryOnce();
  return true;
}

void CFirmwareVerify::Stop() {
  if (!m_bActive) return;
  m_bStopped = true;
  if (m_bInTry) {
    // The login waiting for the router ends now; TryOnce finishes.
    m_session.AbortConsoleExchange(ERR_RUN_INTERRUPTED);
    return;
  }
  m_owner.KillTimer(VERIFY_TIMER_ID);
  Finish(VerifyResult::Stopped);
}

void CFirmwareVerify::TryOnce() {
  ++m_nTries;
  if (onTry) onTry(m_nTries);
  m_bInTry = true;
  int nCode = m_session.ConnectConsole(&m_owner, m_connect);
  m_bInTry = false;
  if (nCode == 0) {
    m_bAnswered = true;
    m_lastRevision = m_session.GetFirmwareRevision();
    if (!m_bStopped && m_lastRevision && CompareFirmwareRevisions(*m_lastRevision, m_strBuiltIn) == 0) {
      if (m_restore) {
        m_nRestoreCode = m_session.SetTftpHost(m_restore->nMode, m_restore->strAddress);
        m_eRestore = m_nRestoreCode == 0 ? VerifyRestore::Restored : VerifyRestore::Failed;
      }
      m_session.DisconnectConsole();
      Finish(VerifyResult::Verified);
      return;
    }
    // The old revision, or none: the router may not have restarted yet.
    m_session.DisconnectConsole();
  } else if (nCode != ERR_RUN_INTERRUPTED) {
    m_nLastErrorCode = nCode;
  }
  if (m_bStopped) {
    Finish(VerifyResult::Stopped);
    return;
  }
  FinishWhenOutOfTime();
}

void CFirmwareVerify::FinishWhenOutOfTime() {
  std::int64_t nLeft = m_nDeadlineMs - NowMs();
  if (nLeft <= 0) {
    if (!m_bAnswered) {
      Finish(VerifyResult::Timeout);
    } else {
      Finish(m_lastRevision ? VerifyResult::NotVerified : VerifyResult::Unknown);
    }
    return;
  }
  // The last pause ends at the limit, with one more try there.
  m_owner.SetTimer(VERIFY_TIMER_ID, static_cast<UINT>(std::min<std::int64_t>(nLeft, VERIFY_PAUSE_MS)));
}

void CFirmwareVerify::Finish(VerifyResult result) {
  m_eResult = result;
  m_bActive = false;
  m_connect.WipePasswords();
  if (onEnded) onEnded();
}
