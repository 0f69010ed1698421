// The controls of a dialog. Each control is a window of its own (it has a
// handle whose parent is the dialog), so input reaches it as a queued
// message. CDialogControl holds the control's state; this state is what the
// program reads and writes, and the screen front end (if any) shows it.
//
// The wrapper classes (CComboBox, CProgressCtrl, CEdit, CButton) are bound
// to one control by DDX_Control and forward to it; while unbound, or after
// the dialog has ended, they do nothing and return CB_ERR / 0.
#pragma once

#include <string>
#include <vector>

#include "platform/dialog_template.h"
#include "platform/window.h"

class CDialog;

constexpr int CB_ERR = -1;
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;

class CDialogControl final : public CWnd {
 public:
  CDialogControl(CDialog& dialog, const platform::ControlTemplate& tmpl);
  ~CDialogControl() override;

  CDialog& GetDialog() const { return m_dialog; }
  const platform::ControlTemplate& Template() const { return m_template; }
  int GetDlgCtrlID() const { return m_template.id; }
  platform::ControlKind Kind() const { return m_template.kind; }
  DWORD GetStyle() const { return m_dwStyle; }
  // Takes focus when Tab reaches it: WS_TABSTOP, enabled, visible.
  bool IsTabStop() const;
  // Takes input now: enabled, visible, and its dialog takes input.
  bool AcceptsInput() const;

  // --- text (Shift_JIS) ---------------------------------------------------
  // Sets the text. A change made by the program sends no notification;
  // only the user's typing sends EN_CHANGE / CBN_EDITCHANGE.
  void SetWindowText(const std::string& text);
  void GetWindowText(std::string& text) const { text = m_strText; }
  const std::string& GetText() const { return m_strText; }
  // False when the user entered a character that Shift_JIS cannot hold;
  // GetText then holds the representable part only and must not be used.
  bool IsTextRepresentable() const { return m_bTextRepresentable; }

  // --- state --------------------------------------------------------------
  // Both return the previous state like the window functions do.
  BOOL EnableWindow(BOOL enable);
  BOOL IsWindowEnabled() const { return m_bEnabled ? TRUE : FALSE; }
  BOOL ShowWindow(int nCmdShow);
  BOOL IsWindowVisible() const { return m_bVisible ? TRUE : FALSE; }
  // Gives this control the focus; returns the handle that had it.
  HWND SetFocus();

  // --- check box ----------------------------------------------------------
  int GetCheck() const { return m_nCheck; }
  void SetCheck(int check);

  // --- combo box list -----------------------------------------------------
  int AddString(const std::string& item);     // appends; returns its index
  int InsertString(int index, const std::string& item);  // -1 appends
  int DeleteString(UINT index);               // returns the remaining count or CB_ERR
  void ResetContent();                        // also empties the text field
  int GetCount() const { return static_cast<int>(m_items.size()); }
  int GetCurSel() const { return m_nCurSel; }
  // Selects item index (-1: none) and shows its text in the text field;
  // sends no notification. Returns index, or CB_ERR when out of range.
  int SetCurSel(int index);
  int GetLBText(int index, std::string& text) const;  // length or CB_ERR
  const std::vector<std::string>& Items() const { return m_items; }

  // --- progress bar -------------------------------------------------------
  void SetRange(int lower, int upper);
  int GetRangeLower() const { return m_nRangeLower; }
  int GetRangeUpper() const { return m_nRangeUpper; }
  int SetPos(int pos);  // clamps to the range; returns the old position
  int GetPos() const { return m_nPos; }

  // --- input --------------------------------------------------------------
  // Input messages that reach the control (after dialog keyboard handling).
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // For the screen front end: the user changed the text in the widget
  // (already shown there). Stores it and notifies the dialog
  // (EN_CHANGE / CBN_EDITCHANGE). utf8 is converted here; a text Shift_JIS
  // cannot hold is kept as "not representable".
  void UserEditedText(const std::string& utf8);
  // The user picked list item index (combo box): the selection changes,
  // CBN_SELCHANGE goes to the dialog while the text field still holds the
  // old text, then the field takes the item's text.
  void UserPickedItem(int index);
  // The user clicked the button or check box (a check box toggles first);
  // BN_CLICKED goes to the dialog.
  void UserClicked();
  // The front end's focus moved to this control by a mouse click.
  void UserFocused();
  // Keyboard focus arrived (Tab, mnemonic, GotoDlgCtrl): an edit's text is
  // selected, so typing replaces it.
  void FocusedByKeyboard();

 private:
  void Changed(int what);
  void NotifyParent(UINT code);
  void TypeCharacter(const std::string& ch);
  void Backspace();

  CDialog& m_dialog;
  platform::ControlTemplate m_template;
  DWORD m_dwStyle;
  std::string m_strText;
  bool m_bTextRepresentable = true;
  bool m_bSelectAll = false;  // focus came by keyboard: typing replaces the text
  bool m_bEnabled;
  bool m_bVisible;
  int m_nCheck = 0;
  std::vector<std::string> m_items;
  int m_nCurSel = -1;
  int m_nRangeLower = 0;
  int m_nRangeUpper = 100;
  int m_nPos = 0;
};

// A control object bound to one control of a running dialog.
class CDialogItem {
 public:
  virtual ~CDialogItem() = default;
  bool IsBound() const { return m_pControl != nullptr; }
  CDialogControl* GetControl() const { return m_pControl; }
  HWND GetSafeHwnd() const;
  int GetDlgCtrlID() const;
  BOOL EnableWindow(BOOL enable);
  BOOL IsWindowEnabled() const;
  BOOL ShowWindow(int nCmdShow);
  BOOL IsWindowVisible() const;
  void SetWindowText(const std::string& text);
  void GetWindowText(std::string& text) const;
  HWND SetFocus();

  // Used by DDX_Control and by the dialog when it ends.
  void Attach(CDialogControl* control) { m_pControl = control; }
  void Detach() { m_pControl = nullptr; }

 protected:
  CDialogControl* m_pControl = nullptr;
};

class CComboBox : public CDialogItem {
 public:
  int AddString(const std::string& item);
  int InsertString(int index, const std::string& item);
  int DeleteString(UINT index);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  int GetLBText(int index, std::string& text) const;
};

class CProgressCtrl : public CDialogItem {
 public:
  void SetRange(short lower, short upper);
  void SetRange32(int lower, int upper);
  int SetPos(int pos);
  int GetPos() const;
};

class CEdit : public CDialogItem {};

class CButton : public CDialogItem {
 public:
  int GetCheck() const;
  void SetCheck(int check);
};
