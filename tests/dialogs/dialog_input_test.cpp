// The headless dialog layer driven by input messages, as a user would.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/dialog_input.h"
#include "platform/message_box.h"
#include "platform/message_loop.h"
#include "tests/dialogs/sample_dialog.h"

namespace in = platform::input;

namespace {

class DialogInputTest : public ::testing::Test {
 protected:
  // The message box handler and history live outside the fixture, so whatever an earlier test left
  // there is cleared before the first box opens.
  void SetUp() override {
    platform::SetMessageBoxHandler(nullptr);
    platform::ClearMessageBoxHistory();
  }
  // Handlers capture locals of the test body by reference. Dropping the handler here keeps a later
  // box from calling into variables that no longer exist.
  void TearDown() override { platform::SetMessageBoxHandler(nullptr); }

  // Declared before the loop, which holds a pointer to it: members are built in this order and
  // destroyed in reverse, so the clock outlives the loop.
  platform::ManualClock clock;
  platform::MessageLoop loop{&clock};
};

// "ﾙｰﾀ" then "管理" in Shift_JIS.
const std::string HALF_WIDTH = "\xD9\xB0\xC0";
// Two characters of two bytes each, while the half-width string above has three characters of one
// byte each. Tests that count characters depend on this difference.
const std::string FULL_WIDTH = "\x8A\xC7\x97\x9D";

TEST_F(DialogInputTest, TypingGoesToTheFocusedEditAndNotifiesEachCharacter) {
  CSampleDlg dlg;
  // The input calls only queue messages, and Then queues a step among them. The checks therefore
  // run after the keys queued before them, once the dialog's loop gets there.
  dlg.onInit = [](CSampleDlg& d) {
    in::Click(d.Item(IDC_SAMPLE_NAME));
    in::Type(d.GetSafeHwnd(), "ab" + FULL_WIDTH + HALF_WIDTH);  // to the focused control
    // Seven characters were typed: a, b, two full-width and three half-width ones. Four Backspaces
    // take away the three half-width ones and the second full-width one, which leaves "ab" and the
    // first full-width character.
    for (int i = 0; i < 4; ++i) in::PressKey(d.GetSafeHwnd(), VK_BACK);  // whole characters
    in::Type(d.Item(IDC_SAMPLE_NAME), "\x8E\x77");  // 指 (its second byte is 'w')
    d.Then([&d] {
      EXPECT_TRUE(d.UpdateData(TRUE));
      // substr(0, 2) is the first full-width character, both bytes of it. Half a character left
      // behind by Backspace would show up here.
      EXPECT_EQ(d.m_strName, "ab" + FULL_WIDTH.substr(0, 2) + "\x8E\x77");
    });
    in::PressKey(d.GetSafeHwnd(), VK_ESCAPE);
  };
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // One notification for each character, not for each byte: 2 for "ab", 2 full-width, 3
  // half-width, 4 Backspaces and 1 for the last character, 12 in all.
  EXPECT_EQ(CountCommands(dlg, IDC_SAMPLE_NAME, EN_CHANGE), 2 + 2 + 3 + 4 + 1);
}

TEST_F(DialogInputTest, KeyboardFocusSelectsTheTextSoTypingReplacesIt) {
  CSampleDlg dlg;
  dlg.onInit = [](CSampleDlg& d) {
    d.SetDlgItemText(IDC_SAMPLE_NAME, "old");
    in::PressKey(d.GetSafeHwnd(), 'N', platform::KEYF_ALT);  // label mnemonic -> the edit after it
    // Replaces "old", which arriving by keyboard has selected. The click that follows drops the
    // selection, so "er" is appended and the result is "newer".
    in::Type(d.GetSafeHwnd(), "new");
    in::Click(d.Item(IDC_SAMPLE_NAME));  // a click puts the caret at the end instead
    in::Type(d.GetSafeHwnd(), "er");
    d.Then([&d] {
      std::string text;
      d.GetDlgItemText(IDC_SAMPLE_NAME, text);
      EXPECT_EQ(text, "newer");
      d.EndDialog(IDOK);
    });
  };
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(DialogInputTest, EnterPressesTheDefaultButtonEscapeCancels) {
  CSampleDlg dlg;
  dlg.onInit = [](CSampleDlg& d) {
    in::PressKey(d.GetSafeHwnd(), VK_RETURN);  // Go is the template's default
    // The default button is changed in a queued step, because a direct call here would take effect
    // before the first Enter had been handled.
    d.Then([&d] { d.SetDefID(IDC_SAMPLE_OFF); });
    in::PressKey(d.GetSafeHwnd(), VK_RETURN);  // a disabled default button: nothing
    // IDC_SAMPLE_OFF is still the default button at this point, so the third Enter ends the dialog
    // only because the focused button goes before the default one.
    d.Then([&d] { d.GotoDlgCtrl(d.GetDlgItem(IDCANCEL)); });
    in::PressKey(d.GetSafeHwnd(), VK_RETURN);  // a focused push button takes Enter
  };
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // Three Enter presses give two commands, since the one that met the disabled default button
  // leaves no trace. ASSERT guards the indexing below.
  ASSERT_EQ(dlg.commands.size(), 2u);
  EXPECT_EQ(dlg.commands[0].id, IDC_SAMPLE_GO);
  EXPECT_EQ(dlg.commands[0].code, BN_CLICKED);
  EXPECT_EQ(dlg.commands[1].id, IDCANCEL);
}

TEST_F(DialogInputTest, EnterWithoutDefaultButtonIsOkAndOkReadsTheControls) {
  platform::DialogTemplate t = SampleTemplate();
  // Clears the flag in a local copy of the template, so the other tests keep Go as their default
  // button.
  for (auto& c : t.controls) c.style &= ~platform::BS_DEFPUSHBUTTON;
  struct OkDlg : CDialog {
    using CDialog::CDialog;
    std::string name;
    // Runs with the direction "from controls" when IDOK is handled, so name shows what the edit
    // held when Enter closed the dialog.
    void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, IDC_SAMPLE_NAME, name); }
    BOOL OnInitDialog() override {
      CDialog::OnInitDialog();
      // Sent to the dialog and not to the edit, so the text goes to whichever control has the
      // focus when the message is handled.
      platform::input::Type(GetSafeHwnd(), "xy");
      platform::input::PressKey(GetSafeHwnd(), VK_RETURN);
      return FALSE;  // focus set here instead
    }
  } ok(t);
  // The focus stays where OnInitDialog left it (none): typing is lost, Enter is IDOK.
  EXPECT_EQ(ok.DoModal(), IDOK);
  // The exchange did run, because the dialog ended with IDOK. The empty string therefore shows
  // that the typed "xy" reached no control.
  EXPECT_EQ(ok.name, "");
}

TEST_F(DialogInputTest, TabWalksTheTabStopsInTemplateOrderSkippingDisabledAndHidden) {
  CSampleDlg dlg;
  std::vector<int> seen;
  dlg.onInit = [&seen](CSampleDlg& d) {
    // Notes the id of the focused control, or 0 when there is none. It has to run as a queued
    // step, since each Tab moves the focus only when its message is dispatched.
    auto record = [&seen, &d] { seen.push_back(d.GetFocusControl() ? d.GetFocusControl()->GetDlgCtrlID() : 0); };
    d.Then(record);
    for (int i = 0; i < 5; ++i) {
      in::PressKey(d.GetSafeHwnd(), VK_TAB);
      d.Then(record);
    }
    in::PressKey(d.GetSafeHwnd(), VK_TAB, platform::KEYF_SHIFT);
    d.Then(record);
    in::PressKey(d.GetSafeHwnd(), VK_TAB, platform::KEYF_SHIFT);
    d.Then(record);
    d.Then([&d] { d.EndDialog(IDOK); });
  };
  dlg.DoModal();
  // One entry for the start, five for Tab and two for Shift+Tab. The fifth Tab wraps from Cancel
  // to the combo box, and the first Shift+Tab wraps back from the combo box to Cancel. The
  // disabled and the hidden control do not appear.
  std::vector<int> expected = {IDC_SAMPLE_COMBO, IDC_SAMPLE_NAME, IDC_SAMPLE_CHECK, IDC_SAMPLE_GO,
                               IDCANCEL,         IDC_SAMPLE_COMBO, IDCANCEL,        IDC_SAMPLE_GO};
  EXPECT_EQ(seen, expected);
}

TEST_F(DialogInputTest, SpaceAndClicksToggleTheCheckBoxAndClickButtons) {
  CSampleDlg dlg;
  dlg.onInit = [](CSampleDlg& d) {
    d.Then([&d] { d.GotoDlgCtrl(d.GetDlgItem(IDC_SAMPLE_CHECK)); });
    in::PressKey(d.GetSafeHwnd(), VK_SPACE);      // on
    in::Click(d.Item(IDC_SAMPLE_CHECK));          // off
    in::Click(d.Item(IDC_SAMPLE_CHECK));          // on
    in::PressKey(d.GetSafeHwnd(), 'S', platform::KEYF_ALT);  // off
    in::PressKey(d.GetSafeHwnd(), 'S', platform::KEYF_ALT);  // on
    // Five toggles from off end at on. With an even number the final state would equal the first
    // and would not tell working toggles from ignored ones.
    d.Then([&d] {
      d.UpdateData(TRUE);
      EXPECT_EQ(d.m_bCheck, 1);
    });
    // Go is pressed in three ways: by the click, by Space on the button that now has the focus,
    // and by its mnemonic. That gives the count of 3 expected below.
    in::Click(d.Item(IDC_SAMPLE_GO));
    in::PressKey(d.GetSafeHwnd(), VK_SPACE);  // the click moved the focus to Go
    in::PressKey(d.GetSafeHwnd(), 'G', platform::KEYF_ALT);
    // The Exit button has the id IDCANCEL, so its mnemonic ends the dialog and DoModal returns
    // IDCANCEL.
    in::PressKey(d.GetSafeHwnd(), 'X', platform::KEYF_ALT);  // Exit
  };
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(CountCommands(dlg, IDC_SAMPLE_CHECK, BN_CLICKED), 5);
  EXPECT_EQ(CountCommands(dlg, IDC_SAMPLE_GO, BN_CLICKED), 3);
}

TEST_F(DialogInputTest, DisabledHiddenAndReadOnlyControlsTakeNoInput) {
  CSampleDlg dlg;
  dlg.onInit = [](CSampleDlg& d) {
    in::Click(d.Item(IDC_SAMPLE_OFF));
    in::PressKey(d.GetSafeHwnd(), 'O', platform::KEYF_ALT);
    in::Type(d.Item(IDC_SAMPLE_HIDDEN), "hidden");
    // The read-only field may take the focus from a click, so "ro" is addressed to it and must
    // leave it unchanged without a notification.
    in::Click(d.Item(IDC_SAMPLE_STATUS));
    in::Type(d.GetSafeHwnd(), "ro");
    // Done as a queued step so that both controls are already disabled or hidden when the typing
    // and the click queued after it are handled.
    d.Then([&d] {
      d.GetDlgItem(IDC_SAMPLE_NAME)->EnableWindow(FALSE);
      d.GetDlgItem(IDC_SAMPLE_CHECK)->ShowWindow(SW_HIDE);
    });
    in::Type(d.Item(IDC_SAMPLE_NAME), "no");
    in::Click(d.Item(IDC_SAMPLE_CHECK));
    // Enabling, focusing and disabling again leaves the focus on a disabled control, a state that
    // a focus call on the disabled control is not relied on to produce.
    d.Then([&d] {
      d.GetDlgItem(IDC_SAMPLE_NAME)->EnableWindow(TRUE);
      d.GotoDlgCtrl(d.GetDlgItem(IDC_SAMPLE_NAME));
      d.GetDlgItem(IDC_SAMPLE_NAME)->EnableWindow(FALSE);
    });
    // The focused control is disabled: typing is lost, Escape still reaches the dialog.
    in::Type(d.GetSafeHwnd(), "lost");
    in::PressKey(d.GetSafeHwnd(), VK_ESCAPE);
  };
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // The single command is the Cancel from Escape. A click, mnemonic or character that got through
  // to a control would have added a BN_CLICKED or EN_CHANGE entry.
  ASSERT_EQ(dlg.commands.size(), 1u);
  EXPECT_EQ(dlg.commands[0].id, IDCANCEL);
  EXPECT_EQ(dlg.m_strName, "");
}

TEST_F(DialogInputTest, DataExchangeBothWaysAndBoundControls) {
  CSampleDlg dlg;
  // Set before DoModal: the first exchange, run while the dialog initializes, copies these members
  // into the controls, and the checks in onInit read them back from there.
  dlg.m_strName = "n1";
  dlg.m_strStatus = "status";
  dlg.m_bCheck = 1;
  dlg.onInit = [](CSampleDlg& d) {
    EXPECT_EQ(d.GetDlgItem(IDC_SAMPLE_NAME)->GetText(), "n1");
    EXPECT_EQ(d.GetDlgItem(IDC_SAMPLE_STATUS)->GetText(), "status");
    EXPECT_EQ(d.IsDlgButtonChecked(IDC_SAMPLE_CHECK), 1u);
    ASSERT_TRUE(d.m_combo.IsBound());
    EXPECT_EQ(d.m_combo.GetSafeHwnd(), d.Item(IDC_SAMPLE_COMBO));
    d.m_combo.AddString("10.0.0.1");
    d.m_combo.AddString("10.0.0.2");
    d.m_progress.SetRange(0, 100);
    // SetPos returns the position before the call, 0, and limits the new one to the range, so 150
    // becomes 100.
    EXPECT_EQ(d.m_progress.SetPos(150), 0);
    EXPECT_EQ(d.m_progress.GetPos(), 100);
    d.m_strName = "n2";
    d.m_bCheck = 0;
    // FALSE copies members to controls and TRUE copies controls to members. The new values are
    // invisible in the dialog until this call.
    d.UpdateData(FALSE);
    EXPECT_EQ(d.GetDlgItem(IDC_SAMPLE_NAME)->GetText(), "n2");
    EXPECT_EQ(d.IsDlgButtonChecked(IDC_SAMPLE_CHECK), 0u);
    in::Type(d.Item(IDC_SAMPLE_COMBO), "x");
    in::PickListItem(d.Item(IDC_SAMPLE_COMBO), 1);
    d.Then([&d] {
      EXPECT_EQ(d.m_combo.GetCurSel(), 1);
      d.UpdateData(TRUE);
      EXPECT_EQ(d.m_strCombo, "10.0.0.2");
      d.m_combo.ResetContent();  // also empties the text field
      EXPECT_EQ(d.m_combo.GetCount(), 0);
      d.UpdateData(TRUE);
      EXPECT_EQ(d.m_strCombo, "");
      d.EndDialog(IDOK);
    });
  };
  dlg.DoModal();
  // The one edit change comes from the typed "x". Neither the pick from the list nor ResetContent
  // reports itself as an edit by the user.
  EXPECT_EQ(CountCommands(dlg, IDC_SAMPLE_COMBO, CBN_EDITCHANGE), 1);
  // The selection change is told while the text field still shows the old text.
  bool found = false;
  for (const auto& c : dlg.commands) {
    if (c.id == IDC_SAMPLE_COMBO && c.code == CBN_SELCHANGE) {
      found = true;
      // A handler that reads the text during CBN_SELCHANGE gets the old content, so code that
      // needs the new item has to use the selection index.
      EXPECT_EQ(c.comboTextAtThatTime, "x");
    }
  }
  EXPECT_TRUE(found);
  // After the dialog ended the bound objects do nothing.
  EXPECT_FALSE(dlg.m_combo.IsBound());
  EXPECT_EQ(dlg.m_combo.AddString("late"), CB_ERR);
}

TEST_F(DialogInputTest, TextShiftJisCannotHoldFailsTheExchange) {
  CSampleDlg dlg;
  dlg.m_strName = "keep";
  dlg.onInit = [](CSampleDlg& d) {
    // Sets the text as UTF-8, the form in which the control keeps it. The dialog's text functions
    // hand it out in Shift_JIS, and this last character has no form there.
    d.GetDlgItem(IDC_SAMPLE_NAME)->UserEditedText("ok\xF0\x9F\x98\x80");  // U+1F600
    std::string text = "x";
    // A failed read empties the output string, so the "x" put there beforehand must be gone.
    EXPECT_FALSE(d.GetDlgItemTextChecked(IDC_SAMPLE_NAME, text));
    EXPECT_EQ(text, "");
    // The failed exchange leaves m_strName at its old value and puts the focus on the edit that
    // caused it, so the user can correct the text.
    EXPECT_FALSE(d.UpdateData(TRUE));
    EXPECT_EQ(d.m_strName, "keep");
    EXPECT_EQ(d.GetFocus(), d.Item(IDC_SAMPLE_NAME));
    // "管" is fine again.
    d.GetDlgItem(IDC_SAMPLE_NAME)->UserEditedText("\xE7\xAE\xA1");
    EXPECT_TRUE(d.UpdateData(TRUE));
    // The same character in Shift_JIS: three bytes of UTF-8 went in and two bytes come out.
    EXPECT_EQ(d.m_strName, "\x8A\xC7");
    d.EndDialog(IDOK);
  };
  dlg.DoModal();
}

TEST_F(DialogInputTest, SystemMenuItemByAltMnemonicAndCloseRequestCancels) {
  CSampleDlg dlg;
  dlg.onInit = [](CSampleDlg& d) {
    // Alt with a letter also looks at the system menu's items. It ends in the same command as the
    // direct choice on the next line, hence the same id twice below.
    in::PressKey(d.GetSafeHwnd(), 'A', platform::KEYF_ALT);
    in::ChooseSystemMenuItem(d.GetSafeHwnd(), IDM_SAMPLE_ABOUT);
    d.PostMessage(WM_CLOSE);
  };
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.sysCommands, (std::vector<UINT>{IDM_SAMPLE_ABOUT, IDM_SAMPLE_ABOUT}));
  ASSERT_EQ(dlg.commands.size(), 1u);
  EXPECT_EQ(dlg.commands[0].id, IDCANCEL);
}

// The console's modal wait: dispatches everything but throws away key
// presses, left clicks and commands, until its own condition holds.
void ModalWaitThrowingInputAway(const bool& done) {
  MSG msg;
  // done is a reference, so a change made by a message dispatched inside this loop is seen here
  // and ends the wait.
  while (!done) {
    // Looks without removing, so that the message type decides whether the message is dropped or
    // dispatched.
    while (PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE)) {
      UINT m = msg.message;
      if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_COMMAND || m == WM_SYSCOMMAND || m == WM_LBUTTONDOWN ||
          m == WM_LBUTTONDBLCLK) {
        PeekMessage(&msg, 0, 0, 0, PM_REMOVE);
        continue;
      }
      AfxPumpMessage();
      // Leaves at once, so messages queued behind the one that set done stay there for the outer
      // loop.
      if (done) return;
    }
    if (!done) WaitMessage();
  }
}

TEST_F(DialogInputTest, InputRemovedFromTheQueueIsReallyThrownAway) {
  CSampleDlg dlg;
  bool done = false;
  dlg.onInit = [&done](CSampleDlg& d) {
    d.Then([&d, &done] {
      // The user types, clicks, presses Escape and closes the window while
      // the wait runs; the wait ends on a later message.
      in::Type(d.Item(IDC_SAMPLE_NAME), "typed");
      in::Click(d.Item(IDC_SAMPLE_GO));
      in::PressKey(d.GetSafeHwnd(), VK_ESCAPE);
      in::PressKey(d.GetSafeHwnd(), 'X', platform::KEYF_ALT);
      d.PostMessage(WM_CLOSE);  // dispatched; its IDCANCEL command is thrown away
      d.PostMessage(WM_USER + 7);
      // The end condition is itself a queued step. It sits behind the input, so the wait has to go
      // through all of that input before it can end.
      d.Then([&done] { done = true; });
      ModalWaitThrowingInputAway(done);
    });
    d.Then([&d] {
      EXPECT_EQ(d.GetDlgItem(IDC_SAMPLE_NAME)->GetText(), "");
      d.EndDialog(IDOK);
    });
  };
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_TRUE(dlg.commands.empty());
  // WM_USER + 7 is not one of the input messages, so the wait dispatched it as usual. This shows
  // that the wait filters by type and does not simply empty the queue.
  EXPECT_EQ(dlg.userMessages, (std::vector<UINT>{WM_USER + 7}));
}

TEST_F(DialogInputTest, MessageBoxKeepsDispatchingUntilAnsweredAndBlocksItsOwner) {
  // Nothing here moves the manual clock by hand, so the loop has to advance it for the 1000 ms
  // timer to come due.
  loop.SetAutoAdvance(true, 1);
  CSampleDlg dlg;
  std::vector<std::string> order;
  // The handler returns without an answer, so the box stays open and AfxMessageBox goes on
  // dispatching messages. The steps queued below run inside that call.
  platform::SetMessageBoxHandler([&](const platform::MessageBoxRecord& box) {
    order.push_back("box open");
    // Answer only after the owner's timer has fired twice.
    HWND boxHwnd = box.box;
    CSampleDlg* owner = &dlg;
    // The steps copy owner and boxHwnd because the handler's own variables are gone when they run.
    // The order vector belongs to the test body and can be captured by reference.
    owner->Then([owner, boxHwnd, &order] {
      order.push_back("posted message ran");
      in::Click(owner->Item(IDC_SAMPLE_GO));  // the owner is disabled: lost
      owner->SetTimer(5, 1000);
      owner->Then([owner, boxHwnd, &order] {
        // Answer from inside a step that waits for the timers.
        auto answerLater = [boxHwnd, &order] {
          order.push_back("answer");
          EXPECT_TRUE(platform::AnswerMessageBox(boxHwnd));
        };
        owner->onTimerCount = 2;
        owner->onTimers = answerLater;
      });
    });
  });
  dlg.onInit = [&order](CSampleDlg& d) {
    d.Then([&d, &order] {
      int result = AfxMessageBox("line1\nline2", MB_ICONEXCLAMATION);
      order.push_back("box closed");
      EXPECT_EQ(result, IDOK);
      d.KillTimer(5);
      d.EndDialog(IDOK);
    });
  };
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // "box closed" can only be recorded after AfxMessageBox returns, so its place behind "answer"
  // proves that the call blocked while posted messages and timers still ran.
  EXPECT_EQ(order, (std::vector<std::string>{"box open", "posted message ran", "answer", "box closed"}));
  EXPECT_EQ(dlg.timers.size(), 2u);
  EXPECT_EQ(CountCommands(dlg, IDC_SAMPLE_GO, BN_CLICKED), 0);
  ASSERT_EQ(platform::MessageBoxHistory().size(), 1u);
  const auto& record = platform::MessageBoxHistory()[0];
  EXPECT_EQ(record.text, "line1\nline2");
  EXPECT_EQ(record.caption, "ZB-Firmcast");
  EXPECT_EQ(record.style, MB_ICONEXCLAMATION);
  EXPECT_NE(record.owner, 0u);
  EXPECT_EQ(platform::OpenMessageBox(), 0u);
}

TEST_F(DialogInputTest, UnhandledHeadlessBoxAnswersItselfBehindQueuedMessages) {
  CSampleDlg dlg;
  dlg.onInit = [](CSampleDlg& d) {
    d.Then([&d] {
      // Queued before the box opens, so it is handled by the box's own waiting. The later 99 is
      // added directly and marks the moment when the box has returned.
      d.PostMessage(WM_USER + 1);
      MessageBox(d.GetSafeHwnd(), "text", "caption", MB_OK);
      d.userMessages.push_back(WM_USER + 99);  // after the box
      d.EndDialog(IDOK);
    });
  };
  dlg.DoModal();
  EXPECT_EQ(dlg.userMessages, (std::vector<UINT>{WM_USER + 1, WM_USER + 99}));
  ASSERT_EQ(platform::MessageBoxHistory().size(), 1u);
  EXPECT_EQ(platform::MessageBoxHistory()[0].caption, "caption");
}

TEST_F(DialogInputTest, NestedModalDialogDisablesTheOuterOne) {
  CSampleDlg outer;
  outer.onInit = [](CSampleDlg& o) {
    o.Then([&o] {
      CSampleDlg inner;
      inner.onInit = [&o](CSampleDlg& i) {
        // Checked while the inner dialog initializes: the outer one must already be disabled by
        // then, or input queued early could still reach it.
        EXPECT_FALSE(o.IsWindowEnabled());
        EXPECT_EQ(CDialog::ActiveModal(), &i);
        in::Click(o.Item(IDC_SAMPLE_GO));  // lost: the outer dialog is disabled
        // Enter presses Go in the inner dialog and leaves it open, and Escape then ends it. The
        // counts show one Go for the inner dialog and none for the outer one.
        in::PressKey(i.GetSafeHwnd(), VK_RETURN);
        in::PressKey(i.GetSafeHwnd(), VK_ESCAPE);
      };
      inner.DoModal();
      EXPECT_EQ(CountCommands(inner, IDC_SAMPLE_GO, BN_CLICKED), 1);
      EXPECT_TRUE(o.IsWindowEnabled());
      o.EndDialog(IDOK);
    });
  };
  outer.DoModal();
  EXPECT_EQ(CountCommands(outer, IDC_SAMPLE_GO, BN_CLICKED), 0);
  EXPECT_EQ(CDialog::ActiveModal(), nullptr);
}

// A notice: its only button (OK, no default push button) starts disabled and
// is enabled later, beside a read-only multi-line text that keeps Enter and
// takes the focus only from a click.
constexpr int IDC_NOTICE_TEXT = 20;
constexpr UINT WM_NOTICE_ENABLE_OK = WM_USER + 1;
constexpr UINT WM_NOTICE_GIVE_UP = WM_USER + 2;

platform::DialogTemplate NoticeTemplate() {
  using namespace platform;
  DialogTemplate t;
  t.id = 9001;
  t.name = "NOTICE";
  t.caption = "Notice";
  t.cx = 200;
  t.cy = 110;
  t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  // OK is disabled and the text has no WS_TABSTOP, so at the start there is no control that the
  // keyboard focus could go to.
  t.controls = {
      ControlTemplate{IDOK, ControlKind::PUSH_BUTTON, "OK", 75, 90, 50, 14, WS_VISIBLE | WS_TABSTOP | WS_DISABLED},
      ControlTemplate{IDC_NOTICE_TEXT, ControlKind::EDIT, "", 20, 30, 150, 40,
                      WS_VISIBLE | ES_MULTILINE | ES_READONLY | WS_BORDER | ES_AUTOVSCROLL | ES_WANTRETURN},
  };
  return t;
}

class CNoticeDlg : public CDialog {
 public:
  CNoticeDlg() : CDialog(NoticeTemplate()) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    if (onInit) onInit(*this);
    return TRUE;
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTICE_ENABLE_OK) {
      GetDlgItem(IDOK)->EnableWindow(TRUE);
      return 0;
    }
    if (message == WM_NOTICE_GIVE_UP) {
      // A result that no key produces. If the key under test did nothing, the dialog ends with -2
      // and the test fails instead of waiting forever.
      EndDialog(-2);
      return 0;
    }
    // Counts commands that arrive while OK is still disabled. An Enter pressed too early must not
    // produce one, whichever id it would carry.
    if (message == WM_COMMAND && !GetDlgItem(IDOK)->IsWindowEnabled()) ++commandsWhileDisabled;
    return CDialog::WindowProc(message, wParam, lParam);
  }
  std::function<void(CNoticeDlg&)> onInit;
  int commandsWhileDisabled = 0;
};

TEST_F(DialogInputTest, EnterAndEscEndADialogWhoseOnlyButtonIsEnabledLater) {
  struct Case {
    const char* name;
    bool clickText;  // the user clicked into the read-only text first
    UINT key;
    int expected;
  };
  const Case cases[] = {
      {"Enter, nothing focused", false, VK_RETURN, IDOK},
      {"Esc, nothing focused", false, VK_ESCAPE, IDCANCEL},
      {"Enter, the read-only text focused", true, VK_RETURN, IDOK},
      {"Esc, the read-only text focused", true, VK_ESCAPE, IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CNoticeDlg dlg;
    dlg.onInit = [&c](CNoticeDlg& d) {
      HWND self = d.GetSafeHwnd();
      // The messages are handled in the order they are queued here: the early Enter, the enabling,
      // the optional click, the key under test and at last the fallback.
      in::PressKey(self, VK_RETURN);  // OK is still disabled: nothing happens
      PostMessage(self, WM_NOTICE_ENABLE_OK, 0, 0);
      if (c.clickText) in::Click(d.GetDlgItem(IDC_NOTICE_TEXT)->GetSafeHwnd());
      in::PressKey(self, c.key);
      PostMessage(self, WM_NOTICE_GIVE_UP, 0, 0);  // reached only when the key did nothing
    };
    EXPECT_EQ(dlg.DoModal(), c.expected);
    EXPECT_EQ(dlg.commandsWhileDisabled, 0);
  }
}

TEST_F(DialogInputTest, MissingTemplateFailsAndQuitEndsTheDialog) {
  // No template is registered under this id, so DoModal fails with -1, which is neither IDOK nor
  // IDCANCEL.
  CDialog missing(12345u);
  EXPECT_EQ(missing.DoModal(), -1);
  CSampleDlg dlg;
  dlg.onInit = [](CSampleDlg&) { PostQuitMessage(3); };
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  MSG msg;
  // The dialog ends on WM_QUIT but leaves the message in the queue, so the loops outside it learn
  // of it too. PM_REMOVE takes it out here.
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
}

}  // namespace
