// The main dialog without a router run: the first start, the enabling rules,
// the check box and its labels, the address history, the password rules and
// text that Shift_JIS cannot hold, and the About box.
#include <gtest/gtest.h>

#include "app/about_dialog.h"
#include "app/resources/app_resources.h"
#include "app_harness.h"
#include "platform/dialog_input.h"
#include "platform/message_box.h"
#include "platform/sjis_text.h"
#include "device/zbn30e_image.h"

namespace {

using apptest::ProgramRun;
using apptest::RouterSim;

const char* const TITLE = "ZB-Firmcast <QUARNE ZBN30e Rev. 3.02.15>";

std::string Utf8(const std::string& sjis) { return platform::SjisToUtf8(sjis); }
std::string Sjis(const char* utf8) { return platform::Utf8ToSjis(utf8).value(); }

std::vector<std::string> ListItems(CUpgradeDlg& dlg) { return dlg.GetDlgItem(IDC_ADDRESS)->Items(); }

std::vector<std::string> MessageTexts() {
  std::vector<std::string> texts;
  for (const platform::MessageBoxRecord& box : platform::MessageBoxHistory()) texts.push_back(Utf8(box.text));
  return texts;
}

class MainDialogTest : public ::testing::Test {
 protected:
  apptest::ScratchWorkDir dir;
};

TEST_F(MainDialogTest, FirstStartShowsTheDefaultsAndCreatesTheSettingsFile) {
  ASSERT_FALSE(apptest::FileExists("ZB-FirmcastV080.dat"));
  ProgramRun run;
  run.Run([&](CUpgradeDlg& dlg) {
    std::string caption;
    dlg.GetWindowText(caption);
    EXPECT_EQ(caption, TITLE);
    EXPECT_EQ(ProgramRun::Text(dlg, IDC_ADDRESS), "192.168.0.1");
    EXPECT_EQ(ListItems(dlg), std::vector<std::string>{"192.168.0.1"});
    EXPECT_TRUE(ProgramRun::Enabled(dlg, IDC_EXECUTE));
    EXPECT_FALSE(ProgramRun::Visible(dlg, IDC_ADMIN_PASSWORD));
    EXPECT_FALSE(ProgramRun::Visible(dlg, IDC_ADMIN_LABEL));
    EXPECT_EQ(Utf8(ProgramRun::Text(dlg, IDC_PASSWORD_LABEL)), "ﾊﾟｽﾜｰﾄﾞ");
    EXPECT_EQ(ProgramRun::Text(dlg, IDC_STATUS), "");
    EXPECT_EQ(ProgramRun::Text(dlg, IDC_PERCENT), "0");
    EXPECT_EQ(dlg.GetDlgItem(IDC_PROGRESS)->GetPos(), 0);
    EXPECT_EQ(dlg.GetDlgItem(IDC_PROGRESS)->GetRangeUpper(), 100);
    // Focus on the address, Execute is the default button (Enter presses it).
    EXPECT_EQ(dlg.GetFocus(), ProgramRun::Control(dlg, IDC_ADDRESS));
    EXPECT_EQ(LOWORD(dlg.GetDefID()), IDC_EXECUTE);
    EXPECT_EQ(dlg.GetIcon(TRUE), IDR_MAINFRAME);
  });
  // The probe of 192.168.0.1 failed at once: nothing but loopback exists here.
  ASSERT_TRUE(run.check.bWaited);
  EXPECT_EQ(run.check.nClockMs, 0);
  EXPECT_EQ(Utf8(run.check.strStatus), "ﾈｯﾄﾜｰｸﾃﾞﾊﾞｲｽがｵｰﾌﾟﾝできません");
  const std::string defaults("\x0b" "192.168.0.1" "\0\0\0\0\0\0\0\0\0" "\x0b" "192.168.0.1", 33);
  EXPECT_EQ(apptest::ReadFile("ZB-FirmcastV080.dat"), defaults);
}

TEST_F(MainDialogTest, ExecuteFollowsTheAddressAndTheCheckBoxSwitchesTheAdministratorField) {
  ProgramRun run;
  run.Run([&](CUpgradeDlg& dlg) {
    run.SetText(dlg, IDC_ADDRESS, "");
    EXPECT_FALSE(ProgramRun::Enabled(dlg, IDC_EXECUTE));
    run.SetText(dlg, IDC_ADDRESS, "1");
    EXPECT_TRUE(ProgramRun::Enabled(dlg, IDC_EXECUTE));
    // A pick from the list enables Execute before the field is read again.
    run.SetText(dlg, IDC_ADDRESS, "");
    platform::input::PickListItem(ProgramRun::Control(dlg, IDC_ADDRESS), 0);
    run.PumpPending();
    EXPECT_TRUE(ProgramRun::Enabled(dlg, IDC_EXECUTE));
    EXPECT_EQ(ProgramRun::Text(dlg, IDC_ADDRESS), "192.168.0.1");
    // The passwords have no say in it.
    run.SetText(dlg, IDC_LOGIN_PASSWORD, "abc");
    EXPECT_TRUE(ProgramRun::Enabled(dlg, IDC_EXECUTE));

    run.Click(dlg, IDC_SEPARATE_ADMIN);
    EXPECT_TRUE(ProgramRun::Visible(dlg, IDC_ADMIN_PASSWORD));
    EXPECT_TRUE(ProgramRun::Visible(dlg, IDC_ADMIN_LABEL));
    EXPECT_EQ(Utf8(ProgramRun::Text(dlg, IDC_PASSWORD_LABEL)), "ﾛｸﾞｲﾝﾊﾟｽﾜｰﾄﾞ");
    run.SetText(dlg, IDC_ADMIN_PASSWORD, "admin");
    // Space on the focused check box unticks it again.
    platform::input::Click(ProgramRun::Control(dlg, IDC_SEPARATE_ADMIN));
    run.PumpPending();
    EXPECT_FALSE(ProgramRun::Visible(dlg, IDC_ADMIN_PASSWORD));
    EXPECT_EQ(Utf8(ProgramRun::Text(dlg, IDC_PASSWORD_LABEL)), "ﾊﾟｽﾜｰﾄﾞ");
    EXPECT_EQ(ProgramRun::Text(dlg, IDC_ADMIN_PASSWORD), "admin");
    EXPECT_EQ(ProgramRun::Text(dlg, IDC_LOGIN_PASSWORD), "abc");
    // Alt+T is Execute's mnemonic; with the address cleared nothing happens.
    run.SetText(dlg, IDC_ADDRESS, "");
    platform::input::PressKey(dlg.GetSafeHwnd(), VK_RETURN);
    platform::input::PressKey(dlg.GetSafeHwnd(), 'T', platform::KEYF_ALT);
    run.PumpPending();
    EXPECT_EQ(dlg.GetRunState(), RUN_IDLE);
    EXPECT_TRUE(platform::MessageBoxHistory().empty());
  });
}

// The history after a successful upgrade of `address`, in the list and in
// the settings file written at exit.
struct HistoryCase {
  const char* name;
  std::vector<std::string> before;
  std::string address;
  std::vector<std::string> list;      // list items afterwards
  std::vector<std::string> entries;   // stored entries afterwards
};

class HistoryTest : public MainDialogTest, public ::testing::WithParamInterface<HistoryCase> {};

TEST_P(HistoryTest, RememberAddressKeepsTheOrderAndDropsTheOldestWhenFull) {
  const HistoryCase& c = GetParam();
  // The last used address is unreachable here, so the probe fails at once.
  apptest::WriteSettings(apptest::History(c.before, "10.9.9.9"));
  ProgramRun run;
  run.Run([&](CUpgradeDlg& dlg) {
    run.SetText(dlg, IDC_ADDRESS, c.address);
    dlg.RememberAddress();
    EXPECT_EQ(ListItems(dlg), c.list);
    EXPECT_EQ(ProgramRun::Text(dlg, IDC_ADDRESS), c.address);
    EXPECT_EQ(dlg.GetHistoryBlock()[10], c.address);
  });
  EXPECT_EQ(apptest::ReadSettings(), apptest::History(c.entries, c.address));
}

std::vector<std::string> Addresses(int from, int count) {
  std::vector<std::string> v;
  for (int i = 0; i < count; ++i) v.push_back("10.0.0." + std::to_string(from + i));
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryTest,
    ::testing::Values(
        HistoryCase{"AlreadyEntry3Of5", Addresses(1, 5), "10.0.0.4", Addresses(1, 5), Addresses(1, 5)},
        HistoryCase{"NewWithRoom", Addresses(1, 2), "10.0.0.9", {"10.0.0.1", "10.0.0.2", "10.0.0.9"},
                    {"10.0.0.1", "10.0.0.2", "10.0.0.9"}},
        HistoryCase{"TenFull", Addresses(1, 10), "10.0.1.1",
                    [] {
                      auto v = Addresses(2, 9);
                      v.push_back("10.0.1.1");
                      return v;
                    }(),
                    [] {
                      auto v = Addresses(2, 9);
                      v.push_back("10.0.1.1");
                      return v;
                    }()},
        HistoryCase{"KnownWhenFullMovesNothing", Addresses(1, 10), "10.0.0.1", Addresses(1, 10), Addresses(1, 10)},
        // Entries 0 and 2 set, 1 empty: the list stops at the gap, and the
        // new address fills it.
        HistoryCase{"Gap", {"10.0.0.1", "", "10.0.0.3"}, "10.0.0.9", {"10.0.0.1", "10.0.0.9"},
                    {"10.0.0.1", "10.0.0.9", "10.0.0.3"}},
        HistoryCase{"EmptyHistoryLosesItsPlaceholder", {}, "10.0.0.9", {"10.0.0.9"}, {"10.0.0.9"}},
        HistoryCase{"CaseSensitive", {"Router"}, "router", {"Router", "router"}, {"Router", "router"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainDialogTest, AnEmptyHistoryShowsOneEmptyItem) {
  apptest::WriteSettings(apptest::History({}, ""));
  ProgramRun run;
  run.Run([&](CUpgradeDlg& dlg) {
    EXPECT_EQ(ListItems(dlg), std::vector<std::string>{""});
    EXPECT_EQ(ProgramRun::Text(dlg, IDC_ADDRESS), "");
    EXPECT_FALSE(ProgramRun::Enabled(dlg, IDC_EXECUTE));
  });
}

// Passwords: at most 8 Shift_JIS bytes each. An accepted run goes on to the
// connection, which fails at once here (the address is unreachable).
struct PasswordCase {
  const char* name;
  const char* login;  // UTF-8
  bool separate;
  const char* admin;  // UTF-8
  bool accepted;
};

class PasswordTest : public MainDialogTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordTest, LongerThanEightBytesIsRefused) {
  const PasswordCase& c = GetParam();
  apptest::WriteSettings(apptest::History({"10.9.9.9"}, "10.9.9.9"));
  ProgramRun run;
  run.Run([&](CUpgradeDlg& dlg) {
    run.SetText(dlg, IDC_LOGIN_PASSWORD, Sjis(c.login));
    run.Click(dlg, IDC_SEPARATE_ADMIN);
    run.SetText(dlg, IDC_ADMIN_PASSWORD, Sjis(c.admin));
    if (!c.separate) run.Click(dlg, IDC_SEPARATE_ADMIN);
    run.Execute(dlg);
    // The run keeps the address; its passwords were wiped when it ended.
    // (Which passwords a run hands to the console is the run sequencer's
    // test, tests/run/.)
    const ConnectParams& params = dlg.GetRun().GetConnectParams();
    EXPECT_EQ(params.loginPassword, "");
    EXPECT_EQ(params.adminPassword, "");
    if (c.accepted) {
      EXPECT_EQ(MessageTexts(), std::vector<std::string>{"ﾈｯﾄﾜｰｸﾃﾞﾊﾞｲｽがｵｰﾌﾟﾝできません"});
      EXPECT_EQ(params.address, "10.9.9.9");
    } else {
      EXPECT_EQ(MessageTexts(), std::vector<std::string>{"指定されたﾊﾟｽﾜｰﾄﾞが無効です"});
      EXPECT_EQ(params.address, "");  // no run was begun
    }
    EXPECT_EQ(dlg.GetRunState(), RUN_IDLE);
    EXPECT_TRUE(ProgramRun::Enabled(dlg, IDC_EXECUTE));
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, PasswordTest,
                         ::testing::Values(PasswordCase{"EightBytes", "12345678", true, "abcdefgh", true},
                                           PasswordCase{"Empty", "", false, "", true},
                                           PasswordCase{"NineBytes", "123456789", false, "", false},
                                           PasswordCase{"AdminNineBytes", "1", true, "123456789", false},
                                           PasswordCase{"HiddenAdminIgnored", "1", false, "123456789", true},
                                           PasswordCase{"FourWideCharactersAreEightBytes", "パスワド", false, "", true},
                                           PasswordCase{"FiveWideCharactersAreTenBytes", "パスワード", false, "", false},
                                           PasswordCase{"HalfWidthKanaAreOneByteEach", "ﾊﾟｽﾜｰﾄﾞ12", false, "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Text the user typed that Shift_JIS cannot hold is refused with the field's
// code and stays as typed: it is neither stored nor altered.
struct UnrepresentableCase {
  const char* name;
  int id;
  const char* message;
};

class UnrepresentableTest : public MainDialogTest, public ::testing::WithParamInterface<UnrepresentableCase> {};

TEST_P(UnrepresentableTest, IsRefusedWithTheFieldsCode) {
  const UnrepresentableCase& c = GetParam();
  apptest::WriteSettings(apptest::History({"10.9.9.9"}, "10.9.9.9"));
  ProgramRun run;
  run.Run([&](CUpgradeDlg& dlg) {
    if (c.id == IDC_ADMIN_PASSWORD) run.Click(dlg, IDC_SEPARATE_ADMIN);
    CDialogControl* field = dlg.GetDlgItem(c.id);
    // What the screen front end reports when the user types: UTF-8 text.
    field->UserEditedText("10.9.9.9\xED\x95\x9C");  // "한"
    EXPECT_FALSE(field->IsTextRepresentable());
    EXPECT_TRUE(ProgramRun::Enabled(dlg, IDC_EXECUTE));
    run.Execute(dlg);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.message});
    EXPECT_FALSE(field->IsTextRepresentable()) << "the typed text was replaced";
    EXPECT_EQ(dlg.GetFocus(), field->GetSafeHwnd());  // the refused field has the focus
    // Typing elsewhere meanwhile keeps the focus where the user types.
    int other = c.id == IDC_ADDRESS ? IDC_LOGIN_PASSWORD : IDC_ADDRESS;
    platform::input::Click(ProgramRun::Control(dlg, other));
    platform::input::Type(ProgramRun::Control(dlg, other), "9");
    run.PumpPending();
    EXPECT_EQ(dlg.GetFocus(), ProgramRun::Control(dlg, other));
    platform::input::PressKey(ProgramRun::Control(dlg, other), VK_BACK);
    run.PumpPending();
    // Writing the display (the check box) leaves the typed text alone too.
    run.Click(dlg, IDC_SEPARATE_ADMIN);
    run.Click(dlg, IDC_SEPARATE_ADMIN);
    EXPECT_FALSE(field->IsTextRepresentable());
    // No run was begun.
    EXPECT_EQ(dlg.GetRun().GetConnectParams().address, "");
    // Fixing the text lets the run start.
    platform::ClearMessageBoxHistory();
    field->UserEditedText("10.9.9.9");
    run.Execute(dlg);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"ﾈｯﾄﾜｰｸﾃﾞﾊﾞｲｽがｵｰﾌﾟﾝできません"});
  });
}

INSTANTIATE_TEST_SUITE_P(Fields, UnrepresentableTest,
                         ::testing::Values(UnrepresentableCase{"Address", IDC_ADDRESS, "指定されたIPｱﾄﾞﾚｽが無効です"},
                                           UnrepresentableCase{"LoginPassword", IDC_LOGIN_PASSWORD,
                                                               "指定されたﾊﾟｽﾜｰﾄﾞが無効です"},
                                           UnrepresentableCase{"AdminPassword", IDC_ADMIN_PASSWORD,
                                                               "指定されたﾊﾟｽﾜｰﾄﾞが無効です"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainDialogTest, AltAOpensTheAboutBoxWithTheVersionAndTheBuiltInImage) {
  apptest::WriteSettings(apptest::History({"10.9.9.9"}, "10.9.9.9"));
  ProgramRun run;
  std::string version, firmware, caption;
  int aboutSeen = 0;
  run.onIdle = [&] {
    auto* about = dynamic_cast<CAboutDlg*>(CDialog::ActiveModal());
    if (about == nullptr) return;
    ++aboutSeen;
    version = about->GetDlgItem(IDC_VERSION)->GetText();
    firmware = about->GetDlgItem(IDC_ABOUT_FIRMWARE)->GetText();
    about->GetWindowText(caption);
    platform::input::Click(about->GetDlgItem(IDOK)->GetSafeHwnd());
  };
  run.Run([&](CUpgradeDlg& dlg) {
    // The system menu holds the item; Alt+A is its mnemonic.
    CMenu* menu = dlg.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetMenuItemCount(), 2);
    EXPECT_EQ(menu->Items()[0].flags & MF_SEPARATOR, MF_SEPARATOR);
    EXPECT_EQ(menu->Items()[1].id, IDM_ABOUTBOX);
    EXPECT_EQ(Utf8(menu->Items()[1].text), "ﾊﾞｰｼﾞｮﾝ情報(ZBFirmcast) (&A)...");
    platform::input::PressKey(dlg.GetSafeHwnd(), 'A', platform::KEYF_ALT);
    run.PumpUntil([&] { return aboutSeen > 0 && CDialog::ActiveModal() == &dlg; });
  });
  EXPECT_EQ(aboutSeen, 1);
  EXPECT_EQ(version, "0.80b");
  EXPECT_EQ(Utf8(caption), "ﾊﾞｰｼﾞｮﾝ情報 ZBFirmcast");
  EXPECT_EQ(Utf8(firmware), std::string("983,040 ﾊﾞｲﾄ SHA-256 ") +
                                std::string(FIRMWARE_IMAGE_SHA256).substr(0, 8));
}

}  // namespace
