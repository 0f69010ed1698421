// The upgrade run of the main dialog: Execute, the run steps, the polling of
// the TFTP engine with its display, and the forwarding of socket
// notifications and timers to the console session and the TFTP engine.
#include <string>

#include "app/error_message.h"
#include "app/program_objects.h"
#include "app/resources/app_resources.h"
#include "app/upgrade_dialog.h"
#include "console/console_socket.h"
#include "platform/message_loop.h"
#include "platform/wait_cursor.h"
#include "tftp/tftp_step_pacer.h"

namespace {

constexpr int ERR_BAD_PASSWORD = 32802;  // 0x8022 a password the router cannot take
constexpr int ERR_NO_MEMORY = 32785;     // 0x8011 a program-wide object could not be made

constexpr WPARAM SOCKET_EVENT_ERROR = 2;

int ConnectConsole(CWnd* pOwner) {
  return g_pRouterConsole != nullptr ? g_pRouterConsole->Connect(pOwner) : ERR_NO_MEMORY;
}

void DisconnectConsole() {
  if (g_pRouterConsole != nullptr) g_pRouterConsole->Disconnect();
}

std::int16_t EngineState() { return g_pTftpClient != nullptr ? g_pTftpClient->GetState() : TFTP_IDLE; }

}  // namespace

void CUpgradeDlg::PumpPendingMessages() {
  MSG msg;
  while (::PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE)) {
    if (!::AfxPumpMessage()) {
      // The program is asked to end: leave the request to the modal loop.
      ::PostQuitMessage(0);
      break;
    }
  }
}

void CUpgradeDlg::OnExecute() {
  if (m_nRunState != RUN_IDLE) return;

  // A text the user typed that Shift_JIS cannot hold is refused, never
  // altered into something else.
  int nRefusedId = 0;
  if (int nRefused = FindUnrepresentableInput(nRefusedId)) {
    CErrorMessage().Show(nRefused);
    if (CDialogControl* field = GetDlgItem(nRefusedId)) GotoDlgCtrl(field);
    return;
  }

  const std::string& strLogin = m_strLoginPassword;
  const std::string& strAdmin = m_bSeparateAdmin == 1 ? m_strAdminPassword : m_strLoginPassword;
  if (strLogin.size() > MAX_PASSWORD_BYTES || strAdmin.size() > MAX_PASSWORD_BYTES) {
    CErrorMessage().Show(ERR_BAD_PASSWORD);
    return;
  }

  m_connect.address = m_strAddress;
  m_connect.loginPassword = strLogin;
  m_connect.adminPassword = strAdmin;
  if (g_pSetData != nullptr) g_pSetData->SetConnectParams(m_connect);

  m_nRunState = RUN_BEGIN;
  PostMessage(WM_RUN_STEP, 0, 0);
}

LRESULT CUpgradeDlg::OnRunStep(WPARAM, LPARAM) {
  CWaitCursor wait;
  int nCode = 0;

  switch (m_nRunState) {
    case RUN_BEGIN:
      EnableInputs(false);
      ShowTftpState(EngineState());
      ShowPercent(0);
      m_nRunState = RUN_PREPARE;
      break;

    case RUN_PREPARE:
      nCode = ConnectConsole(this);
      if (nCode != 0) {
        CErrorMessage().Show(nCode);
        m_nRunState = RUN_END;
      } else {
        m_nRunState = RUN_OPEN_TFTP;
      }
      break;

    case RUN_OPEN_TFTP:
      nCode = g_pRouterConsole->ReadTftpHost(m_nOldTftpMode, m_strOldTftpHost);
      if (nCode == 0) {
        g_pRouterConsole->GetLocalAddress(m_strLocalAddress);
        // The router then takes TFTP from this PC only.
        nCode = g_pRouterConsole->SetTftpHost(TFTP_HOST_ADDRESS, m_strLocalAddress);
      }
      if (nCode != 0) {
        CErrorMessage().Show(nCode);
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
      m_tftpRequest.configSuffix = m_bSeparateAdmin == 1 ? m_strAdminPassword : m_strLoginPassword;
      if (g_pTftpClient != nullptr) {
        g_pTftpClient->Start(m_tftpRequest, GetSafeHwnd());
        PostMessage(WM_TFTP_STEP, 0, 0);
      }
      m_nRunState = RUN_TRANSFER;
      break;

    case RUN_TRANSFER: {
      std::int16_t nState = EngineState();
      if (nState == TFTP_IDLE || nState == TFTP_CLOSE) {
        int nResult = g_pTftpClient != nullptr ? g_pTftpClient->GetResult() : ERR_NO_MEMORY;
        m_nRunState = nResult == 0 ? RUN_SUCCEEDED : RUN_RECONNECT;
      }
      break;
    }

    case RUN_SUCCEEDED:
      // The router keeps this PC as its TFTP host.
      RememberAddress();
      m_nRunState = RUN_END;
      break;

    case RUN_RECONNECT:
      // The transfer failure has been shown already; a failed login here is not.
      m_nRunState = ConnectConsole(this) != 0 ? RUN_END : RUN_CLOSE_TFTP;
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
      EnableInputs(true);
      if (CDialogControl* address = GetDlgItem(IDC_ADDRESS)) GotoDlgCtrl(address);
      m_nRunState = RUN_IDLE;
      break;

    default:
      break;
  }

  PumpPendingMessages();
  if (m_nRunState != RUN_IDLE) PostMessage(WM_RUN_STEP, 0, 0);
  return 0;
}

LRESULT CUpgradeDlg::OnTftpStep(WPARAM, LPARAM) {
  CWaitCursor wait;
  if (g_pTftpClient == nullptr) return 0;

  g_pTftpClient->Step();
  std::int16_t s = g_pTftpClient->GetState();
  switch (s) {
    case TFTP_PREPARE:
      if (m_nShownTftpState != TFTP_PREPARE) {
        ShowTftpState(TFTP_PREPARE);
        ShowPercent(0);
      }
      break;
    case TFTP_WAIT_REPLY:
    case TFTP_WRITING_FLASH:
      if (s != m_nShownTftpState) ShowTftpState(s);
      break;
    case TFTP_SENDING:
    case TFTP_RECEIVING: {
      if (s != m_nShownTftpState) ShowTftpState(s);
      int nPercent = g_pTftpClient->GetPercent();
      if (nPercent != m_nShownPercent) ShowPercent(static_cast<std::int16_t>(nPercent));
      break;
    }
    case TFTP_FAILED:
      if (s != m_nShownTftpState) {
        ShowTftpState(TFTP_FAILED);
        int nResult = g_pTftpClient->GetResult();
        if (nResult == ERR_TFTP_PEER_ERROR) {
          CErrorMessage().Show(nResult, g_pTftpClient->GetPeerErrorText().c_str());
        } else {
          CErrorMessage().Show(nResult);
        }
      }
      break;
    case TFTP_FINISH:
      if (s != m_nShownTftpState && g_pTftpClient->GetResult() == 0) {
        ShowTftpState(TFTP_FINISH);
        ShowPercent(100);
      }
      break;
    case TFTP_CLOSE:
      m_bTransferEnded = 1;
      break;
    default:  // TFTP_IDLE, TFTP_OPEN
      break;
  }

  PumpPendingMessages();
  // While the engine can only wait for an answer, sleep in the loop until a
  // message comes instead of turning the wait into a busy loop.
  WaitForTftpActivity(*g_pTftpClient);
  if (g_pTftpClient->GetState() != TFTP_IDLE) PostMessage(WM_TFTP_STEP, 0, 0);
  return 0;
}

void CUpgradeDlg::ReportConsoleEvent(int nCode) {
  if (g_pRouterConsole == nullptr) return;
  int nResult = g_pRouterConsole->OnConsoleEvent(nCode);
  if (nResult == 0) return;  // no session, or a waiting exchange took it
  if (nResult & 0x8000) g_pRouterConsole->Disconnect();
  CErrorMessage().Show(nResult);
}

LRESULT CUpgradeDlg::OnConsoleNotify(WPARAM wParam, LPARAM lParam) {
  if (wParam == CONSOLE_EVENT_DATA) {
    if (g_pRouterConsole != nullptr) g_pRouterConsole->OnConsoleData();
  } else if (wParam == CONSOLE_EVENT_ERROR) {
    ReportConsoleEvent(static_cast<int>(lParam));
  }
  return 0;
}

LRESULT CUpgradeDlg::OnConsoleSocketNotify(WPARAM wParam, LPARAM lParam) {
  if (wParam == SOCKET_EVENT_ERROR) ReportConsoleEvent(static_cast<int>(lParam));
  return 0;
}

LRESULT CUpgradeDlg::OnTftpSocketNotify(WPARAM wParam, LPARAM lParam) {
  if (wParam == SOCKET_EVENT_ERROR && g_pTftpClient != nullptr) g_pTftpClient->Fail(static_cast<int>(lParam));
  return 0;
}

void CUpgradeDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == TFTP_TIMER_ID && g_pTftpClient != nullptr) g_pTftpClient->OnTimerExpired();
  if (nIDEvent == CONSOLE_REPLY_TIMER_ID && g_pRouterConsole != nullptr) g_pRouterConsole->OnReplyTimer();
  CDialog::OnTimer(nIDEvent);
}
