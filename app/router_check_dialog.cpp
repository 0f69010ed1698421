#include "app/router_check_dialog.h"

#include <cstdio>

#include "app/app_texts.h"
#include "device/zbn30e_profile.h"
#include "app/error_message_box.h"
#include "run/program_objects.h"
#include "app/resources/app_resources.h"
#include "console/console_socket.h"
#include "platform/message_loop.h"
#include "platform/wait_cursor.h"
#include "run/console_events.h"
#include "run/router_check.h"
#include "texts/router_check_texts.h"

namespace {

// しばらくお待ちください。
constexpr LocalizedText PLEASE_WAIT_TEXT{
    "\x82\xb5\x82\xce\x82\xe7\x82\xad\x82\xa8\x91\xd2\x82\xbf\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42",
    "Please wait a moment."};

constexpr WPARAM SOCKET_EVENT_ERROR = 2;

constexpr int ERR_NO_MEMORY = 32785;  // 0x8011 the console session could not be made

}  // namespace

const LocalizedText CRouterCheckDlg::HINT_TEXT = ROUTER_CHECK_HINT_TEXT;

CRouterCheckDlg::CRouterCheckDlg(CWnd* pParent) : CDialog(IDD_ROUTER_CHECK, pParent) {}

CRouterCheckDlg::~CRouterCheckDlg() = default;

void CRouterCheckDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_CHECK_STATUS, m_strStatus);
  DDX_Text(pDX, IDC_CHECK_HINT, m_strHint);
}

BOOL CRouterCheckDlg::OnInitDialog() {
  CDialog::OnInitDialog();

  std::string strCaption;
  GetWindowText(strCaption);
  char szRevision[64];
  std::snprintf(szRevision, sizeof szRevision, TITLE_REVISION_FORMAT, Zbn30eProfile().pszFirmwareRevision);
  SetWindowText(strCaption + szRevision);

  m_strStatus = app_resources::ROUTER_SEARCHING_TEXT.Shown();
  m_strHint = PLEASE_WAIT_TEXT.Shown();
  UpdateData(FALSE);

  if (g_pSetData != nullptr) g_pSetData->GetHistory(m_history);
  m_connect.address = m_history[settings::HISTORY_ENTRY_COUNT];
  m_connect.loginPassword.clear();
  m_connect.adminPassword.clear();
  if (g_pSetData != nullptr) g_pSetData->SetConnectParams(m_connect);

  m_nRunState = CHECK_BEGIN;
  PostMessage(WM_RUN_STEP, 0, 0);
  return TRUE;
}

LRESULT CRouterCheckDlg::OnRunStep(WPARAM, LPARAM) {
  CWaitCursor wait;

  switch (m_nRunState) {
    case CHECK_BEGIN:
      EnableOkButton(false);
      m_nRunState = CHECK_CONNECT;
      break;
    case CHECK_CONNECT: {
      int nCode = g_pRouterConsole != nullptr ? g_pRouterConsole->Connect(this) : ERR_NO_MEMORY;
      if (RouterAnswered(nCode)) {
        m_nRunState = CHECK_DISCONNECT;
      } else {
        m_strStatus = CErrorMessage::GetText(nCode);
        m_strHint = HINT_TEXT.Shown();
        UpdateData(FALSE);
        m_nRunState = CHECK_FAILED;
      }
      break;
    }
    case CHECK_DISCONNECT:
      if (g_pRouterConsole != nullptr) g_pRouterConsole->Disconnect();
      m_nRunState = CHECK_FOUND;
      break;
    case CHECK_FAILED:
      EnableOkButton(true);
      m_nRunState = CHECK_IDLE;
      break;
    case CHECK_FOUND:
      EnableOkButton(true);
      PostMessage(WM_CLOSE, 0, 0);
      m_nRunState = CHECK_IDLE;
      break;
    default:
      break;
  }

  MSG msg;
  while (::PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE)) {
    if (!::AfxPumpMessage()) {
      ::PostQuitMessage(0);
      break;
    }
  }
  if (m_nRunState != CHECK_IDLE) PostMessage(WM_RUN_STEP, 0, 0);
  return 0;
}

void CRouterCheckDlg::EnableOkButton(bool bEnable) {
  if (CDialogControl* ok = GetDlgItem(IDOK)) ok->EnableWindow(bEnable ? TRUE : FALSE);
}

void CRouterCheckDlg::ReportConsoleEvent(int nCode) {
  if (int nResult = TakeConsoleEvent(nCode)) CErrorMessageBox().Show(nResult);
}

LRESULT CRouterCheckDlg::OnConsoleNotify(WPARAM wParam, LPARAM lParam) {
  if (wParam == CONSOLE_EVENT_DATA) {
    if (g_pRouterConsole != nullptr) g_pRouterConsole->OnConsoleData();
  } else if (wParam == CONSOLE_EVENT_ERROR) {
    ReportConsoleEvent(static_cast<int>(lParam));
  }
  return 0;
}

LRESULT CRouterCheckDlg::OnConsoleSocketNotify(WPARAM wParam, LPARAM lParam) {
  if (wParam == SOCKET_EVENT_ERROR) ReportConsoleEvent(static_cast<int>(lParam));
  return 0;
}

void CRouterCheckDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == CONSOLE_REPLY_TIMER_ID && g_pRouterConsole != nullptr) g_pRouterConsole->OnReplyTimer();
  CDialog::OnTimer(nIDEvent);
}

LRESULT CRouterCheckDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_RUN_STEP:
      return OnRunStep(wParam, lParam);
    case WM_CONSOLE_EVENT:
      return OnConsoleNotify(wParam, lParam);
    case WM_CONSOLE_SOCKET_EVENT:
      return OnConsoleSocketNotify(wParam, lParam);
    default:
      return CDialog::WindowProc(message, wParam, lParam);
  }
}
