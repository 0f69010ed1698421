// A small dialog that exercises every kind of control, for the dialog
// layer tests. Steps queued with Then() run in order with the input
// messages, because each one is itself a posted message.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialog.h"

// Ids 10 to 18 stay clear of IDCANCEL, which is 2 and is also in the template, so a lookup by id
// finds one control.
constexpr int IDC_SAMPLE_COMBO = 10;
constexpr int IDC_SAMPLE_NAME_LABEL = 11;
constexpr int IDC_SAMPLE_NAME = 12;
constexpr int IDC_SAMPLE_CHECK = 13;
constexpr int IDC_SAMPLE_GO = 14;
constexpr int IDC_SAMPLE_OFF = 15;     // disabled button
constexpr int IDC_SAMPLE_HIDDEN = 16;  // hidden edit
constexpr int IDC_SAMPLE_PROGRESS = 17;
constexpr int IDC_SAMPLE_STATUS = 18;  // read-only edit
// WindowProc consumes this message before it records anything, so queued steps do not show up in
// userMessages.
constexpr UINT WM_SAMPLE_STEP = WM_USER + 100;
// Windows uses the low four bits of a system command id itself, so a custom id must leave them
// zero and stay below 0xF000.
constexpr UINT IDM_SAMPLE_ABOUT = 0x0010;

inline platform::DialogTemplate SampleTemplate() {
  using namespace platform;
  DialogTemplate t;
  t.id = 9000;
  t.name = "SAMPLE";
  t.caption = "Sample";
  t.cx = 200;
  t.cy = 120;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.fontFace = "\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";
  // Appends in call order, and the order of the controls in a dialog template is also the tab
  // order.
  auto add = [&](int id, ControlKind kind, const char* text, int x, int y, int cx, int cy, DWORD style) {
    t.controls.push_back(ControlTemplate{id, kind, text, x, y, cx, cy, style});
  };
  add(IDC_SAMPLE_COMBO, ControlKind::COMBO_BOX, "", 60, 5, 100, 80, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN);
  // The mnemonic of a label moves the focus to the next control that can take it, so the name edit
  // must directly follow.
  add(IDC_SAMPLE_NAME_LABEL, ControlKind::LABEL, "&Name", 5, 25, 50, 8, WS_VISIBLE);
  add(IDC_SAMPLE_NAME, ControlKind::EDIT, "", 60, 23, 100, 14, WS_VISIBLE | WS_TABSTOP | WS_BORDER);
  add(IDC_SAMPLE_CHECK, ControlKind::CHECK_BOX, "&Separate", 5, 42, 100, 10, WS_VISIBLE | WS_TABSTOP);
  add(IDC_SAMPLE_OFF, ControlKind::PUSH_BUTTON, "&Off", 5, 60, 40, 14, WS_VISIBLE | WS_TABSTOP | WS_DISABLED);
  // Leaving out WS_VISIBLE hides this edit. It keeps WS_TABSTOP, so the tab-stop bit alone does
  // not show that a control can take the focus.
  add(IDC_SAMPLE_HIDDEN, ControlKind::EDIT, "", 60, 60, 40, 14, WS_TABSTOP | WS_BORDER);
  add(IDC_SAMPLE_STATUS, ControlKind::EDIT, "", 5, 80, 100, 12, WS_VISIBLE | ES_READONLY);
  add(IDC_SAMPLE_PROGRESS, ControlKind::PROGRESS, "", 5, 95, 100, 10, WS_VISIBLE | WS_BORDER);
  add(IDC_SAMPLE_GO, ControlKind::PUSH_BUTTON, "&Go", 110, 100, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);
  add(IDCANCEL, ControlKind::PUSH_BUTTON, "E&xit", 155, 100, 40, 14, WS_VISIBLE | WS_TABSTOP);
  return t;
}

class CSampleDlg : public CDialog {
 public:
  CSampleDlg() : CDialog(SampleTemplate()) {}

  // Runs fn when the queue reaches this point.
  void Then(std::function<void()> fn) {
    // Store the step before posting, because the message carries only its index: the first step
    // posts 0, the second 1. Steps are not removed after running, so earlier indexes stay valid.
    m_steps.push_back(std::move(fn));
    PostMessage(WM_SAMPLE_STEP, m_steps.size() - 1, 0);
  }
  HWND Item(int id) const { return GetDlgItem(id) ? GetDlgItem(id)->GetSafeHwnd() : 0; }

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    if (CMenu* menu = GetSystemMenu(FALSE)) {
      menu->AppendMenu(MF_SEPARATOR);
      menu->AppendMenu(MF_STRING, IDM_SAMPLE_ABOUT, "&About...");
    }
    // The hook runs after the base initialization and the menu additions, so it can inspect or
    // change the results of both.
    if (onInit) onInit(*this);
    return TRUE;
  }
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Control(pDX, IDC_SAMPLE_COMBO, m_combo);
    DDX_Text(pDX, IDC_SAMPLE_COMBO, m_strCombo);
    DDX_Text(pDX, IDC_SAMPLE_NAME, m_strName);
    DDX_Check(pDX, IDC_SAMPLE_CHECK, m_bCheck);
    DDX_Text(pDX, IDC_SAMPLE_STATUS, m_strStatus);
    DDX_Control(pDX, IDC_SAMPLE_PROGRESS, m_progress);
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    std::string comboText;
    if (GetDlgItem(IDC_SAMPLE_COMBO)) GetDlgItemText(IDC_SAMPLE_COMBO, comboText);
    // Record before the base class acts on the command, so the combo text is the one from the
    // moment of arrival. It stays empty if there is no combo box.
    commands.push_back({LOWORD(wParam), HIWORD(wParam), comboText});
    return CDialog::OnCommand(wParam, lParam);
  }
  void OnSysCommand(UINT id, LPARAM lParam) override {
    sysCommands.push_back(id);
    CDialog::OnSysCommand(id, lParam);
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_SAMPLE_STEP) {
      m_steps[wParam]();
      return 0;
    }
    if (message >= WM_USER) userMessages.push_back(message);
    return CDialog::WindowProc(message, wParam, lParam);
  }
  void OnTimer(UINT_PTR id) override {
    timers.push_back(id);
    // The new timer is already counted here, so a count of 3 fires on the third. The default 0
    // cannot match, as the size is at least 1.
    if (onTimers && static_cast<int>(timers.size()) == onTimerCount) onTimers();
  }

  struct Command {
    int id;
    UINT code;
    std::string comboTextAtThatTime;
  };
  std::vector<Command> commands;
  std::vector<UINT> sysCommands;
  std::vector<UINT> userMessages;
  std::vector<UINT_PTR> timers;
  std::function<void(CSampleDlg&)> onInit;
  std::function<void()> onTimers;  // runs when the onTimerCount-th WM_TIMER arrives
  int onTimerCount = 0;

  CComboBox m_combo;
  CProgressCtrl m_progress;
  std::string m_strCombo;
  std::string m_strName;
  std::string m_strStatus;
  int m_bCheck = 0;

 private:
  // A deque's push_back leaves references to existing elements valid, so the running function
  // stays in place when it queues another. A vector could reallocate underneath it.
  std::deque<std::function<void()>> m_steps;  // steps may queue steps while they run
};

// Commands of one id and code in the order they came.
inline int CountCommands(const CSampleDlg& dlg, int id, UINT code) {
  // The result is just the number of matches; the combo text stored with each command plays no
  // part.
  int n = 0;
  for (const auto& c : dlg.commands)
    if (c.id == id && c.code == code) ++n;
  return n;
}
