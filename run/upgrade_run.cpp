#include "run/upgrade_run.h"

#include "platform/message_loop.h"
#include "platform/secret_text.h"
#include "platform/wait_cursor.h"
#include "platform/window.h"
#include "run/run_messages.h"

CUpgradeRun::CUpgradeRun(CWnd& owner, IRunView& view, IRunSession& session)
    : m_owner(owner), m_view(view), m_session(session) {
  m_tftpRequest.direction = TFTP_WRITE;
  m_tftpRequest.fileKind = TFTP_FILE_EXEC;
}

CUpgradeRun::~CUpgradeRun() { platform::WipeSecret(m_tftpRequest.configSuffix); }

int CUpgradeRun::Begin(const ConnectParams& params, bool bSeparateAdmin) {
  return Start(params, bSeparateAdmin, RUN_BEGIN);
}

int CUpgradeRun::BeginCleanup(const ConnectParams& params, bool bSeparateAdmin) {
  return Start(params, bSeparateAdmin, RUN_RECONNECT);
}

int CUpgradeRun::Start(const ConnectParams& params, bool bSeparateAdmin, std::int16_t nFirstState) {
  if (m_nRunState != RUN_IDLE) return 0;

  const std::string& strLogin = params.loginPassword;
  const std::string& strAdmin = bSeparateAdmin ? params.adminPassword : params.loginPassword;
  if (strLogin.size() > MAX_PASSWORD_BYTES || strAdmin.size() > MAX_PASSWORD_BYTES) return ERR_BAD_PASSWORD;

  m_connect.address = params.address;
  m_connect.loginPassword = strLogin;
  m_connect.adminPassword = strAdmin;

  m_nEndCode = 0;
  m_bStopped = false;
  m_bStopRouted = false;
  m_bFlashWaitOnly = false;
  m_bOldTftpHostRead = false;
  m_revisionBefore.reset();
  m_bRevisionRead = false;
  m_bSkipped = false;
  m_bHeldBack = false;
  m_bCleanupOnly = nFirstState == RUN_RECONNECT;
  // A clean-up alone does not know what the router's TFTP host is until
  // the router has taken "tftp host none".
  m_ePhase = m_bCleanupOnly ? RunPhase::Cleanup : RunPhase::Console;
  m_eHostAfter = m_bCleanupOnly ? TftpHostAfter::Unknown : TftpHostAfter::Unchanged;
  m_nCleanupCode = 0;
  m_nRunState = nFirstState;
  m_owner.PostMessage(WM_RUN_STEP, 0, 0);
  return 0;
}

void CUpgradeRun::EndWith(int nCode, const char* pszExtra) {
  if (m_nEndCode == 0) m_nEndCode = nCode;
  m_view.ReportError(nCode, pszExtra);
}

bool CUpgradeRun::PassRevisionGate() {
  if (!m_gate.bOn) return true;
  switch (JudgeRevision(m_revisionBefore, m_gate.strBuiltIn)) {
    case RevisionVerdict::Current:
      if (m_gate.bForce) return true;
      m_bSkipped = true;
      m_ePhase = RunPhase::Done;
      return false;
    case RevisionVerdict::Newer:
      if (m_gate.bAllowDowngrade) return true;
      EndWith(ERR_DOWNGRADE_REFUSED, nullptr);
      return false;
    case RevisionVerdict::Upgrade:
      if (!m_gate.bImageReceivedBefore || m_gate.bForce) return true;
      m_bHeldBack = true;
      return false;
  }
  return true;
}

void CUpgradeRun::RouteStop() {
  if (!m_bStopped || m_bStopRouted) return;
  switch (m_nRunState) {
    case RUN_BEGIN:
    case RUN_PREPARE:
      m_nRunState = RUN_END;  // nothing has been sent to the router
      break;
    case RUN_OPEN_TFTP:
      m_nRunState = RUN_DISCONNECT;  // its TFTP host is still untouched
      break;
    case RUN_CLOSE_CONSOLE:
      m_nRunState = RUN_CLOSE_TFTP;  // the session that allowed this PC is still open
      break;
    case RUN_START_TRANSFER:
      m_nRunState = RUN_RECONNECT;
      break;
    default:
      return;  // the transfer stops through the engine; a clean-up goes on
  }
  m_bStopRouted = true;
}

LRESULT CUpgradeRun::OnRunStep(WPARAM, LPARAM) {
  CWaitCursor wait;

  RouteStop();
  switch (m_nRunState) {
    case RUN_BEGIN: StepBegin(); break;
    case RUN_PREPARE: StepPrepare(); break;
    case RUN_OPEN_TFTP: StepOpenTftp(); break;
    case RUN_CLOSE_CONSOLE: StepCloseConsole(); break;
    case RUN_START_TRANSFER: StepStartTransfer(); break;
    case RUN_TRANSFER: StepTransfer(); break;
    case RUN_SUCCEEDED: StepSucceeded(); break;
    case RUN_RECONNECT: StepReconnect(); break;
    case RUN_CLOSE_TFTP: StepCloseTftp(); break;
    case RUN_DISCONNECT: StepDisconnect(); break;
    case RUN_END: StepEnd(); break;
    default: break;
  }

  PumpPendingMessages();
  if (m_nRunState != RUN_IDLE) m_owner.PostMessage(WM_RUN_STEP, 0, 0);
  return 0;
}

void CUpgradeRun::StepBegin() {
  m_view.EnableInputs(false);
  m_nShownTftpState = m_session.GetTransferState();
  m_view.ShowTftpState(m_nShownTftpState);
  m_nShownPercent = 0;
  m_view.ShowPercent(0);
  m_nRunState = RUN_PREPARE;
}

void CUpgradeRun::StepPrepare() {
  int nCode = m_session.ConnectConsole(&m_owner, m_connect);
  if (m_bStopped) {
    // Cut short by the user: the session is closed, the router untouched.
    m_nRunState = nCode == 0 ? RUN_DISCONNECT : RUN_END;
    m_bStopRouted = true;
  } else if (nCode != 0) {
    EndWith(nCode, nullptr);
    m_nRunState = RUN_END;
  } else {
    m_revisionBefore = m_session.GetFirmwareRevision();
    m_bRevisionRead = true;
    m_nRunState = RUN_OPEN_TFTP;
  }
}

void CUpgradeRun::StepOpenTftp() {
  int nCode = m_session.ReadTftpHost(m_nOldTftpMode, m_strOldTftpHost);
  if (nCode != 0) {
    EndWith(nCode, nullptr);
    m_nRunState = RUN_DISCONNECT;
    return;
  }
  m_bOldTftpHostRead = true;
  if (m_bStopped) {
    m_bStopRouted = true;
    m_nRunState = RUN_DISCONNECT;
  } else if (!PassRevisionGate()) {
    m_nRunState = RUN_DISCONNECT;  // nothing has been changed on the router
  } else {
    AllowThisPc();
  }
}

void CUpgradeRun::AllowThisPc() {
  m_session.GetLocalAddress(m_strLocalAddress);
  // The router then takes TFTP from this PC only.
  int nCode = m_session.SetTftpHost(TFTP_HOST_ADDRESS, m_strLocalAddress);
  m_eHostAfter = nCode == 0 ? TftpHostAfter::ThisPc : TftpHostAfter::Unknown;
  if (m_bStopped) {
    // The command has gone out: take it back on the same session.
    m_bStopRouted = true;
    m_nRunState = RUN_CLOSE_TFTP;
  } else if (nCode != 0) {
    EndWith(nCode, nullptr);
    m_nRunState = RUN_DISCONNECT;
  } else {
    m_nRunState = RUN_CLOSE_CONSOLE;
  }
}

void CUpgradeRun::StepCloseConsole() {
  m_session.DisconnectConsole();
  m_nRunState = RUN_START_TRANSFER;
}

void CUpgradeRun::StepStartTransfer() {
  m_tftpRequest.serverAddress = m_connect.address;
  m_tftpRequest.configSuffix = m_connect.adminPassword;
  m_ePhase = RunPhase::Transfer;
  m_session.StartTransfer(m_tftpRequest, m_owner.GetSafeHwnd());
  m_owner.PostMessage(WM_TFTP_STEP, 0, 0);
  m_nRunState = RUN_TRANSFER;
}

void CUpgradeRun::StepTransfer() {
  std::int16_t nState = m_session.GetTransferState();
  if (nState != TFTP_IDLE && nState != TFTP_CLOSE) return;
  if (m_session.GetTransferResult() == 0) {
    m_nRunState = RUN_SUCCEEDED;
  } else if (m_bFlashWaitOnly) {
    // The router is writing its flash ROM: leave it alone.
    m_nRunState = RUN_END;
  } else {
    m_nRunState = RUN_RECONNECT;
  }
}

void CUpgradeRun::StepSucceeded() {
  // The router keeps this PC as its TFTP host.
  m_ePhase = RunPhase::Done;
  m_view.RunSucceeded();
  m_nRunState = RUN_END;
}

void CUpgradeRun::StepReconnect() {
  // The transfer failure has been shown already; a failed login here is not.
  int nCode = m_session.ConnectConsole(&m_owner, m_connect);
  if (nCode != 0) {
    // The router still trusts this PC, as far as anyone here knows.
    m_nCleanupCode = nCode;
    m_ePhase = RunPhase::Cleanup;
    m_eHostAfter = TftpHostAfter::Unknown;
    m_nRunState = RUN_END;
  } else {
    m_nRunState = RUN_CLOSE_TFTP;
  }
}

void CUpgradeRun::StepCloseTftp() {
  int nCode = m_session.SetTftpHost(TFTP_HOST_NONE, m_strLocalAddress);
  if (nCode == 0) {
    m_eHostAfter = TftpHostAfter::None;
    if (m_bCleanupOnly) m_ePhase = RunPhase::Done;
  } else {
    // Refused or unanswered: the router may still take TFTP from this PC.
    m_nCleanupCode = nCode;
    m_ePhase = RunPhase::Cleanup;
    m_eHostAfter = TftpHostAfter::Unknown;
  }
  m_nRunState = RUN_DISCONNECT;
}

void CUpgradeRun::StepDisconnect() {
  m_session.DisconnectConsole();
  m_nRunState = RUN_END;
}

void CUpgradeRun::StepEnd() {
  // The passwords are not kept past the run.
  m_connect.WipePasswords();
  platform::WipeSecret(m_tftpRequest.configSuffix);
  m_view.EnableInputs(true);
  m_view.RunEnded();
  m_nRunState = RUN_IDLE;
}

LRESULT CUpgradeRun::OnTftpStep(WPARAM, LPARAM) {
  CWaitCursor wait;
  m_session.StepTransfer();
  std::int16_t s = m_session.GetTransferState();
  auto show = [this](std::int16_t nState) {
    m_nShownTftpState = nState;
    m_view.ShowTftpState(nState);
  };
  auto showPercent = [this](std::int16_t nPercent) {
    m_nShownPercent = nPercent;
    m_view.ShowPercent(nPercent);
  };
  switch (s) {
    case TFTP_PREPARE:
      if (m_nShownTftpState != TFTP_PREPARE) {
        show(TFTP_PREPARE);
        showPercent(0);
      }
      break;
    case TFTP_WAIT_REPLY:
    case TFTP_WRITING_FLASH:
      if (RouterMayBeFlashing()) m_ePhase = RunPhase::Flashing;
      if (s != m_nShownTftpState) show(s);
      break;
    case TFTP_SENDING:
    case TFTP_RECEIVING: {
      if (RouterMayBeFlashing()) m_ePhase = RunPhase::Flashing;
      if (s != m_nShownTftpState) show(s);
      int nPercent = m_session.GetTransferPercent();
      if (nPercent != m_nShownPercent) showPercent(static_cast<std::int16_t>(nPercent));
      break;
    }
    case TFTP_FAILED:
      if (s != m_nShownTftpState) {
        show(TFTP_FAILED);
        int nResult = m_session.GetTransferResult();
        if (nResult == ERR_RUN_INTERRUPTED) {
          // The user stopped it: the front end has said so already.
        } else if (nResult == ERR_TFTP_PEER_ERROR) {
          EndWith(nResult, m_session.GetTransferPeerErrorText().c_str());
        } else {
          EndWith(nResult, nullptr);
        }
      }
      break;
    case TFTP_FINISH:
      if (s != m_nShownTftpState && m_session.GetTransferResult() == 0) {
        show(TFTP_FINISH);
        showPercent(100);
      }
      break;
    case TFTP_CLOSE:
      m_view.TransferClosed();
      break;
    default:  // TFTP_IDLE, TFTP_OPEN
      break;
  }

  PumpPendingMessages();
  // While the engine can only wait for an answer, sleep in the loop until a
  // message comes instead of turning the wait into a busy loop.
  m_session.WaitForTransferActivity();
  if (m_session.GetTransferState() != TFTP_IDLE) m_owner.PostMessage(WM_TFTP_STEP, 0, 0);
  return 0;
}

RunStop CUpgradeRun::Stop() {
  switch (m_nRunState) {
    case RUN_IDLE:
    case RUN_SUCCEEDED:
    case RUN_END:
      return RunStop::NotRunning;
    case RUN_RECONNECT:
    case RUN_CLOSE_TFTP:
      m_bStopped = true;
      return RunStop::CleaningUp;
    case RUN_DISCONNECT:
      return RunStop::NotRunning;  // only the closing of the session is left
    case RUN_TRANSFER: {
      std::int16_t nState = m_session.GetTransferState();
      if (nState >= TFTP_OPEN && nState <= TFTP_WRITING_FLASH) {
        m_bStopped = true;
        m_bStopRouted = true;
        // The console is never opened again while the router may be writing
        // its flash ROM.
        m_bFlashWaitOnly = RouterMayBeFlashing();
        if (m_bFlashWaitOnly) m_ePhase = RunPhase::Flashing;
        m_session.FailTransfer(ERR_RUN_INTERRUPTED);
        return m_bFlashWaitOnly ? RunStop::FlashWriting : RunStop::Stopping;
      }
      // The engine is ending the transfer by itself.
      if (m_session.GetTransferResult() == 0) return RunStop::NotRunning;
      m_bStopped = true;
      return RunStop::CleaningUp;
    }
    default:  // from Execute to the start of the transfer
      m_bStopped = true;
      // An exchange of the preparation still waiting for the router ends now.
      if (m_nRunState == RUN_PREPARE) m_session.AbortConsoleExchange(ERR_RUN_INTERRUPTED);
      return RunStop::Stopping;
  }
}

bool CUpgradeRun::RouterMayBeFlashing() const {
  // From the last block's acknowledgement on, even while the engine still
  // sends that block again.
  return m_session.GetTransferState() == TFTP_WRITING_FLASH || m_session.IsTransferAwaitingFinalAck();
}

void CUpgradeRun::OnTimer(UINT_PTR nIDEvent) { m_session.HandleTimer(nIDEvent); }

bool CUpgradeRun::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  switch (message) {
    case WM_RUN_STEP:
      result = OnRunStep(wParam, lParam);
      return true;
    case WM_TFTP_STEP:
      result = OnTftpStep(wParam, lParam);
      return true;
    default: {
      int nCodeToShow = 0;
      if (!m_session.HandleMessage(message, wParam, lParam, nCodeToShow)) return false;
      if (nCodeToShow != 0) m_view.ReportError(nCodeToShow, nullptr);
      return true;
    }
  }
}
