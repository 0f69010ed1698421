/*
 * Runs modal dialogs on a message loop of their own. DoModal builds the controls from a template,
 * makes an optional view, sends WM_INITDIALOG and pumps messages until EndDialog or a quit request
 * sets m_bEnded, then tears things down in reverse order. Input messages pass through
 * PreTranslateMessage, which tries the dialog keys first and hands the rest to a control or to the
 * dialog itself. Button actions come back as WM_COMMAND through WindowProc to OnCommand.
 * UpdateData moves values between variables and controls through the DDX functions. Controls exist
 * only while DoModal runs, so GetDlgItem returns null at other times.
 */
#include "platform/dialog.h"

#include <algorithm>
#include <cctype>

#include "platform/dialog_input.h"
#include "platform/dialog_view.h"
#include "platform/message_loop.h"

using platform::ControlKind;

namespace {

// Innermost running dialog. The outer ones hang off it through m_pOuterModal, which makes a stack
// that DoModal pushes and pops.
CDialog* s_pActiveModal = nullptr;

// The letter after the first single "&" of a Shift_JIS text (upper case),
// or 0.
char MnemonicOf(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Lead byte ranges of Shift_JIS. The pair has to be stepped over whole, because a second byte
    // can itself lie in these ranges and would then swallow a real "&" behind it.
    if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
      ++i;  // double-byte character: its second byte is never "&"
      continue;
    }
    // A "&" as the last byte has no letter after it and counts as none. "A && B(&c)" skips the
    // doubled "&" and yields 'C'.
    if (c != '&' || i + 1 >= text.size()) continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
  }
  return 0;
}

bool IsKeyDown(UINT message) { return message == WM_KEYDOWN || message == WM_SYSKEYDOWN; }
bool IsKey(UINT message) {
  return message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_KEYUP || message == WM_SYSKEYUP ||
         message == WM_CHAR;
}

}  // namespace

// --- data exchange ---------------------------------------------------------------

void CDataExchange::Fail(int controlId) {
  // Only the first failure is kept, so the focus later goes to the first bad field. Since 0 means
  // "no failure", a control id of 0 is stored as -1.
  if (m_nFailedId == 0) m_nFailedId = controlId == 0 ? -1 : controlId;
}

// A failed save leaves value as it was and only records the id; the exchange goes on with the next
// field. A missing control is skipped in both directions.
void DDX_Text(CDataExchange* pDX, int controlId, std::string& value) {
  CDialogControl* control = pDX->m_pDlgWnd->GetDlgItem(controlId);
  if (control == nullptr) return;
  if (pDX->m_bSaveAndValidate) {
    if (!control->IsTextRepresentable()) {
      pDX->Fail(controlId);
      return;
    }
    value = control->GetText();
  } else {
    control->SetWindowText(value);
  }
}

void DDX_Check(CDataExchange* pDX, int controlId, int& value) {
  CDialogControl* control = pDX->m_pDlgWnd->GetDlgItem(controlId);
  if (control == nullptr) return;
  if (pDX->m_bSaveAndValidate) {
    value = control->GetCheck();
  } else {
    control->SetCheck(value);
  }
}

// Binds in both directions of the exchange, so it runs again on each UpdateData; the search keeps
// an item from being listed twice. The dialog stores a raw pointer, so item must stay alive until
// the dialog detaches it.
void DDX_Control(CDataExchange* pDX, int controlId, CDialogItem& item) {
  CDialog* dialog = pDX->m_pDlgWnd;
  CDialogControl* control = dialog->GetDlgItem(controlId);
  if (control == nullptr) return;
  item.Attach(control);
  if (std::find(dialog->m_boundItems.begin(), dialog->m_boundItems.end(), &item) == dialog->m_boundItems.end())
    dialog->m_boundItems.push_back(&item);
}

// --- system menu -------------------------------------------------------------------

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const std::string& text) {
  m_items.push_back(Item{flags, id, (flags & MF_SEPARATOR) ? std::string() : text});
  return TRUE;
}

// --- the dialog ----------------------------------------------------------------------

CDialog::CDialog(UINT templateId, CWnd* parent) : m_pParent(parent) {
  // With an unknown id the object is still built, but m_bHasTemplate is not set here and DoModal
  // answers -1.
  if (const platform::DialogTemplate* tmpl = platform::FindDialogTemplate(templateId)) {
    m_template = *tmpl;
    m_bHasTemplate = true;
  }
  m_strCaption = m_template.caption;
}

CDialog::CDialog(const platform::DialogTemplate& tmpl, CWnd* parent)
    : m_template(tmpl), m_bHasTemplate(true), m_pParent(parent) {
  m_strCaption = m_template.caption;
}

CDialog::~CDialog() {
  for (CDialogItem* item : m_boundItems) item->Detach();
  m_boundItems.clear();
}

CDialog* CDialog::ActiveModal() { return s_pActiveModal; }

// Returns the value given to EndDialog, IDCANCEL when a quit request ended the loop, or -1 when
// there is no template or this dialog is already running.
INT_PTR CDialog::DoModal() {
  if (!m_bHasTemplate || m_bRunning) return -1;

  CDialog* owner = dynamic_cast<CDialog*>(m_pParent);
  if (owner == nullptr) owner = s_pActiveModal;
  // Remembered so that an owner that was already disabled stays disabled after this dialog ends.
  bool ownerWasEnabled = owner != nullptr && owner->IsWindowEnabled();
  if (ownerWasEnabled) owner->EnableWindow(FALSE);

  CreateHandle(0);
  // The state of an earlier run is reset before WM_INITDIALOG, because OnInitDialog may already
  // call EndDialog. In that case the view is not shown and the loop below does not run.
  m_bEnded = false;
  m_nResult = IDCANCEL;
  m_bRunning = true;
  m_bEnabled = true;
  // A caption set before DoModal is lost here; one set in OnInitDialog lasts for the run.
  m_strCaption = m_template.caption;
  m_bHasSystemMenu = (m_template.style & platform::WS_SYSMENU) != 0;
  m_systemMenu.m_items.clear();
  m_hFocus = 0;
  m_nDefId = 0;
  m_pOuterModal = s_pActiveModal;
  s_pActiveModal = this;

  CreateControls();
  // May give no view at all, which is why uses of m_view test it first.
  m_view = platform::MakeDialogView(*this);
  if (m_view) m_view->Create();

  // Controls and view exist by now, so OnInitDialog can fill them. A zero result means the handler
  // has taken care of the focus, and the first tab stop is not chosen.
  LRESULT focusFirst = SendMessage(WM_INITDIALOG, 0, 0);
  if (focusFirst) {
    for (const auto& control : m_controls) {
      if (control->IsTabStop()) {
        GotoDlgCtrl(control.get());
        break;
      }
    }
  }
  if (m_view && !m_bEnded) m_view->Show();

  while (!m_bEnded) {
    platform::ServiceUi();
    if (!AfxPumpMessage()) {
      // Somebody asked the program to end: end this dialog, and leave the
      // request for the loop outside.
      if (!m_bEnded) m_nResult = IDCANCEL;
      m_bEnded = true;
      PostQuitMessage(0);
    }
  }

  // Called while the controls still exist, so an override can still read them.
  OnDestroy();
  if (m_view) m_view->Destroy();
  m_view.reset();
  DestroyControls();
  DestroyHandle();
  m_bRunning = false;
  s_pActiveModal = m_pOuterModal;
  m_pOuterModal = nullptr;
  if (ownerWasEnabled) owner->EnableWindow(TRUE);
  return m_nResult;
}

// Only sets flags: the calling handler runs on to its end, and DoModal leaves its loop at the next
// test of m_bEnded. A second call before that replaces the result.
void CDialog::EndDialog(int result) {
  m_nResult = result;
  m_bEnded = true;
}

void CDialog::CreateControls() {
  m_controls.clear();
  for (const platform::ControlTemplate& tmpl : m_template.controls) {
    m_controls.push_back(std::make_unique<CDialogControl>(*this, tmpl));
    // The first push button with the default style wins; later ones do not replace it.
    if (tmpl.kind == ControlKind::PUSH_BUTTON && (tmpl.style & platform::BS_DEFPUSHBUTTON) && m_nDefId == 0)
      m_nDefId = static_cast<UINT>(tmpl.id);
  }
}

void CDialog::DestroyControls() {
  // Bound items hold raw pointers to the controls, so they are detached before the controls are
  // freed.
  for (CDialogItem* item : m_boundItems) item->Detach();
  m_boundItems.clear();
  m_hFocus = 0;
  m_controls.clear();
}

// The whole exchange runs even after a failure, so on FALSE other variables may already hold new
// values. The first failed control gets the focus.
BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  if (dx.Failed()) {
    if (CDialogControl* control = GetDlgItem(dx.FailedId())) GotoDlgCtrl(control);
    return FALSE;
  }
  return TRUE;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

// When the exchange fails the dialog stays open, with the focus on the field to correct.
void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM) {
  // The high word is the notification code, the low word the control id. Other notifications, such
  // as EN_CHANGE, are left unhandled here.
  if (HIWORD(wParam) != BN_CLICKED) return FALSE;
  if (LOWORD(wParam) == IDOK) {
    OnOK();
    return TRUE;
  }
  if (LOWORD(wParam) == IDCANCEL) {
    OnCancel();
    return TRUE;
  }
  return FALSE;
}

void CDialog::OnSysCommand(UINT id, LPARAM) {
  // The low four bits of a system command are reserved for the system, so they are masked off
  // before the comparison.
  if ((id & 0xFFF0) == SC_CLOSE) SendMessage(WM_CLOSE, 0, 0);
}

// Closing takes the same path as the cancel button, so an OnCancel override covers both. The
// command is posted, not sent, and so runs after WM_CLOSE has returned.
void CDialog::OnClose() {
  CDialogControl* cancel = GetDlgItem(IDCANCEL);
  PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), cancel ? static_cast<LPARAM>(cancel->GetSafeHwnd()) : 0);
}

void CDialog::OnTimer(UINT_PTR) {}

void CDialog::OnDestroy() {}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog();
    case WM_COMMAND:
      return OnCommand(wParam, lParam);
    case WM_SYSCOMMAND:
      OnSysCommand(static_cast<UINT>(wParam), lParam);
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_TIMER:
      OnTimer(wParam);
      return 0;
    default:
      if (platform::IsInputMessage(message) && m_view) {
        m_view->DeliverInput(nullptr, MSG{GetSafeHwnd(), message, wParam, lParam});
      }
      return 0;
  }
}

// True means the message is used up; false leaves it to the caller, either because it is no input
// or because its window is not part of this dialog.
bool CDialog::PreTranslateMessage(MSG& msg) {
  if (!platform::IsInputMessage(msg.message)) return false;
  if (!m_bRunning || !m_bEnabled) return true;  // no input while a nested modal window runs

  CDialogControl* target = nullptr;
  if (msg.hwnd != GetSafeHwnd()) {
    for (const auto& control : m_controls)
      if (control->GetSafeHwnd() == msg.hwnd) target = control.get();
    if (target == nullptr) return false;  // not ours
  }
  if (IsKey(msg.message)) {
    // Keys go to the focused control; with no focus, or a focused control
    // that takes no input, the dialog itself gets them.
    if (target == nullptr) target = GetFocusControl();
    if (target != nullptr && !target->AcceptsInput()) target = nullptr;
    // Keys marked KEYF_DROPPED_LIST skip the dialog's handling, so Enter, Escape and Tab reach the
    // control.
    if (IsKeyDown(msg.message) && (msg.lParam & platform::KEYF_DROPPED_LIST) == 0 && HandleDialogKey(msg, target))
      return true;
  } else if (target != nullptr && !target->AcceptsInput()) {
    return true;  // a click on a disabled or hidden control
  }
  if (target == nullptr) {
    WindowProc(msg.message, msg.wParam, msg.lParam);
  } else {
    target->WindowProc(msg.message, msg.wParam, msg.lParam);
  }
  return true;
}

// Returns true when the dialog has used the key; on false the caller passes it on to target or to
// the dialog window. target may be null.
bool CDialog::HandleDialogKey(MSG& msg, CDialogControl* target) {
  UINT vk = static_cast<UINT>(msg.wParam);
  bool alt = msg.message == WM_SYSKEYDOWN || (msg.lParam & platform::KEYF_ALT) != 0;
  bool shift = (msg.lParam & platform::KEYF_SHIFT) != 0;
  bool control = (msg.lParam & platform::KEYF_CONTROL) != 0;

  if (alt) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
      // The result is ignored on purpose of the return below: Alt with a letter or digit is used
      // up even when nothing matches.
      HandleMnemonic(static_cast<char>(vk));
      return true;
    }
    if (vk == VK_F4) {
      if (m_bHasSystemMenu) PostSystemCommand(SC_CLOSE);
      return true;
    }
    // VK_PACKET carries a typed character rather than a real key, so it is let through; other Alt
    // keys stop here.
    return vk != VK_PACKET;
  }
  switch (vk) {
    case VK_TAB:
      if (control) return false;
      MoveFocus(shift);
      return true;
    case VK_RETURN: {
      // A multi-line edit that keeps Enter takes it as a new line; a read-only
      // one cannot, so Enter stays the dialog's.
      if (target != nullptr && target->Kind() == ControlKind::EDIT && (target->GetStyle() & platform::ES_MULTILINE) &&
          (target->GetStyle() & platform::ES_WANTRETURN) && (target->GetStyle() & platform::ES_READONLY) == 0)
        return false;
      // Enter presses the focused push button, else the default button, else IDOK. The command is
      // sent even if no control has that id, with 0 as its handle.
      CDialogControl* button = nullptr;
      int id = IDOK;
      if (target != nullptr && target->Kind() == ControlKind::PUSH_BUTTON) {
        button = target;
        id = target->GetDlgCtrlID();
      } else if (m_nDefId != 0) {
        id = static_cast<int>(m_nDefId);
        button = GetDlgItem(id);
      } else {
        button = GetDlgItem(IDOK);
      }
      if (button != nullptr && !button->AcceptsInput()) return true;  // a disabled default button
      SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                  button ? static_cast<LPARAM>(button->GetSafeHwnd()) : 0);
      return true;
    }
    case VK_ESCAPE: {
      CDialogControl* cancel = GetDlgItem(IDCANCEL);
      SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), cancel ? static_cast<LPARAM>(cancel->GetSafeHwnd()) : 0);
      return true;
    }
    case VK_SPACE:
      if (target != nullptr &&
          (target->Kind() == ControlKind::PUSH_BUTTON || target->Kind() == ControlKind::CHECK_BOX)) {
        target->UserClicked();
        return true;
      }
      return false;
    default:
      return false;
  }
}

// Searches in template order, and the first match that can act wins. letter must be upper case, as
// MnemonicOf returns it.
bool CDialog::HandleMnemonic(char letter) {
  for (std::size_t i = 0; i < m_controls.size(); ++i) {
    CDialogControl& control = *m_controls[i];
    if (MnemonicOf(control.GetText()) != letter) continue;
    switch (control.Kind()) {
      case ControlKind::LABEL:
      case ControlKind::GROUP_BOX:
        // A label hands its mnemonic to the next control that takes the focus.
        for (std::size_t j = i + 1; j < m_controls.size(); ++j) {
          if (m_controls[j]->IsTabStop() && m_controls[j]->AcceptsInput()) {
            GotoDlgCtrl(m_controls[j].get());
            return true;
          }
        }
        // No later control can take the focus, so the outer search goes on for another match.
        continue;
      case ControlKind::PUSH_BUTTON:
        if (!control.AcceptsInput()) continue;
        // A push button is clicked without taking the focus, unlike the check box below.
        control.UserClicked();
        return true;
      case ControlKind::CHECK_BOX:
        if (!control.AcceptsInput()) continue;
        GotoDlgCtrl(&control);
        control.UserClicked();
        return true;
      case ControlKind::EDIT:
      case ControlKind::COMBO_BOX:
        if (!control.AcceptsInput()) continue;
        GotoDlgCtrl(&control);
        return true;
      default:
        continue;
    }
  }
  // The system menu is tried only after the controls, so a control's mnemonic hides the same
  // letter there.
  if (m_bHasSystemMenu) {
    for (const CMenu::Item& item : m_systemMenu.Items()) {
      if ((item.flags & MF_SEPARATOR) == 0 && MnemonicOf(item.text) == letter) {
        PostSystemCommand(item.id);
        return true;
      }
    }
  }
  return false;
}

void CDialog::MoveFocus(bool backwards) {
  std::vector<CDialogControl*> stops;
  for (const auto& control : m_controls)
    if (control->IsTabStop()) stops.push_back(control.get());
  if (stops.empty()) return;
  auto it = std::find_if(stops.begin(), stops.end(),
                         [this](CDialogControl* c) { return c->GetSafeHwnd() == m_hFocus; });
  CDialogControl* next = nullptr;
  if (it == stops.end()) {
    // The focused control is no tab stop (or there is none): start from its
    // place in template order.
    int focusIndex = -1;
    for (std::size_t i = 0; i < m_controls.size(); ++i)
      if (m_controls[i]->GetSafeHwnd() == m_hFocus) focusIndex = static_cast<int>(i);
    if (focusIndex < 0) {
      next = backwards ? stops.back() : stops.front();
    } else if (!backwards) {
      for (std::size_t i = static_cast<std::size_t>(focusIndex) + 1; i < m_controls.size() && !next; ++i)
        if (m_controls[i]->IsTabStop()) next = m_controls[i].get();
      if (!next) next = stops.front();
    } else {
      for (int i = focusIndex - 1; i >= 0 && !next; --i)
        if (m_controls[static_cast<std::size_t>(i)]->IsTabStop()) next = m_controls[static_cast<std::size_t>(i)].get();
      if (!next) next = stops.back();
    }
  } else {
    std::size_t index = static_cast<std::size_t>(it - stops.begin());
    std::size_t n = stops.size();
    // Wraps at both ends. With n = 3, backwards from 0 gives (0 + 3 - 1) % 3 = 2, and forwards
    // from 2 gives 0. Adding n first keeps the unsigned index from going below zero.
    next = stops[backwards ? (index + n - 1) % n : (index + 1) % n];
  }
  GotoDlgCtrl(next);
}

CDialogControl* CDialog::GetDlgItem(int controlId) const {
  for (const auto& control : m_controls)
    if (control->GetDlgCtrlID() == controlId) return control.get();
  return nullptr;
}

void CDialog::SetDlgItemText(int controlId, const std::string& text) {
  if (CDialogControl* control = GetDlgItem(controlId)) control->SetWindowText(text);
}

// Returns the length in bytes, so a double-byte character counts as 2. A missing control gives an
// empty text and 0.
UINT CDialog::GetDlgItemText(int controlId, std::string& text) const {
  text.clear();
  if (CDialogControl* control = GetDlgItem(controlId)) text = control->GetText();
  return static_cast<UINT>(text.size());
}

// False only when the text holds characters Shift_JIS cannot represent; text is then empty. A
// missing control counts as success with an empty text.
bool CDialog::GetDlgItemTextChecked(int controlId, std::string& text) const {
  text.clear();
  CDialogControl* control = GetDlgItem(controlId);
  if (control == nullptr) return true;
  if (!control->IsTextRepresentable()) return false;
  text = control->GetText();
  return true;
}

void CDialog::CheckDlgButton(int controlId, UINT check) {
  if (CDialogControl* control = GetDlgItem(controlId)) control->SetCheck(static_cast<int>(check));
}

UINT CDialog::IsDlgButtonChecked(int controlId) const {
  CDialogControl* control = GetDlgItem(controlId);
  return control ? static_cast<UINT>(control->GetCheck()) : 0;
}

void CDialog::SetDefID(UINT controlId) {
  UINT old = m_nDefId;
  // Stored before the notifications, so a view that asks for the default button while redrawing
  // sees the new one. Both the old and the new button are reported.
  m_nDefId = controlId;
  if (old == controlId) return;
  if (CDialogControl* control = GetDlgItem(static_cast<int>(old))) ControlChanged(*control, platform::CHANGE_DEFAULT);
  if (CDialogControl* control = GetDlgItem(static_cast<int>(controlId)))
    ControlChanged(*control, platform::CHANGE_DEFAULT);
}

DWORD CDialog::GetDefID() const {
  // The id sits in the low word and DC_HASDEFID in the high word; a plain 0 means there is no
  // default button.
  return m_nDefId == 0 ? 0 : static_cast<DWORD>(MAKELPARAM(static_cast<WORD>(m_nDefId), DC_HASDEFID));
}

void CDialog::GotoDlgCtrl(CDialogControl* control) {
  if (control == nullptr || &control->GetDialog() != this) return;
  // The old control must be looked up before m_hFocus changes, or it could not be told that it
  // lost the focus.
  CDialogControl* old = GetFocusControl();
  m_hFocus = control->GetSafeHwnd();
  control->FocusedByKeyboard();
  if (old != nullptr && old != control) ControlChanged(*old, platform::CHANGE_FOCUS);
  ControlChanged(*control, platform::CHANGE_FOCUS);
}

HWND CDialog::GetFocus() const { return m_hFocus; }

CDialogControl* CDialog::GetFocusControl() const {
  if (m_hFocus == 0) return nullptr;
  for (const auto& control : m_controls)
    if (control->GetSafeHwnd() == m_hFocus) return control.get();
  return nullptr;
}

void CDialog::SetWindowText(const std::string& caption) {
  m_strCaption = caption;
  if (m_view) m_view->CaptionChanged();
}

CMenu* CDialog::GetSystemMenu(BOOL) {
  if (!m_bHasSystemMenu) return nullptr;
  m_systemMenu.m_pOwner = this;
  return &m_systemMenu;
}

HICON CDialog::SetIcon(HICON icon, BOOL bigIcon) {
  HICON& slot = bigIcon ? m_hBigIcon : m_hSmallIcon;
  HICON old = slot;
  slot = icon;
  if (m_view) m_view->IconChanged();
  return old;
}

BOOL CDialog::EnableWindow(BOOL enable) {
  bool was = m_bEnabled;
  m_bEnabled = enable != FALSE;
  if (was != m_bEnabled && m_view) m_view->EnabledChanged();
  // Like the window function, this returns nonzero if the dialog was disabled before, not whether
  // the call succeeded.
  return was ? FALSE : TRUE;
}

void CDialog::PostSystemCommand(UINT_PTR id) {
  // Posted, so the command runs from the message loop and not inside the key handler. Without a
  // window handle it is dropped.
  if (GetSafeHwnd() != 0) PostMessage(WM_SYSCOMMAND, id, 0);
}

void CDialog::ControlChanged(CDialogControl& control, int what) {
  if (m_view) m_view->ControlChanged(control, what);
}
