// Whole upgrade runs against the simulated router on ports 23 and 69: a
// successful write, a router's TFTP ERROR, a transfer time-out, a refused
// login, a router error or a console that goes away while the TFTP host is
// read, the dialog's behaviour while a run is active, and console error
// events that arrive while no exchange waits, in a run and in the router
// check.
#include <gtest/gtest.h>

#include <cstring>

#include "texts/error_message.h"
#include "app/resources/app_resources.h"
#include "app/router_check_dialog.h"
#include "app_harness.h"
#include "platform/dialog_input.h"
#include "platform/dialog_view.h"
#include "platform/message_box.h"
#include "platform/sjis_text.h"
#include "device/zbn30e_image.h"

namespace {

using apptest::ProgramRun;
using apptest::RouterSim;

std::string Utf8(const std::string& sjis) { return platform::SjisToUtf8(sjis); }

std::vector<std::string> MessageTexts() {
  std::vector<std::string> texts;
  for (const platform::MessageBoxRecord& box : platform::MessageBoxHistory()) texts.push_back(Utf8(box.text));
  return texts;
}

using apptest::ImageBytes;

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

const std::vector<int> INPUTS = {IDC_ADDRESS, IDC_LOGIN_PASSWORD, IDC_ADMIN_PASSWORD, IDC_SEPARATE_ADMIN,
                                 IDC_EXECUTE, IDCANCEL};

class UpgradeRunTest : public ::testing::Test {
 protected:
  void Start(const std::vector<std::string>& options) {
    sim = std::make_unique<RouterSim>(options);
    ASSERT_TRUE(sim->Ready());
    apptest::WriteSettings(apptest::History({"10.0.0.7"}, "127.0.0.1"));
    settingsBefore = apptest::ReadFile("ZB-FirmcastV080.dat");
  }
  static void ExpectInputsEnabled(CUpgradeDlg& dlg) {
    for (int id : INPUTS) EXPECT_TRUE(ProgramRun::Enabled(dlg, id)) << id;
  }

  apptest::ScratchWorkDir dir;
  std::unique_ptr<RouterSim> sim;
  std::string settingsBefore;
};

TEST_F(UpgradeRunTest, ASuccessfulRunWritesTheImageRemembersTheAddressAndSavesAtExit) {
  Start({});
  ProgramRun run;
  run.Run([&](CUpgradeDlg& dlg) {
    EXPECT_EQ(ProgramRun::Text(dlg, IDC_ADDRESS), "127.0.0.1");
    run.Execute(dlg);
    EXPECT_TRUE(platform::MessageBoxHistory().empty()) << MessageTexts()[0];
    EXPECT_EQ(Utf8(ProgramRun::Text(dlg, IDC_STATUS)), "転送は正常に終了しました");
    EXPECT_EQ(ProgramRun::Text(dlg, IDC_PERCENT), "100");
    EXPECT_EQ(dlg.GetDlgItem(IDC_PROGRESS)->GetPos(), 100);
    EXPECT_EQ(dlg.GetDlgItem(IDC_ADDRESS)->Items(), (std::vector<std::string>{"10.0.0.7", "127.0.0.1"}));
    ExpectInputsEnabled(dlg);
    EXPECT_EQ(dlg.GetFocus(), ProgramRun::Control(dlg, IDC_ADDRESS));
    EXPECT_EQ(dlg.GetSession().Tftp().GetState(), TFTP_IDLE);
    // Nothing is written before the program ends.
    EXPECT_EQ(apptest::ReadFile("ZB-FirmcastV080.dat"), settingsBefore);
    // The next change of any input clears the final status.
    run.SetText(dlg, IDC_LOGIN_PASSWORD, "x");
    EXPECT_EQ(ProgramRun::Text(dlg, IDC_STATUS), "");
    EXPECT_EQ(ProgramRun::Text(dlg, IDC_PERCENT), "0");
  });
  EXPECT_TRUE(sim->Stored("exec") == ImageBytes()) << sim->Stored("exec").size() << " bytes stored";
  const std::string typed = sim->Transcript();
  EXPECT_EQ(Count(typed, "show tftp\r"), 1u);
  EXPECT_EQ(Count(typed, "tftp host 127.0.0.1\r"), 1u);
  EXPECT_EQ(Count(typed, "tftp host none"), 0u);  // the router keeps this PC as its TFTP host
  EXPECT_EQ(apptest::ReadSettings(), apptest::History({"10.0.0.7", "127.0.0.1"}, "127.0.0.1"));
}

// Without a login password the router greets with its model name before the
// first prompt; the reply to the empty password holds only the prompt.
TEST_F(UpgradeRunTest, ARouterWithoutALoginPromptIsUpgradedToo) {
  Start({"--no-login-prompt"});
  ProgramRun run;
  run.Run([&](CUpgradeDlg& dlg) {
    run.Execute(dlg);
    EXPECT_TRUE(platform::MessageBoxHistory().empty()) << MessageTexts()[0];
    EXPECT_EQ(Utf8(ProgramRun::Text(dlg, IDC_STATUS)), "転送は正常に終了しました");
  });
  EXPECT_TRUE(sim->Stored("exec") == ImageBytes()) << sim->Stored("exec").size() << " bytes stored";
  EXPECT_EQ(apptest::ReadSettings(), apptest::History({"10.0.0.7", "127.0.0.1"}, "127.0.0.1"));
}

// The window program does not answer the router's pager: a "show tftp"
// reply the pager cuts ends at the pager prompt, and the next command line
// goes out as it is, nothing typed for the pager in between.
TEST_F(UpgradeRunTest, ThePagerOfAPagedShowTftpIsNotAnswered) {
  Start({"--tftp-host", "any", "--page-lines", "2", "--reply-size", "400"});
  ProgramRun run;
  run.Run([&](CUpgradeDlg& dlg) { run.Execute(dlg); });
  const std::string typed = sim->Transcript();
  EXPECT_EQ(Count(typed, "show tftp\r"), 1u);
  EXPECT_NE(typed.find("console info off\rshow tftp\rtftp host 127.0.0.1\r"), std::string::npos) << typed;
}

TEST_F(UpgradeRunTest, ARouterErrorIsShownWithItsTextAndTheTftpHostIsSetToNone) {
  Start({"--tftp-error-at", "1000:Flash busy"});
  ProgramRun run;
  run.Run([&](CUpgradeDlg& dlg) {
    run.Execute(dlg);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"相手先からｴﾗｰ通知がありました\n<Flash busy>"});
    EXPECT_EQ(Utf8(ProgramRun::Text(dlg, IDC_STATUS)), "転送は失敗しました");
    // 999 blocks of 512 bytes were acknowledged: the percentage stays there.
    EXPECT_EQ(ProgramRun::Text(dlg, IDC_PERCENT), "52");
    EXPECT_EQ(dlg.GetDlgItem(IDC_PROGRESS)->GetPos(), 52);
    EXPECT_EQ(dlg.GetDlgItem(IDC_ADDRESS)->Items(), std::vector<std::string>{"10.0.0.7"});
    ExpectInputsEnabled(dlg);
    EXPECT_EQ(dlg.GetSession().Console().IsSessionOpen(), 0);
  });
  const std::string typed = sim->Transcript();
  // Allowed for this PC, then, after a second complete login, closed again.
  std::size_t allowed = typed.find("tftp host 127.0.0.1\r");
  std::size_t closed = typed.find("tftp host none\r");
  ASSERT_NE(allowed, std::string::npos);
  ASSERT_NE(closed, std::string::npos);
  EXPECT_LT(allowed, closed);
  EXPECT_EQ(Count(typed.substr(allowed), "console info off\r"), 1u);
  EXPECT_TRUE(typed.ends_with("tftp host none\r"));
  EXPECT_FALSE(sim->HasStored("exec"));
  // A failed upgrade leaves the settings file as it was.
  EXPECT_EQ(apptest::ReadFile("ZB-FirmcastV080.dat"), settingsBefore);
}

TEST_F(UpgradeRunTest, ASilentTftpServerTimesOutAndNoCloseRequestEndsTheDialogMeanwhile) {
  Start({"--tftp-silent"});
  ProgramRun run;
  int closeRequests = 0;
  CUpgradeDlg* mainDlg = nullptr;
  run.onIdle = [&] {
    // While the transfer waits, the user tries every way out.
    if (mainDlg == nullptr || mainDlg->GetSession().Tftp().GetState() == TFTP_IDLE || closeRequests > 0) return;
    if (CDialog::ActiveModal() != mainDlg) return;
    ++closeRequests;
    for (int id : INPUTS) EXPECT_FALSE(ProgramRun::Enabled(*mainDlg, id)) << id;
    mainDlg->PostMessage(WM_CLOSE);
    platform::input::PressKey(mainDlg->GetSafeHwnd(), VK_ESCAPE);
    platform::input::PressKey(mainDlg->GetSafeHwnd(), VK_F4, platform::KEYF_ALT);
    platform::input::Click(ProgramRun::Control(*mainDlg, IDCANCEL));
  };
  run.Run([&](CUpgradeDlg& dlg) {
    mainDlg = &dlg;
    std::int64_t before = run.ElapsedClockMs();
    run.Execute(dlg);
    EXPECT_EQ(closeRequests, 1);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"相手からの応答がありません"});
    EXPECT_EQ(Utf8(ProgramRun::Text(dlg, IDC_STATUS)), "転送は失敗しました");
    EXPECT_EQ(ProgramRun::Text(dlg, IDC_PERCENT), "0");
    // Five sendings of the request, 5 s apart, on the test clock.
    EXPECT_GE(run.ElapsedClockMs() - before, 25000);
    ExpectInputsEnabled(dlg);
  });
  EXPECT_TRUE(run.bOpenAfterScript) << "a close request ended the dialog during the run";
  EXPECT_TRUE(sim->Transcript().ends_with("tftp host none\r"));
  EXPECT_EQ(Count(sim->Log(), "WRQ"), 5u) << sim->Log();
}

TEST_F(UpgradeRunTest, TheRouterWritingItsFlashIsShownUntilItsLateAcknowledgement) {
  // The final (empty) block is acknowledged 2 s after it first arrives; its
  // repeats meanwhile get no answer, so the program goes on to the flash wait.
  Start({"--tftp-delay-final-ack", "2000"});
  ProgramRun run;
  CUpgradeDlg* mainDlg = nullptr;
  std::string flashStatus, flashPercent;
  run.holdClock = [&] { return mainDlg != nullptr && mainDlg->GetSession().Tftp().GetState() == TFTP_WRITING_FLASH; };
  run.onIdle = [&] {
    if (mainDlg == nullptr || mainDlg->GetSession().Tftp().GetState() != TFTP_WRITING_FLASH || !flashStatus.empty())
      return;
    flashStatus = Utf8(ProgramRun::Text(*mainDlg, IDC_STATUS));
    flashPercent = ProgramRun::Text(*mainDlg, IDC_PERCENT);
  };
  run.Run([&](CUpgradeDlg& dlg) {
    mainDlg = &dlg;
    run.Execute(dlg);
    mainDlg = nullptr;
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
    EXPECT_EQ(Utf8(ProgramRun::Text(dlg, IDC_STATUS)), "転送は正常に終了しました");
    EXPECT_EQ(dlg.GetDlgItem(IDC_ADDRESS)->Items(), (std::vector<std::string>{"10.0.0.7", "127.0.0.1"}));
  });
  EXPECT_EQ(flashStatus, "FROM に書き込みしています...");
  EXPECT_EQ(flashPercent, "100");  // every full block was acknowledged before
  EXPECT_TRUE(sim->Stored("exec") == ImageBytes());
}

TEST_F(UpgradeRunTest, AWrongLoginPasswordGivesOneMessageAndTouchesNothing) {
  Start({"--login-password", "secret", "--admin-password", "secret"});
  ProgramRun run;
  run.Run([&](CUpgradeDlg& dlg) {
    run.SetText(dlg, IDC_LOGIN_PASSWORD, "wrong");
    run.Execute(dlg);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"指定されたﾛｸﾞｲﾝﾊﾟｽﾜｰﾄﾞが無効です"});
    ExpectInputsEnabled(dlg);
    EXPECT_EQ(ProgramRun::Text(dlg, IDC_STATUS), "");
    // The right one then works.
    platform::ClearMessageBoxHistory();
    run.SetText(dlg, IDC_LOGIN_PASSWORD, "secret");
    run.Execute(dlg);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
    EXPECT_EQ(ProgramRun::Text(dlg, IDC_PERCENT), "100");
  });
  EXPECT_EQ(Count(sim->Transcript(), "show tftp"), 1u);
  EXPECT_TRUE(sim->Stored("exec") == ImageBytes()) << sim->Stored("exec").size() << " bytes stored";
}

TEST_F(UpgradeRunTest, TheConsoleGoingAwayWhileTheTftpHostIsReadGivesOneMessageAndClosesTheSession) {
  // The preparation types 41 bytes; the router hangs up on the 43rd, inside
  // "show tftp".
  Start({"--close-after", "43"});
  ProgramRun run;
  run.Run([&](CUpgradeDlg& dlg) {
    run.Execute(dlg);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"ｻｰﾊﾞ側から強制切断されました"});
    EXPECT_EQ(dlg.GetSession().Console().IsSessionOpen(), 0);
    ExpectInputsEnabled(dlg);
    EXPECT_EQ(dlg.GetSession().Tftp().GetState(), TFTP_IDLE);
  });
  EXPECT_EQ(Count(sim->Transcript(), "tftp host"), 0u);
  EXPECT_FALSE(sim->HasStored("exec"));
}

TEST_F(UpgradeRunTest, ARouterErrorWhileTheTftpHostIsReadGivesOneMessageAndClosesTheSession) {
  Start({"--refuse", "show tftp"});
  ProgramRun run;
  run.Run([&](CUpgradeDlg& dlg) {
    run.Execute(dlg);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"ﾙｰﾀからｴﾗｰｽﾃｰﾀｽを受け取りました"});
    EXPECT_EQ(dlg.GetSession().Console().IsSessionOpen(), 0);
    ExpectInputsEnabled(dlg);
    EXPECT_EQ(dlg.GetSession().Tftp().GetState(), TFTP_IDLE);
  });
  EXPECT_EQ(Count(sim->Transcript(), "show tftp\r"), 1u);
  EXPECT_EQ(Count(sim->Transcript(), "tftp host"), 0u);
  EXPECT_FALSE(sim->HasStored("exec"));
  EXPECT_EQ(apptest::ReadFile("ZB-FirmcastV080.dat"), settingsBefore);
}

TEST_F(UpgradeRunTest, InputsAreDisabledAndKeysThrownAwayWhileTheConsoleWaits) {
  Start({"--silent-after-login"});
  ProgramRun run;
  CUpgradeDlg* mainDlg = nullptr;
  int waitsSeen = 0;
  run.onIdle = [&] {
    if (mainDlg == nullptr || mainDlg->GetRunState() == RUN_IDLE) return;
    if (mainDlg->GetSession().Console().GetExchangeState() != EXCHANGE_WAITING) return;
    ++waitsSeen;
    for (int id : INPUTS) EXPECT_FALSE(ProgramRun::Enabled(*mainDlg, id)) << id;
    EXPECT_EQ(ProgramRun::Text(*mainDlg, IDC_STATUS), "");
    // Typing, Esc, a click on Exit, Alt+A: all thrown away, now and later.
    platform::input::Type(ProgramRun::Control(*mainDlg, IDC_ADDRESS), "99");
    platform::input::PressKey(mainDlg->GetSafeHwnd(), VK_ESCAPE);
    platform::input::Click(ProgramRun::Control(*mainDlg, IDCANCEL));
    platform::input::PressKey(mainDlg->GetSafeHwnd(), 'A', platform::KEYF_ALT);
  };
  run.Run([&](CUpgradeDlg& dlg) {
    mainDlg = &dlg;
    run.Execute(dlg);
    run.PumpPending();
    EXPECT_GT(waitsSeen, 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"ﾙｰﾀからの応答がありません"});
    EXPECT_EQ(ProgramRun::Text(dlg, IDC_ADDRESS), "127.0.0.1");
    EXPECT_EQ(CDialog::ActiveModal(), &dlg);  // no About box either
    ExpectInputsEnabled(dlg);
    mainDlg = nullptr;
  });
  EXPECT_TRUE(run.bOpenAfterScript) << "a key thrown away reached the dialog";
}

// A console error event that arrives while the session is open and no
// exchange waits is shown by the dialog that runs the session: a local
// failure (bit 0x8000) closes the session before its box opens, a router's
// refusal (318 to 322) leaves it open. In a run the event comes while the
// box of a refused "show tftp" is open; in the router check it is sent
// between the step that opened the session and the one that closes it.
struct IdleEventCase {
  const char* name;
  bool duringCheck;
  UINT message;
  int code;
};

void PrintTo(const IdleEventCase& c, std::ostream* os) { *os << c.name; }

class IdleConsoleEventTest : public UpgradeRunTest, public ::testing::WithParamInterface<IdleEventCase> {};

TEST_P(IdleConsoleEventTest, IsShownAndClosesTheSessionOnlyForALocalFailure) {
  const IdleEventCase& c = GetParam();
  const bool closes = (c.code & 0x8000) != 0;
  Start(c.duringCheck ? std::vector<std::string>{} : std::vector<std::string>{"--refuse", "show tftp"});
  ProgramRun run;
  bool injected = false;
  CUpgradeDlg* mainDlg = nullptr;
  CRouterCheckDlg* checkDlg = nullptr;
  // The session of the dialog that runs it: the router check's own, or the
  // main dialog's run.
  auto console = [&]() -> CRouterConsole& {
    return (c.duringCheck ? checkDlg->GetSession() : mainDlg->GetSession()).Console();
  };
  std::vector<int> openAtBox;  // the session's open flag as each box opened
  platform::SetMessageBoxHandler([&](const platform::MessageBoxRecord& box) {
    openAtBox.push_back(console().IsSessionOpen());
    if (!c.duringCheck && !injected) {
      injected = true;
      ::PostMessage(box.owner, c.message, CONSOLE_EVENT_ERROR, c.code);
    }
  });
  // Boxes are answered once everything queued has run, innermost first.
  run.onIdle = [] {
    if (HWND box = platform::OpenMessageBox()) platform::AnswerMessageBox(box);
  };
  platform::SetUiServiceHook([&] {
    auto* check = dynamic_cast<CRouterCheckDlg*>(CDialog::ActiveModal());
    if (check != nullptr) checkDlg = check;
    if (!c.duringCheck || injected || check == nullptr || check->GetRunState() != CHECK_DISCONNECT) return;
    if (check->GetSession().Console().IsSessionOpen() != 1) return;
    injected = true;
    check->SendMessage(c.message, CONSOLE_EVENT_ERROR, c.code);
  });
  run.Run([&](CUpgradeDlg& dlg) {
    mainDlg = &dlg;
    if (!c.duringCheck) run.Execute(dlg);
    // The router check's session went with its dialog; the run's is closed.
    EXPECT_EQ(dlg.GetSession().Console().IsSessionOpen(), 0);
    EXPECT_EQ(dlg.GetSession().Console().GetSocket(), nullptr);
    ExpectInputsEnabled(dlg);
    mainDlg = nullptr;
  });
  platform::SetUiServiceHook(nullptr);
  platform::SetMessageBoxHandler(nullptr);

  EXPECT_TRUE(injected);
  std::vector<std::string> boxes;
  for (const platform::MessageBoxRecord& box : platform::MessageBoxHistory()) boxes.push_back(box.text);
  const std::string shown = CErrorMessage::BuildMessage(c.code, nullptr);
  if (c.duringCheck) {
    EXPECT_EQ(boxes, std::vector<std::string>{shown});
    EXPECT_EQ(openAtBox, std::vector<int>{closes ? 0 : 1});
    EXPECT_FALSE(run.check.bWaited);  // a router answered: the check closed itself
  } else {
    EXPECT_EQ(boxes, (std::vector<std::string>{CErrorMessage::BuildMessage(318, nullptr), shown}));
    EXPECT_EQ(openAtBox, (std::vector<int>{1, closes ? 0 : 1}));
    EXPECT_EQ(Count(sim->Transcript(), "tftp host"), 0u);
  }
  EXPECT_EQ(Count(sim->Log(), "WRQ"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Events, IdleConsoleEventTest,
    ::testing::Values(IdleEventCase{"RunServerClosed", false, WM_CONSOLE_EVENT, 33071},
                      IdleEventCase{"RunNetDevice", false, WM_CONSOLE_SOCKET_EVENT, 33055},
                      IdleEventCase{"RunRouterError", false, WM_CONSOLE_EVENT, 318},
                      IdleEventCase{"RunAlreadyConnected", false, WM_CONSOLE_SOCKET_EVENT, 322},
                      IdleEventCase{"CheckReceiveFailed", true, WM_CONSOLE_EVENT, 33058},
                      IdleEventCase{"CheckNetDevice", true, WM_CONSOLE_SOCKET_EVENT, 33055},
                      IdleEventCase{"CheckCodeOutsideTheTable", true, WM_CONSOLE_EVENT, 320},
                      IdleEventCase{"CheckNoFreeConnection", true, WM_CONSOLE_SOCKET_EVENT, 321}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
