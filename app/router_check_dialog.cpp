/*
 * Runs the start-up router check behind a small dialog. Opening it shows the waiting texts and
 * starts m_check, which receives the window's messages and timers first and reports back through
 * the IRouterCheckView methods; these update the text members, and UpdateData copies them to the
 * controls.
 */
#include "app/router_check_dialog.h"

#include <cstdio>

#include "app/app_texts.h"
#include "app/error_message_box.h"
#include "app/resources/app_resources.h"
#include "device/zbn30e_profile.h"
#include "texts/router_check_texts.h"

namespace {

// しばらくお待ちください。
constexpr LocalizedText PLEASE_WAIT_TEXT{
    "\x82\xb5\x82\xce\x82\xe7\x82\xad\x82\xa8\x91\xd2\x82\xbf\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42",
    "Please wait a moment."};

}  // namespace

const LocalizedText CRouterCheckDlg::HINT_TEXT = ROUTER_CHECK_HINT_TEXT;

// m_check is given references to this dialog and to m_session, so m_session has to stay declared
// before it: it is then constructed earlier and destroyed later.
CRouterCheckDlg::CRouterCheckDlg(std::string strAddress, CWnd* pParent)
    : CDialog(IDD_ROUTER_CHECK, pParent), m_strAddress(std::move(strAddress)) {}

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
  // A longer revision text is cut to 63 characters by snprintf, never written past the buffer.
  char szRevision[64];
  std::snprintf(szRevision, sizeof szRevision, TITLE_REVISION_FORMAT, Zbn30eProfile().pszFirmwareRevision);
  SetWindowText(strCaption + szRevision);

  m_strStatus = app_resources::ROUTER_SEARCHING_TEXT.Shown();
  m_strHint = PLEASE_WAIT_TEXT.Shown();
  UpdateData(FALSE);

  // Started last, so that anything the check reports at once is not overwritten by the waiting
  // texts.
  m_check.Begin(m_strAddress);
  return TRUE;
}

void CRouterCheckDlg::CheckStarted() { EnableOkButton(false); }

void CRouterCheckDlg::NoRouterAnswered(int nCode) {
  m_strStatus = CErrorMessage::GetText(nCode);
  m_strHint = HINT_TEXT.Shown();
  UpdateData(FALSE);
}

void CRouterCheckDlg::CheckEnded(bool bFound) {
  EnableOkButton(true);
  // Posted rather than closed directly, so the check's call returns before the dialog handles the
  // close.
  if (bFound) PostMessage(WM_CLOSE, 0, 0);
}

void CRouterCheckDlg::ReportConsoleError(int nCode) { CErrorMessageBox().Show(nCode); }

void CRouterCheckDlg::EnableOkButton(bool bEnable) {
  if (CDialogControl* ok = GetDlgItem(IDOK)) ok->EnableWindow(bEnable ? TRUE : FALSE);
}

void CRouterCheckDlg::OnTimer(UINT_PTR nIDEvent) {
  m_check.OnTimer(nIDEvent);
  CDialog::OnTimer(nIDEvent);
}

LRESULT CRouterCheckDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // A message the check has handled does not reach the dialog's own processing.
  if (m_check.HandleMessage(message, wParam, lParam, result)) return result;
  return CDialog::WindowProc(message, wParam, lParam);
}
