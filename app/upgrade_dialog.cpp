// The main dialog: its settings record and the router check at start-up,
// the controls and their enabling rules, the address history and the status
// and percentage display. The run is the run sequencer's (run/).
#include "app/upgrade_dialog.h"

#include <cstdio>

#include "app/about_dialog.h"
#include "app/error_message_box.h"
#include "app/app_texts.h"
#include "device/zbn30e_profile.h"
#include "app/progress_log.h"
#include "app/resources/app_resources.h"
#include "app/router_check_dialog.h"
#include "platform/message_loop.h"
#include "platform/secret_text.h"

namespace {

// ﾛｸﾞｲﾝﾊﾟｽﾜｰﾄﾞ
constexpr LocalizedText LOGIN_PASSWORD_LABEL{"\xdb\xb8\xde\xb2\xdd\xca\xdf\xbd\xdc\xb0\xc4\xde", "Login password"};
// ﾊﾟｽﾜｰﾄﾞ
constexpr LocalizedText PASSWORD_LABEL{"\xca\xdf\xbd\xdc\xb0\xc4\xde", "Password"};

// A text bound to an input field, exchanged only while the field holds a
// text the program can store. A text Shift_JIS cannot hold leaves the member
// as it was and stays in the field as typed (it is never replaced behind the
// user's back); Execute refuses it. Reading the other fields meanwhile moves
// no focus.
void DDX_InputText(CDataExchange* pDX, int nControlId, std::string& value) {
  CDialogControl* control = pDX->m_pDlgWnd->GetDlgItem(nControlId);
  if (control != nullptr && !control->IsTextRepresentable()) return;
  DDX_Text(pDX, nControlId, value);
}

}  // namespace

CUpgradeDlg::CUpgradeDlg(CWnd* pParent) : CDialog(IDD_UPGRADE_DIALOG, pParent) {
  m_hIcon = ::LoadIcon(IDR_MAINFRAME);

  // The settings record has read the file: the check looks for the router
  // used last time.
  {
    settings::HistoryBlock history;
    m_settings.GetHistory(history);
    CRouterCheckDlg check(history[settings::HISTORY_ENTRY_COUNT]);
    check.DoModal();
  }

  m_nShownTftpState = 0;
  m_bTransferEnded = 0;
}

// The run and its session go first, then the settings record, which writes
// the settings file when the history changed.
CUpgradeDlg::~CUpgradeDlg() {
  platform::WipeSecret(m_strLoginPassword);
  platform::WipeSecret(m_strAdminPassword);
}

void CUpgradeDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_ADDRESS, m_comboAddress);
  DDX_InputText(pDX, IDC_ADDRESS, m_strAddress);
  DDX_InputText(pDX, IDC_LOGIN_PASSWORD, m_strLoginPassword);
  DDX_InputText(pDX, IDC_ADMIN_PASSWORD, m_strAdminPassword);
  DDX_Text(pDX, IDC_STATUS, m_strStatus);
  DDX_Text(pDX, IDC_PERCENT, m_strPercent);
  DDX_Control(pDX, IDC_PROGRESS, m_progress);
  DDX_Check(pDX, IDC_SEPARATE_ADMIN, m_bSeparateAdmin);
  DDX_Text(pDX, IDC_PASSWORD_LABEL, m_strPasswordLabel);
}

BOOL CUpgradeDlg::OnInitDialog() {
  CDialog::OnInitDialog();

  // The About item. The window manager owns the title bar here, so the
  // dialog layer offers the system menu's items in the dialog's context
  // menu and on Alt+<mnemonic> (Alt+A).
  if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
    std::string strAboutMenu;
    ::LoadString(IDS_ABOUTBOX, strAboutMenu);
    if (!strAboutMenu.empty()) {
      pSysMenu->AppendMenu(MF_SEPARATOR);
      pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
    }
  }

  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  std::string strTitle;
  GetWindowText(strTitle);
  char szRevision[64];
  std::snprintf(szRevision, sizeof szRevision, TITLE_REVISION_FORMAT, Zbn30eProfile().pszFirmwareRevision);
  SetWindowText(strTitle + szRevision);

  InitControls();
  return TRUE;
}

void CUpgradeDlg::InitControls() {
  LoadAddressList();
  if (m_comboAddress.GetCount() == 0) {
    m_comboAddress.AddString("");
    m_bPlaceholderItem = 1;
  } else {
    m_bPlaceholderItem = 0;
  }

  SetSeparateAdmin(false);
  ShowTftpState(m_session.Tftp().GetState());
  ShowPercent(0);
  EnableExecute(!m_strAddress.empty());
  SetDefID(IDC_EXECUTE);
}

void CUpgradeDlg::LoadAddressList() {
  m_settings.GetHistory(m_history);
  m_strAddress = m_history[settings::HISTORY_ENTRY_COUNT];
  UpdateData(FALSE);

  m_comboAddress.ResetContent();
  for (std::size_t i = 0; i < settings::HISTORY_ENTRY_COUNT; ++i) {
    if (m_history[i].empty()) break;
    m_comboAddress.AddString(m_history[i]);
  }
  UpdateData(FALSE);
}

void CUpgradeDlg::RememberAddress() {
  if (m_bPlaceholderItem) {
    m_comboAddress.DeleteString(0);
    m_bPlaceholderItem = 0;
  }

  int n = m_comboAddress.GetCount();
  if (n < 0) n = 0;
  if (n > static_cast<int>(settings::HISTORY_ENTRY_COUNT)) n = static_cast<int>(settings::HISTORY_ENTRY_COUNT);
  bool bKnown = false;
  for (int i = 0; i < n; ++i) {
    if (m_history[static_cast<std::size_t>(i)] == m_strAddress) {
      bKnown = true;
      break;
    }
  }
  if (!bKnown) {
    if (n == static_cast<int>(settings::HISTORY_ENTRY_COUNT)) {
      for (std::size_t i = 1; i < settings::HISTORY_ENTRY_COUNT; ++i) m_history[i - 1] = m_history[i];
      m_comboAddress.DeleteString(0);
      n = static_cast<int>(settings::HISTORY_ENTRY_COUNT) - 1;
    }
    m_history[static_cast<std::size_t>(n)] = m_strAddress;
    m_comboAddress.AddString(m_strAddress);
    UpdateData(FALSE);
  }

  m_history[settings::HISTORY_ENTRY_COUNT] = m_strAddress;
  m_settings.SetHistory(m_history);
}

void CUpgradeDlg::OnInputChanged(int nControlId) {
  // A field whose text Shift_JIS cannot hold keeps its member unchanged;
  // Execute refuses it with that field's code.
  UpdateData(TRUE);
  ApplyInputChange(nControlId);
}

void CUpgradeDlg::ApplyInputChange(int nControlId) {
  if (nControlId == IDC_ADDRESS) {
    CDialogControl* address = GetDlgItem(IDC_ADDRESS);
    bool bRefusedText = address != nullptr && !address->IsTextRepresentable();
    EnableExecute(!m_strAddress.empty() || bRefusedText);
  }
  if (nControlId == IDC_SEPARATE_ADMIN) SetSeparateAdmin(m_bSeparateAdmin == 1);
  if (m_bTransferEnded) {
    ShowTftpState(m_session.Tftp().GetState());
    ShowPercent(0);
    m_bTransferEnded = 0;
  }
}

void CUpgradeDlg::OnAddressSelected() {
  // The text field still shows the old text here: the item is taken from
  // the list.
  int nIndex = m_comboAddress.GetCurSel();
  if (nIndex != CB_ERR) m_comboAddress.GetLBText(nIndex, m_strAddress);
  ApplyInputChange(IDC_ADDRESS);
}

void CUpgradeDlg::SetSeparateAdmin(bool bOn) {
  int nShow = bOn ? SW_SHOW : SW_HIDE;
  if (CDialogControl* label = GetDlgItem(IDC_ADMIN_LABEL)) label->ShowWindow(nShow);
  if (CDialogControl* field = GetDlgItem(IDC_ADMIN_PASSWORD)) field->ShowWindow(nShow);
  m_strPasswordLabel = (bOn ? LOGIN_PASSWORD_LABEL : PASSWORD_LABEL).Shown();
  UpdateData(FALSE);
}

void CUpgradeDlg::EnableExecute(bool bOn) {
  if (CDialogControl* execute = GetDlgItem(IDC_EXECUTE)) execute->EnableWindow(bOn ? TRUE : FALSE);
}

void CUpgradeDlg::EnableInputs(bool bOn) {
  for (int id : {IDC_ADDRESS, IDC_LOGIN_PASSWORD, IDC_ADMIN_PASSWORD, IDC_SEPARATE_ADMIN, IDC_EXECUTE, IDCANCEL})
    if (CDialogControl* control = GetDlgItem(id)) control->EnableWindow(bOn ? TRUE : FALSE);
}

void CUpgradeDlg::ShowTftpState(std::int16_t nState) {
  m_strStatus = TftpStatusText(nState);
  m_nShownTftpState = nState;
  UpdateData(FALSE);
  ReportProgress(m_strStatus, m_nShownPercent);
}

void CUpgradeDlg::ShowPercent(std::int16_t nPercent) {
  m_nShownPercent = nPercent;
  char szPercent[16];
  std::snprintf(szPercent, sizeof szPercent, "%d", static_cast<int>(nPercent));
  m_strPercent = szPercent;
  UpdateData(FALSE);
  m_progress.SetPos(nPercent);
  ReportProgress(m_strStatus, m_nShownPercent);
}

void CUpgradeDlg::OnCancel() {
  if (m_run.IsActive()) return;  // never in the middle of a run
  CDialog::OnCancel();
}

BOOL CUpgradeDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  int nId = LOWORD(wParam);
  UINT nCode = HIWORD(wParam);
  switch (nId) {
    case IDC_EXECUTE:
      if (nCode == BN_CLICKED) {
        OnExecute();
        return TRUE;
      }
      break;
    case IDC_ADDRESS:
      if (nCode == CBN_SELCHANGE) {
        OnAddressSelected();
        return TRUE;
      }
      if (nCode == CBN_EDITCHANGE) {
        OnInputChanged(IDC_ADDRESS);
        return TRUE;
      }
      break;
    case IDC_LOGIN_PASSWORD:
    case IDC_ADMIN_PASSWORD:
      if (nCode == EN_CHANGE) {
        OnInputChanged(nId);
        return TRUE;
      }
      break;
    case IDC_SEPARATE_ADMIN:
      if (nCode == BN_CLICKED) {
        OnInputChanged(IDC_SEPARATE_ADMIN);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CUpgradeDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
  } else {
    CDialog::OnSysCommand(nID, lParam);
  }
}

LRESULT CUpgradeDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (m_run.HandleMessage(message, wParam, lParam, result)) return result;
  return CDialog::WindowProc(message, wParam, lParam);
}

void CUpgradeDlg::OnTimer(UINT_PTR nIDEvent) {
  m_run.OnTimer(nIDEvent);
  CDialog::OnTimer(nIDEvent);
}

void CUpgradeDlg::OnExecute() {
  if (m_run.IsActive()) return;

  // A text the user typed that Shift_JIS cannot hold is refused, never
  // altered into something else.
  int nRefusedId = 0;
  if (int nRefused = FindUnrepresentableInput(nRefusedId)) {
    CErrorMessageBox().Show(nRefused);
    if (CDialogControl* field = GetDlgItem(nRefusedId)) GotoDlgCtrl(field);
    return;
  }
  ConnectParams params{m_strAddress, m_strLoginPassword, m_strAdminPassword};
  if (int nCode = m_run.Begin(params, m_bSeparateAdmin == 1)) CErrorMessageBox().Show(nCode);
}

void CUpgradeDlg::ReportError(int nCode, const char* pszExtra) {
  if (pszExtra != nullptr) {
    CErrorMessageBox().Show(nCode, pszExtra);
  } else {
    CErrorMessageBox().Show(nCode);
  }
}

void CUpgradeDlg::RunSucceeded() { RememberAddress(); }

void CUpgradeDlg::TransferClosed() { m_bTransferEnded = 1; }

void CUpgradeDlg::RunEnded() {
  if (CDialogControl* address = GetDlgItem(IDC_ADDRESS)) GotoDlgCtrl(address);
}

int CUpgradeDlg::FindUnrepresentableInput(int& nControlId) const {
  auto refused = [this](int id) {
    CDialogControl* control = GetDlgItem(id);
    return control != nullptr && !control->IsTextRepresentable();
  };
  nControlId = 0;
  if (refused(IDC_ADDRESS)) nControlId = IDC_ADDRESS;
  else if (refused(IDC_LOGIN_PASSWORD)) nControlId = IDC_LOGIN_PASSWORD;
  else if (m_bSeparateAdmin == 1 && refused(IDC_ADMIN_PASSWORD)) nControlId = IDC_ADMIN_PASSWORD;
  if (nControlId == 0) return 0;
  return nControlId == IDC_ADDRESS ? ERR_BAD_ADDRESS : ERR_BAD_PASSWORD;
}
