// Modal dialogs built from templates.
//
// Design
// ------
// A CDialog is a window on the program's one message loop. DoModal creates
// one CDialogControl per template control (each a window whose parent is
// the dialog), runs OnInitDialog, and then pumps the loop's messages with
// AfxPumpMessage until EndDialog is called. The controls' state (text,
// enabled, shown, check, list, selection, progress, focus, default button)
// lives in the CDialogControl objects; that state is the truth the program
// reads and writes.
//
// Two back ends render the same templates (platform/dialog_view.h):
//  - headless (the default, used by tests): nothing is drawn. Tests produce
//    input with platform/dialog_input.h, which posts WM_KEYDOWN,
//    WM_SYSKEYDOWN and WM_LBUTTONDOWN messages to the control's (or the
//    dialog's) handle. Message boxes are recorded and answered by a test
//    handler (platform/message_box.h).
//  - Qt 6 Widgets (platform/qt/): real windows laid out from the template
//    in dialog units of the dialog font. An event filter swallows key and
//    mouse presses on the dialog's widgets and posts them as the same
//    messages, remembering the original Qt event; when such a message is
//    dispatched the event is replayed to its widget, and the widget's change
//    is copied back into the control state (UserEditedText, UserClicked,
//    UserPickedItem), which notifies the dialog.
//
// Input flow (both back ends): an input message waits in the queue like any
// other message. When the pump takes it, the dialog's PreTranslateMessage
// does the dialog keyboard handling:
//   Enter      -> WM_COMMAND(default button or the focused push button,
//                 BN_CLICKED); nothing when that button is disabled; IDOK
//                 when the dialog has no default button. A multi-line edit
//                 with ES_WANTRETURN keeps Enter unless it is read-only.
//   Esc        -> WM_COMMAND(IDCANCEL)
//   Tab, Shift+Tab -> focus to the next / previous tab stop (template order)
//   Space      -> clicks the focused push button, toggles and clicks the
//                 focused check box
//   Alt+letter -> the control whose text holds "&letter" (a button is
//                 clicked, a check box toggled and clicked, a label passes
//                 the focus to the next tab stop), else a system menu item
//                 with "&letter" (WM_SYSCOMMAND posted to the dialog)
// Other input goes to the control (typing, clicks, list picks). Input for a
// disabled or hidden control, or for a dialog that is disabled because a
// nested modal dialog or message box runs over it, is dropped. Code that
// removes input messages from the queue without dispatching them therefore
// really throws the user's input away.
//
// Notifications (WM_COMMAND with BN_CLICKED, EN_CHANGE, CBN_EDITCHANGE,
// CBN_SELCHANGE) are sent to the dialog while the input message is being
// dispatched. WM_CLOSE (window close request) posts WM_COMMAND(IDCANCEL).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/dialog_template.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace platform {
class DialogView;
}

using INT_PTR = std::intptr_t;

class CDialog;

// One reading (save) or writing of the dialog's bound values.
class CDataExchange {
 public:
  CDataExchange(CDialog* dialog, BOOL saveAndValidate)
      : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
  // Marks the exchange as failed at control id (the control gets the focus,
  // the member keeps its value, UpdateData returns FALSE).
  void Fail(int controlId);
  bool Failed() const { return m_nFailedId != 0; }
  int FailedId() const { return m_nFailedId; }

  CDialog* m_pDlgWnd;
  BOOL m_bSaveAndValidate;  // TRUE: controls -> members; FALSE: members -> controls

 private:
  int m_nFailedId = 0;
};

// Text of an edit, label, button or combo box's text field. Reading a text
// the user typed with characters Shift_JIS cannot hold fails the exchange
// (the member keeps its old value).
void DDX_Text(CDataExchange* pDX, int controlId, std::string& value);
// Check state of a check box (0 or 1).
void DDX_Check(CDataExchange* pDX, int controlId, int& value);
// Binds a control object to control id (on both directions; binding again
// is harmless).
void DDX_Control(CDataExchange* pDX, int controlId, CDialogItem& item);

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_SEPARATOR = 0x0800;

// The system menu's items. A platform whose window manager owns the title
// bar offers these items in the dialog's context menu (right click) and on
// Alt+<mnemonic>; choosing one posts WM_SYSCOMMAND(id) to the dialog.
class CMenu {
 public:
  struct Item {
    UINT flags = MF_STRING;
    UINT_PTR id = 0;
    std::string text;  // Shift_JIS, "&X" marks the mnemonic
  };
  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const std::string& text = {});
  int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
  const std::vector<Item>& Items() const { return m_items; }

 private:
  friend class CDialog;
  std::vector<Item> m_items;
  CDialog* m_pOwner = nullptr;
};

class CDialog : public CWnd {
 public:
  // The template comes from the registered resources (platform/resources.h).
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  // A template given directly (tests, message boxes).
  explicit CDialog(const platform::DialogTemplate& tmpl, CWnd* parent = nullptr);
  ~CDialog() override;

  // Creates the dialog and its controls, runs OnInitDialog and pumps
  // messages until EndDialog. Returns the EndDialog value (IDOK, IDCANCEL,
  // ...), or -1 when the template does not exist. While it runs, the owner
  // (the parent, else the innermost running modal dialog) takes no input.
  // A WM_QUIT taken by the pump ends the dialog with IDCANCEL and is posted
  // again for the outer loop.
  virtual INT_PTR DoModal();
  // Ends the modal loop after the current message with this result.
  void EndDialog(int result);

  // TRUE: controls -> members; FALSE: members -> controls. FALSE when an
  // exchange failed.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  // --- overridables -------------------------------------------------------
  // Base: binds and writes the members (UpdateData(FALSE)); returns TRUE,
  // meaning "give the focus to the first tab stop".
  virtual BOOL OnInitDialog();
  virtual void DoDataExchange(CDataExchange* pDX);
  // Base: UpdateData(TRUE) and, when it succeeds, EndDialog(IDOK).
  virtual void OnOK();
  // Base: EndDialog(IDCANCEL).
  virtual void OnCancel();
  // WM_COMMAND. Base: IDOK -> OnOK, IDCANCEL -> OnCancel (on BN_CLICKED).
  // Returns TRUE when handled.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  // WM_SYSCOMMAND. Base: SC_CLOSE -> WM_CLOSE; others nothing.
  virtual void OnSysCommand(UINT id, LPARAM lParam);
  // WM_CLOSE. Base: posts WM_COMMAND(IDCANCEL) to the dialog.
  virtual void OnClose();
  // WM_TIMER. Base: nothing.
  virtual void OnTimer(UINT_PTR id);
  // Called once when the modal loop has ended, before the controls go.
  virtual void OnDestroy();

  // Routes the messages above; returns 0 for everything else. Derived
  // dialogs handle their own messages first and call this for the rest.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Dialog keyboard handling and input filtering (see the top of the file).
  bool PreTranslateMessage(MSG& msg) override;

  // --- controls -----------------------------------------------------------
  CDialogControl* GetDlgItem(int controlId) const;  // nullptr when absent or not running
  const std::vector<std::unique_ptr<CDialogControl>>& Controls() const { return m_controls; }
  void SetDlgItemText(int controlId, const std::string& text);
  // Returns the length; 0 (and empty text) when the control is absent.
  UINT GetDlgItemText(int controlId, std::string& text) const;
  // As GetDlgItemText, but false when the user typed characters that
  // Shift_JIS cannot hold (text is then left empty).
  bool GetDlgItemTextChecked(int controlId, std::string& text) const;
  void CheckDlgButton(int controlId, UINT check);
  UINT IsDlgButtonChecked(int controlId) const;
  void SetDefID(UINT controlId);
  // The default button's id in the low word, DC_HASDEFID in the high word;
  // 0 when there is none.
  DWORD GetDefID() const;
  // Focus within the dialog.
  void GotoDlgCtrl(CDialogControl* control);
  HWND GetFocus() const;  // the focused control's handle, or 0
  CDialogControl* GetFocusControl() const;

  // --- the window ---------------------------------------------------------
  void SetWindowText(const std::string& caption);
  void GetWindowText(std::string& caption) const { caption = m_strCaption; }
  // nullptr when the template has no WS_SYSMENU (no system menu, no close box).
  CMenu* GetSystemMenu(BOOL revert);
  HICON SetIcon(HICON icon, BOOL bigIcon);
  HICON GetIcon(BOOL bigIcon) const { return bigIcon ? m_hBigIcon : m_hSmallIcon; }
  // A disabled dialog takes no input (used while a nested modal window runs).
  BOOL EnableWindow(BOOL enable);
  BOOL IsWindowEnabled() const { return m_bEnabled ? TRUE : FALSE; }
  // Minimizing is the window manager's business on this platform.
  BOOL IsIconic() const { return FALSE; }
  CWnd* GetParent() const { return m_pParent; }

  const platform::DialogTemplate& Template() const { return m_template; }
  bool IsRunning() const { return m_bRunning; }
  bool HasTemplate() const { return m_bHasTemplate; }
  platform::DialogView* View() const { return m_view.get(); }
  // The innermost dialog whose DoModal runs, or nullptr.
  static CDialog* ActiveModal();

  // For the front end: the user chose system menu item id (posts
  // WM_SYSCOMMAND(id) to the dialog).
  void PostSystemCommand(UINT_PTR id);

 private:
  friend class CDialogControl;
  friend void DDX_Control(CDataExchange*, int, CDialogItem&);
  void CreateControls();
  void DestroyControls();
  bool HandleDialogKey(MSG& msg, CDialogControl* target);
  bool HandleMnemonic(char letter);
  void MoveFocus(bool backwards);
  void ClickControl(CDialogControl& control);
  void ControlChanged(CDialogControl& control, int what);

  platform::DialogTemplate m_template;
  bool m_bHasTemplate = false;
  CWnd* m_pParent;
  std::vector<std::unique_ptr<CDialogControl>> m_controls;
  std::vector<CDialogItem*> m_boundItems;
  std::unique_ptr<platform::DialogView> m_view;
  std::string m_strCaption;
  CMenu m_systemMenu;
  bool m_bHasSystemMenu = false;
  HICON m_hBigIcon = 0;
  HICON m_hSmallIcon = 0;
  UINT m_nDefId = 0;
  HWND m_hFocus = 0;
  bool m_bEnabled = true;
  bool m_bRunning = false;
  bool m_bEnded = false;
  int m_nResult = 0;
  CDialog* m_pOuterModal = nullptr;
};

constexpr WORD DC_HASDEFID = 0x534B;
