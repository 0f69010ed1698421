#include "run/upgrade_run.h"

#include "console/console_socket.h"
#include "console/router_console.h"
#include "platform/message_loop.h"
#include "platform/wait_cursor.h"
#include "platform/window.h"
#include "run/console_events.h"
#include "run/program_objects.h"
#include "tftp/tftp_step_pacer.h"

namespace {

constexpr int ERR_NO_MEMORY = 32785;  // 0x8011 a program-wide object could not be made

constexpr WPARAM SOCKET_EVENT_ERROR = 2;

int ConnectConsole(CWnd* pOwner) {
  return g_pRouterConsole != nullptr ? g_pRouterConsole->Connect(pOwner) : ERR_NO_MEMORY;
}

void DisconnectConsole() {
  if (g_pRouterConsole != nullptr) g_pRouterConsole->Disconnect();
}

std::int16_t EngineState() { return g_pTftpClient != nullptr ? g_pTftpClient->GetState() : TFTP_IDLE; }

}  // namespace

CUpgradeRun::CUpgradeRun(CWnd& owner, IRunView& view) : m_owner(owner), m_view(view) {
  m_tftpRequest.direction = TFTP_WRITE;
  m_tftpRequest.fileKind = TFTP_FILE_EXEC;
}

void CUpgradeRun::PumpPendingMessages() {
  MSG msg;
  while (::PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE)) {
    if (!::AfxPumpMessage()) {
      // The program is asked to end: leave the request to the modal loop.
      ::PostQuitMessage(0);
      break;
    }
  }
}

int CUpgradeRun::Begin(const std::string& strAddress, const std::string& strLoginPassword,
                       const std::string& strAdminPassword, bool bSeparateAdmin) {
  if (m_nRunState != RUN_IDLE) return 0;

  const std::string& strLogin = strLoginPassword;
  const std::string& strAdmin = bSeparateAdmin ? strAdminPassword : strLoginPassword;
  if (strLogin.size() > MAX_PASSWORD_BYTES || strAdmin.size() > MAX_PASSWORD_BYTES) return ERR_BAD_PASSWORD;

  m_strAddress = strAddress;
  m_strLoginPassword = strLoginPassword;
  m_strAdminPassword = strAdminPassword;
  m_bSeparateAdmin = bSeparateAdmin;
  m_connect.address = strAddress;
  m_connect.loginPassword = strLogin;
  m_connect.adminPassword = strAdmin;
  if (g_pSetData != nullptr) g_pSetData->SetConnectParams(m_connect);

  m_nEndCode = 0;
  m_bStopped = false;
  m_bStopRouted = false;
  m_bFlashWaitOnly = false;
  m_bOldTftpHostRead = false;
  m_nRunState = RUN_BEGIN;
  m_owner.PostMessage(WM_RUN_STEP, 0, 0);
  return 0;
}

void CUpgradeRun::EndWith(int nCode, const char* pszExtra) {
  if (m_nEndCode == 0) m_nEndCode = nCode;
  m_view.ReportError(nCode, pszExtra);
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
  int nCode = 0;

  RouteStop();
  switch (m_nRunState) {
    case RUN_BEGIN:
      m_view.EnableInputs(false);
      m_nShownTftpState = EngineState();
      m_view.ShowTftpState(m_nShownTftpState);
      m_nShownPercent = 0;
      m_view.ShowPercent(0);
      m_nRunState = RUN_PREPARE;
      break;

    case RUN_PREPARE:
      nCode = ConnectConsole(&m_owner);
      if (m_bStopped) {
        // Cut short by the user: the session is closed, the router untouched.
        if (nCode == 0) {
          m_nRunState = RUN_DISCONNECT;
        } else {
          m_nRunState = RUN_END;
        }
        m_bStopRouted = true;
      } else if (nCode != 0) {
        EndWith(nCode, nullptr);
        m_nRunState = RUN_END;
      } else {
        m_nRunState = RUN_OPEN_TFTP;
      }
      break;

    case RUN_OPEN_TFTP:
      nCode = g_pRouterConsole->ReadTftpHost(m_nOldTftpMode, m_strOldTftpHost);
      if (nCode == 0) m_bOldTftpHostRead = true;
      if (nCode == 0 && m_bStopped) {
        m_bStopRouted = true;
        m_nRunState = RUN_DISCONNECT;
        break;
      }
      if (nCode == 0) {
        g_pRouterConsole->GetLocalAddress(m_strLocalAddress);
        // The router then takes TFTP from this PC only.
        nCode = g_pRouterConsole->SetTftpHost(TFTP_HOST_ADDRESS, m_strLocalAddress);
        if (m_bStopped) {
          // The command has gone out: take it back on the same session.
          m_bStopRouted = true;
          m_nRunState = RUN_CLOSE_TFTP;
          break;
        }
      }
      if (nCode != 0) {
        EndWith(nCode, nullptr);
        m_nRunState = RUN_DISCONNECT;
      } else {
        m_nRunState = RUN_CLOSE_CONSOLE;
      }
      break;

    case RUN_CLOSE_CONSOLE:
      DisconnectConsole();
      m_nRunState = RUN_START_TRANSFER;
      break;

    case RUN_START_TRANSFER:
      m_tftpRequest.serverAddress = m_strAddress;
      m_tftpRequest.configSuffix = m_bSeparateAdmin ? m_strAdminPassword : m_strLoginPassword;
      if (g_pTftpClient != nullptr) {
        g_pTftpClient->Start(m_tftpRequest, m_owner.GetSafeHwnd());
        m_owner.PostMessage(WM_TFTP_STEP, 0, 0);
      }
      m_nRunState = RUN_TRANSFER;
      break;

    case RUN_TRANSFER: {
      std::int16_t nState = EngineState();
      if (nState == TFTP_IDLE || nState == TFTP_CLOSE) {
        int nResult = g_pTftpClient != nullptr ? g_pTftpClient->GetResult() : ERR_NO_MEMORY;
        if (nResult == 0) {
          m_nRunState = RUN_SUCCEEDED;
        } else if (m_bFlashWaitOnly) {
          // The router is writing its flash ROM: leave it alone.
          m_nRunState = RUN_END;
        } else {
          m_nRunState = RUN_RECONNECT;
        }
      }
      break;
    }

    case RUN_SUCCEEDED:
      // The router keeps this PC as its TFTP host.
      m_view.RunSucceeded();
      m_nRunState = RUN_END;
      break;

    case RUN_RECONNECT:
      // The transfer failure has been shown already; a failed login here is not.
      m_nRunState = ConnectConsole(&m_owner) != 0 ? RUN_END : RUN_CLOSE_TFTP;
      break;

    case RUN_CLOSE_TFTP:
      g_pRouterConsole->SetTftpHost(TFTP_HOST_NONE, m_strLocalAddress);
      m_nRunState = RUN_DISCONNECT;
      break;

    case RUN_DISCONNECT:
      DisconnectConsole();
      m_nRunState = RUN_END;
      break;

    case RUN_END:
      m_view.EnableInputs(true);
      m_view.RunEnded();
      m_nRunState = RUN_IDLE;
      break;

    default:
      break;
  }

  PumpPendingMessages();
  if (m_nRunState != RUN_IDLE) m_owner.PostMessage(WM_RUN_STEP, 0, 0);
  return 0;
}

LRESULT CUpgradeRun::OnTftpStep(WPARAM, LPARAM) {
  CWaitCursor wait;
  if (g_pTftpClient == nullptr) return 0;

  g_pTftpClient->Step();
  std::int16_t s = g_pTftpClient->GetState();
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
      if (s != m_nShownTftpState) show(s);
      break;
    case TFTP_SENDING:
    case TFTP_RECEIVING: {
      if (s != m_nShownTftpState) show(s);
      int nPercent = g_pTftpClient->GetPercent();
      if (nPercent != m_nShownPercent) showPercent(static_cast<std::int16_t>(nPercent));
      break;
    }
    case TFTP_FAILED:
      if (s != m_nShownTftpState) {
        show(TFTP_FAILED);
        int nResult = g_pTftpClient->GetResult();
        if (nResult == ERR_RUN_INTERRUPTED) {
          // The user stopped it: the front end has said so already.
        } else if (nResult == ERR_TFTP_PEER_ERROR) {
          EndWith(nResult, g_pTftpClient->GetPeerErrorText().c_str());
        } else {
          EndWith(nResult, nullptr);
        }
      }
      break;
    case TFTP_FINISH:
      if (s != m_nShownTftpState && g_pTftpClient->GetResult() == 0) {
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
  WaitForTftpActivity(*g_pTftpClient);
  if (g_pTftpClient->GetState() != TFTP_IDLE) m_owner.PostMessage(WM_TFTP_STEP, 0, 0);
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
      std::int16_t nState = EngineState();
      if (nState >= TFTP_OPEN && nState <= TFTP_WRITING_FLASH) {
        m_bStopped = true;
        m_bStopRouted = true;
        m_bFlashWaitOnly = nState == TFTP_WRITING_FLASH;
        g_pTftpClient->Fail(ERR_RUN_INTERRUPTED);
        return m_bFlashWaitOnly ? RunStop::FlashWriting : RunStop::Stopping;
      }
      // The engine is ending the transfer by itself.
      if (g_pTftpClient != nullptr && g_pTftpClient->GetResult() == 0) return RunStop::NotRunning;
      m_bStopped = true;
      return RunStop::CleaningUp;
    }
    default:  // from Execute to the start of the transfer
      m_bStopped = true;
      // An exchange of the preparation still waiting for the router ends now.
      if (m_nRunState == RUN_PREPARE && g_pRouterConsole != nullptr)
        g_pRouterConsole->AbortExchange(ERR_RUN_INTERRUPTED);
      return RunStop::Stopping;
  }
}

void CUpgradeRun::ReportConsoleEvent(int nCode) {
  if (int nResult = TakeConsoleEvent(nCode)) m_view.ReportError(nResult, nullptr);
}

LRESULT CUpgradeRun::OnConsoleNotify(WPARAM wParam, LPARAM lParam) {
  if (wParam == CONSOLE_EVENT_DATA) {
    if (g_pRouterConsole != nullptr) g_pRouterConsole->OnConsoleData();
  } else if (wParam == CONSOLE_EVENT_ERROR) {
    ReportConsoleEvent(static_cast<int>(lParam));
  }
  return 0;
}

LRESULT CUpgradeRun::OnConsoleSocketNotify(WPARAM wParam, LPARAM lParam) {
  if (wParam == SOCKET_EVENT_ERROR) ReportConsoleEvent(static_cast<int>(lParam));
  return 0;
}

LRESULT CUpgradeRun::OnTftpSocketNotify(WPARAM wParam, LPARAM lParam) {
  if (wParam == SOCKET_EVENT_ERROR && g_pTftpClient != nullptr) g_pTftpClient->Fail(static_cast<int>(lParam));
  return 0;
}

void CUpgradeRun::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == TFTP_TIMER_ID && g_pTftpClient != nullptr) g_pTftpClient->OnTimerExpired();
  if (nIDEvent == CONSOLE_REPLY_TIMER_ID && g_pRouterConsole != nullptr) g_pRouterConsole->OnReplyTimer();
}

bool CUpgradeRun::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case WM_RUN_STEP:
      result = OnRunStep(wParam, lParam);
      return true;
    case WM_CONSOLE_EVENT:
      result = OnConsoleNotify(wParam, lParam);
      return true;
    case WM_CONSOLE_SOCKET_EVENT:
      result = OnConsoleSocketNotify(wParam, lParam);
      return true;
    case WM_TFTP_STEP:
      result = OnTftpStep(wParam, lParam);
      return true;
    case WM_TFTP_SOCKET_EVENT:
      result = OnTftpSocketNotify(wParam, lParam);
      return true;
    default:
      return false;
  }
}
