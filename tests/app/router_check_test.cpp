// The router check at start-up: found (it closes itself), not found (it
// waits for OK with the error and the hint), refused at once; then the main
// dialog opens with the last used address.
#include <gtest/gtest.h>

#include "app/resources/app_resources.h"
#include "app/router_check_dialog.h"
#include "app_harness.h"
#include "platform/dialog_input.h"
#include "platform/message_box.h"
#include "platform/sjis_text.h"

namespace {

using apptest::ProgramRun;
using apptest::RouterSim;

const char* const TITLE = "ZB-Firmcast <QUARNE ZBN30e Rev. 3.02.15>";
const char* const HINT =
    "ルータ／PC間のケーブルの接続とそれぞれの\r\nネットワークの設定及び、本ソフトウェアで指定\r\n"
    "している[ﾙｰﾀのｱﾄﾞﾚｽ]を確認してください。";

std::string Utf8(const std::string& sjis) { return platform::SjisToUtf8(sjis); }

class RouterCheckTest : public ::testing::Test {
 protected:
  apptest::ScratchWorkDir dir;
};

// Answers that prove a router is there: the check closes itself, shows no
// message, and leaves no connection open.
struct FoundCase {
  const char* name;
  std::vector<std::string> options;
};

class RouterFoundTest : public RouterCheckTest, public ::testing::WithParamInterface<FoundCase> {};

TEST_P(RouterFoundTest, ClosesItselfWithoutAMessage) {
  RouterSim sim(GetParam().options);
  ASSERT_TRUE(sim.Ready());
  apptest::WriteSettings(apptest::History({"127.0.0.1"}, "127.0.0.1"));
  ProgramRun run;
  run.Run([&](CUpgradeDlg& dlg) {
    EXPECT_EQ(dlg.GetSession().Console().IsSessionOpen(), 0);
    EXPECT_EQ(ProgramRun::Text(dlg, IDC_ADDRESS), "127.0.0.1");
    EXPECT_EQ(ProgramRun::Text(dlg, IDC_LOGIN_PASSWORD), "");
    EXPECT_EQ(ProgramRun::Text(dlg, IDC_ADMIN_PASSWORD), "");
  });
  EXPECT_FALSE(run.check.bWaited);
  EXPECT_TRUE(platform::MessageBoxHistory().empty());
  // The probe logged in with an empty password and went no further than the
  // preparation: nothing about TFTP was asked or changed.
  EXPECT_EQ(sim.Transcript().find("tftp"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Answers, RouterFoundTest,
                         ::testing::Values(FoundCase{"Prepared", {}},
                                           FoundCase{"LoginPasswordSet", {"--login-password", "secret"}},
                                           FoundCase{"AdminPasswordSet", {"--admin-password", "admin"}},
                                           FoundCase{"AdminBusy", {"--admin-busy"}},
                                           FoundCase{"OtherModel", {"--model", "ZBN31x"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RouterCheckTest, NoReplyShowsTheErrorAndTheHintAndWaitsForOk) {
  RouterSim sim({"--console-silent"});
  ASSERT_TRUE(sim.Ready());
  apptest::WriteSettings(apptest::History({"127.0.0.1"}, "127.0.0.1"));
  ProgramRun run;
  run.Run([&](CUpgradeDlg& dlg) { EXPECT_EQ(ProgramRun::Text(dlg, IDC_ADDRESS), "127.0.0.1"); });
  ASSERT_TRUE(run.check.bWaited);
  EXPECT_EQ(Utf8(run.check.strStatus), "ﾙｰﾀからの応答がありません");
  EXPECT_EQ(Utf8(run.check.strHint), HINT);
  EXPECT_EQ(run.check.strCaption, TITLE);
  // The greeting and the password each waited their 10 s on the test clock.
  EXPECT_GE(run.check.nClockMs, 20000);
  EXPECT_LT(run.check.nClockMs, 30000);
  EXPECT_TRUE(platform::MessageBoxHistory().empty());
}

TEST_F(RouterCheckTest, OkStaysDisabledWhileTheCheckRuns) {
  RouterSim sim({"--console-silent"});
  ASSERT_TRUE(sim.Ready());
  apptest::WriteSettings(apptest::History({"127.0.0.1"}, "127.0.0.1"));
  ProgramRun run;
  int seen = 0;
  bool okWasEnabled = false;
  bool escapeSent = false;
  run.onIdle = [&] {
    auto* check = dynamic_cast<CRouterCheckDlg*>(CDialog::ActiveModal());
    if (check == nullptr || check->GetRunState() != CHECK_CONNECT) return;
    ++seen;
    okWasEnabled |= check->GetDlgItem(IDOK)->IsWindowEnabled() != FALSE;
    EXPECT_EQ(Utf8(check->GetDlgItem(IDC_CHECK_STATUS)->GetText()), "ルータを検索しています...");
    EXPECT_EQ(Utf8(check->GetDlgItem(IDC_CHECK_HINT)->GetText()), "しばらくお待ちください。");
    // The user's Esc and a click on OK while the console waits are thrown away.
    if (!escapeSent) {
      escapeSent = true;
      platform::input::PressKey(check->GetSafeHwnd(), VK_ESCAPE);
      platform::input::Click(check->GetDlgItem(IDOK)->GetSafeHwnd());
    }
  };
  run.Run(nullptr);
  EXPECT_GT(seen, 0);
  EXPECT_FALSE(okWasEnabled);
  EXPECT_TRUE(run.check.bWaited);  // the Esc did not end it
}

struct RefusedCase {
  const char* name;
  const char* address;
  const char* utf8Status;
};

class RouterRefusedTest : public RouterCheckTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RouterRefusedTest, ARefusalAtOnceShowsItsTextWithoutWaiting) {
  apptest::WriteSettings(apptest::History({GetParam().address}, GetParam().address));
  ProgramRun run;
  run.Run([&](CUpgradeDlg& dlg) { EXPECT_EQ(ProgramRun::Text(dlg, IDC_ADDRESS), GetParam().address); });
  ASSERT_TRUE(run.check.bWaited);
  EXPECT_EQ(Utf8(run.check.strStatus), GetParam().utf8Status);
  EXPECT_EQ(Utf8(run.check.strHint), HINT);
  EXPECT_EQ(run.check.nClockMs, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, RouterRefusedTest,
    ::testing::Values(RefusedCase{"NotDottedDecimal", "999.1.1.1", "指定されたIPｱﾄﾞﾚｽが無効です"},
                      RefusedCase{"HostName", "router.local", "指定されたIPｱﾄﾞﾚｽが無効です"},
                      RefusedCase{"Unreachable", "192.168.0.1", "ﾈｯﾄﾜｰｸﾃﾞﾊﾞｲｽがｵｰﾌﾟﾝできません"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
