/*
 * Keeps the state of a dialog's controls (Shift_JIS text, check mark, list items, selection,
 * progress) and lets both the program and the user change it. Program setters store the value and
 * report it to the dialog through Changed; edits, picks and clicks by the user notify it with
 * WM_COMMAND, so its command handlers run for user input and not for program calls. WindowProc
 * turns input messages into those user actions unless the dialog's view takes them first. The
 * small classes at the end forward to a bound control and return a fixed neutral result when none
 * is bound.
 */
#include "platform/controls.h"

#include "platform/dialog.h"
#include "platform/dialog_input.h"
#include "platform/dialog_view.h"
#include "platform/sjis_text.h"

using platform::ControlKind;

namespace {

// The Shift_JIS form of the characters of a UTF-8 text that Shift_JIS can
// hold; the others are left out.
std::string RepresentablePart(const std::string& utf8) {
  // Converts character by character, so one that has no Shift_JIS form costs only itself and not
  // the whole text.
  std::string out;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    unsigned char c = static_cast<unsigned char>(utf8[pos]);
    // Length from the lead byte: 0xE3 shifted right by 4 is 0xE, so three bytes. A byte that can't
    // lead counts as one, which keeps the loop moving.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (pos + len > utf8.size()) len = utf8.size() - pos;
    if (auto sjis = platform::Utf8ToSjis(std::string_view(utf8).substr(pos, len))) out += *sjis;
    pos += len;
  }
  return out;
}

bool IsTextEntry(ControlKind kind) { return kind == ControlKind::EDIT || kind == ControlKind::COMBO_BOX; }

}  // namespace

// A combo box starts with empty text, whatever the template says; the other kinds take the
// template's text.
CDialogControl::CDialogControl(CDialog& dialog, const platform::ControlTemplate& tmpl)
    : m_dialog(dialog),
      m_template(tmpl),
      m_dwStyle(tmpl.style),
      m_strText(tmpl.kind == ControlKind::COMBO_BOX ? std::string() : tmpl.text),
      m_bEnabled((tmpl.style & platform::WS_DISABLED) == 0),
      m_bVisible((tmpl.style & platform::WS_VISIBLE) != 0) {
  CreateHandle(dialog.GetSafeHwnd());
}

CDialogControl::~CDialogControl() = default;

bool CDialogControl::IsTabStop() const {
  return (m_dwStyle & platform::WS_TABSTOP) != 0 && m_bEnabled && m_bVisible;
}

bool CDialogControl::AcceptsInput() const { return m_bEnabled && m_bVisible && m_dialog.IsWindowEnabled(); }

void CDialogControl::Changed(int what) { m_dialog.ControlChanged(*this, what); }

void CDialogControl::NotifyParent(UINT code) {
  HWND self = GetSafeHwnd();
  m_dialog.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), static_cast<WORD>(code)),
                       static_cast<LPARAM>(self));
}

void CDialogControl::SetWindowText(const std::string& text) {
  // Equal text is skipped unless the last user edit lost characters: then the user's text and
  // m_strText differ, and setting even the same text must be reported.
  if (text == m_strText && m_bTextRepresentable) return;
  m_strText = text;
  m_bTextRepresentable = true;
  Changed(platform::CHANGE_TEXT);
}

BOOL CDialogControl::EnableWindow(BOOL enable) {
  bool was = m_bEnabled;
  m_bEnabled = enable != FALSE;
  if (was != m_bEnabled) Changed(platform::CHANGE_ENABLED);
  return was ? FALSE : TRUE;  // nonzero when it was disabled before
}

BOOL CDialogControl::ShowWindow(int nCmdShow) {
  bool was = m_bVisible;
  m_bVisible = nCmdShow != SW_HIDE;
  if (was != m_bVisible) Changed(platform::CHANGE_VISIBLE);
  return was ? TRUE : FALSE;
}

HWND CDialogControl::SetFocus() {
  HWND previous = m_dialog.GetFocus();
  m_dialog.GotoDlgCtrl(this);
  return previous;
}

void CDialogControl::SetCheck(int check) {
  if (check == m_nCheck) return;
  m_nCheck = check;
  Changed(platform::CHANGE_CHECK);
}

int CDialogControl::AddString(const std::string& item) {
  m_items.push_back(item);
  Changed(platform::CHANGE_ITEMS);
  return static_cast<int>(m_items.size()) - 1;
}

int CDialogControl::InsertString(int index, const std::string& item) {
  if (index < 0) return AddString(item);
  if (index > static_cast<int>(m_items.size())) return CB_ERR;
  m_items.insert(m_items.begin() + index, item);
  // Keeps the same item selected: with item 2 selected, an insertion at 2 moves it to 3. No
  // selection (-1) is below every index and stays.
  if (m_nCurSel >= index) ++m_nCurSel;
  Changed(platform::CHANGE_ITEMS | platform::CHANGE_SELECTION);
  return index;
}

int CDialogControl::DeleteString(UINT index) {
  if (index >= m_items.size()) return CB_ERR;
  m_items.erase(m_items.begin() + index);
  int i = static_cast<int>(index);
  // Deleting the selected item ends the selection but leaves the text field as it is; with item 3
  // selected, deleting item 1 makes it 2.
  if (m_nCurSel == i) {
    m_nCurSel = -1;
  } else if (m_nCurSel > i) {
    --m_nCurSel;
  }
  Changed(platform::CHANGE_ITEMS | platform::CHANGE_SELECTION);
  return static_cast<int>(m_items.size());
}

void CDialogControl::ResetContent() {
  m_items.clear();
  m_nCurSel = -1;
  m_strText.clear();
  m_bTextRepresentable = true;
  Changed(platform::CHANGE_ITEMS | platform::CHANGE_SELECTION | platform::CHANGE_TEXT);
}

int CDialogControl::SetCurSel(int index) {
  // Any index outside the list clears the selection, and a combo box's text with it; passing -1 is
  // the way to ask for that.
  if (index < 0 || index >= static_cast<int>(m_items.size())) {
    m_nCurSel = -1;
    if (Kind() == ControlKind::COMBO_BOX) m_strText.clear();
    m_bTextRepresentable = true;
    Changed(platform::CHANGE_SELECTION | platform::CHANGE_TEXT);
    return index == -1 ? -1 : CB_ERR;
  }
  m_nCurSel = index;
  m_strText = m_items[static_cast<std::size_t>(index)];
  m_bTextRepresentable = true;
  Changed(platform::CHANGE_SELECTION | platform::CHANGE_TEXT);
  return index;
}

int CDialogControl::GetLBText(int index, std::string& text) const {
  if (index < 0 || index >= static_cast<int>(m_items.size())) return CB_ERR;
  text = m_items[static_cast<std::size_t>(index)];
  return static_cast<int>(text.size());
}

void CDialogControl::SetRange(int lower, int upper) {
  m_nRangeLower = lower;
  m_nRangeUpper = upper;
  // A position outside the new range moves to the nearer end: 80 becomes 50 when the range shrinks
  // to 0..50.
  if (m_nPos < lower) m_nPos = lower;
  if (m_nPos > upper) m_nPos = upper;
  Changed(platform::CHANGE_PROGRESS);
}

int CDialogControl::SetPos(int pos) {
  int old = m_nPos;
  if (pos < m_nRangeLower) pos = m_nRangeLower;
  if (pos > m_nRangeUpper) pos = m_nRangeUpper;
  m_nPos = pos;
  if (old != pos) Changed(platform::CHANGE_PROGRESS);
  return old;
}

// --- the user's actions ------------------------------------------------------

void CDialogControl::UserEditedText(const std::string& utf8) {
  if (!IsTextEntry(Kind())) return;
  std::optional<std::string> sjis = platform::Utf8ToSjis(utf8);
  if (sjis) {
    if (*sjis == m_strText && m_bTextRepresentable) return;
    m_strText = *sjis;
    m_bTextRepresentable = true;
  } else {
    m_strText = RepresentablePart(utf8);
    // m_strText now holds less than the user typed. The flag records this, so the next edit or
    // SetWindowText is not skipped as unchanged.
    m_bTextRepresentable = false;
  }
  m_bSelectAll = false;
  NotifyParent(Kind() == ControlKind::EDIT ? EN_CHANGE : CBN_EDITCHANGE);
}

void CDialogControl::UserPickedItem(int index) {
  if (Kind() != ControlKind::COMBO_BOX || index < 0 || index >= static_cast<int>(m_items.size())) return;
  m_nCurSel = index;
  Changed(platform::CHANGE_SELECTION);
  // During this call the handler sees the new selection but the old text. It may also change the
  // list or the selection, so what follows uses m_nCurSel, checked again, and not index.
  NotifyParent(CBN_SELCHANGE);
  // The text field takes the item only after the dialog has been told.
  if (m_nCurSel >= 0 && m_nCurSel < static_cast<int>(m_items.size())) {
    m_strText = m_items[static_cast<std::size_t>(m_nCurSel)];
    m_bTextRepresentable = true;
    Changed(platform::CHANGE_TEXT);
  }
}

void CDialogControl::UserClicked() {
  if (Kind() == ControlKind::CHECK_BOX) {
    // Toggled before the notification, so the handler reads the new state. Any nonzero state
    // becomes 0.
    m_nCheck = m_nCheck ? 0 : 1;
    Changed(platform::CHANGE_CHECK);
  }
  if (Kind() == ControlKind::CHECK_BOX || Kind() == ControlKind::PUSH_BUTTON) NotifyParent(BN_CLICKED);
}

void CDialogControl::UserFocused() {
  m_bSelectAll = false;
  m_dialog.GotoDlgCtrl(this);
  // Cleared again because moving the focus may have set it; after a click, typing adds to the text
  // rather than replacing it.
  m_bSelectAll = false;
}

// Focus reached by key selects the whole text, so the next character replaces it all and Backspace
// clears it all.
void CDialogControl::FocusedByKeyboard() { m_bSelectAll = IsTextEntry(Kind()); }

void CDialogControl::TypeCharacter(const std::string& ch) {
  if (!IsTextEntry(Kind()) || (m_dwStyle & platform::ES_READONLY)) return;
  if (m_bSelectAll) m_strText.clear();
  m_bSelectAll = false;
  m_strText += ch;
  Changed(platform::CHANGE_TEXT);
  NotifyParent(Kind() == ControlKind::EDIT ? EN_CHANGE : CBN_EDITCHANGE);
}

void CDialogControl::Backspace() {
  if (!IsTextEntry(Kind()) || (m_dwStyle & platform::ES_READONLY)) return;
  if (m_strText.empty()) return;
  if (m_bSelectAll) {
    m_strText.clear();
  } else {
    // Removes a whole character, since cutting one byte off a two-byte character would leave a
    // broken lead byte.
    platform::SjisPopBack(m_strText);
  }
  m_bSelectAll = false;
  m_bTextRepresentable = true;
  Changed(platform::CHANGE_TEXT);
  NotifyParent(Kind() == ControlKind::EDIT ? EN_CHANGE : CBN_EDITCHANGE);
}

LRESULT CDialogControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!platform::IsInputMessage(message)) return 0;
  if (platform::DialogView* view = m_dialog.View()) {
    MSG msg{GetSafeHwnd(), message, wParam, lParam};
    // A view that takes the message ends it here; otherwise the code below acts on the control
    // itself.
    if (view->DeliverInput(this, msg)) return 0;
  }
  switch (message) {
    case WM_KEYDOWN:
      // The low 16 bits hold a Shift_JIS code: 0x82A0 gives the bytes 0x82 and 0xA0, high byte
      // first, while 0x41 gives one byte.
      if (wParam == VK_PACKET) {
        unsigned code = static_cast<unsigned>(lParam & 0xFFFF);
        std::string ch;
        if (code > 0xFF) ch += static_cast<char>(code >> 8);
        ch += static_cast<char>(code & 0xFF);
        TypeCharacter(ch);
      } else if (wParam == VK_BACK) {
        Backspace();
      } else if (wParam == VK_RETURN && Kind() == ControlKind::EDIT && (m_dwStyle & platform::ES_MULTILINE)) {
        TypeCharacter("\r\n");
      } else if ((wParam == VK_DOWN || wParam == VK_UP) && Kind() == ControlKind::COMBO_BOX && !m_items.empty()) {
        // With nothing selected either arrow picks the first item. At the ends next becomes -1 or
        // the item count, fails the range test and nothing is sent.
        int next = m_nCurSel < 0 ? 0 : m_nCurSel + (wParam == VK_DOWN ? 1 : -1);
        if (next >= 0 && next < static_cast<int>(m_items.size()) && next != m_nCurSel) UserPickedItem(next);
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // Static kinds don't take the focus. The others get it before the pick or click below, so
      // handlers run with the focus already moved.
      if (Kind() != ControlKind::LABEL && Kind() != ControlKind::ICON && Kind() != ControlKind::GROUP_BOX &&
          Kind() != ControlKind::PROGRESS) {
        UserFocused();
      }
      if ((wParam & MK_LISTITEM) && Kind() == ControlKind::COMBO_BOX) {
        UserPickedItem(static_cast<int>(lParam & 0xFFFF));
      } else if (Kind() == ControlKind::PUSH_BUTTON || Kind() == ControlKind::CHECK_BOX) {
        UserClicked();
      }
      return 0;
    default:
      return 0;
  }
}

// --- bound control objects ------------------------------------------------------

HWND CDialogItem::GetSafeHwnd() const { return m_pControl ? m_pControl->GetSafeHwnd() : 0; }
int CDialogItem::GetDlgCtrlID() const { return m_pControl ? m_pControl->GetDlgCtrlID() : 0; }
BOOL CDialogItem::EnableWindow(BOOL enable) { return m_pControl ? m_pControl->EnableWindow(enable) : FALSE; }
BOOL CDialogItem::IsWindowEnabled() const { return m_pControl ? m_pControl->IsWindowEnabled() : FALSE; }
BOOL CDialogItem::ShowWindow(int nCmdShow) { return m_pControl ? m_pControl->ShowWindow(nCmdShow) : FALSE; }
BOOL CDialogItem::IsWindowVisible() const { return m_pControl ? m_pControl->IsWindowVisible() : FALSE; }
void CDialogItem::SetWindowText(const std::string& text) {
  if (m_pControl) m_pControl->SetWindowText(text);
}
void CDialogItem::GetWindowText(std::string& text) const {
  if (m_pControl) {
    m_pControl->GetWindowText(text);
  } else {
    // Cleared so that the caller can't mistake old contents for the control's text.
    text.clear();
  }
}
HWND CDialogItem::SetFocus() { return m_pControl ? m_pControl->SetFocus() : 0; }

// Without a bound control this fails like a bad index, and GetCount gives CB_ERR too, not 0.
int CComboBox::AddString(const std::string& item) { return m_pControl ? m_pControl->AddString(item) : CB_ERR; }
int CComboBox::InsertString(int index, const std::string& item) {
  return m_pControl ? m_pControl->InsertString(index, item) : CB_ERR;
}
int CComboBox::DeleteString(UINT index) { return m_pControl ? m_pControl->DeleteString(index) : CB_ERR; }
void CComboBox::ResetContent() {
  if (m_pControl) m_pControl->ResetContent();
}
int CComboBox::GetCount() const { return m_pControl ? m_pControl->GetCount() : CB_ERR; }
int CComboBox::GetCurSel() const { return m_pControl ? m_pControl->GetCurSel() : CB_ERR; }
int CComboBox::SetCurSel(int index) { return m_pControl ? m_pControl->SetCurSel(index) : CB_ERR; }
int CComboBox::GetLBText(int index, std::string& text) const {
  return m_pControl ? m_pControl->GetLBText(index, text) : CB_ERR;
}

void CProgressCtrl::SetRange(short lower, short upper) {
  if (m_pControl) m_pControl->SetRange(lower, upper);
}
void CProgressCtrl::SetRange32(int lower, int upper) {
  if (m_pControl) m_pControl->SetRange(lower, upper);
}
// Returns the position before the call, or 0 when unbound.
int CProgressCtrl::SetPos(int pos) { return m_pControl ? m_pControl->SetPos(pos) : 0; }
int CProgressCtrl::GetPos() const { return m_pControl ? m_pControl->GetPos() : 0; }

int CButton::GetCheck() const { return m_pControl ? m_pControl->GetCheck() : 0; }
void CButton::SetCheck(int check) {
  if (m_pControl) m_pControl->SetCheck(check);
}
