// Whole upgrade runs through the headless main dialog against a faulty
// simulated router: every run ends with the right messages (or none), the
// inputs back, the router's TFTP host set to none after a failed transfer
// when the router can still be reached, and the settings file touched only
// after a success.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "texts/error_message.h"
#include "app/resources/app_resources.h"
#include "app_harness.h"
#include "platform/message_box.h"
#include "platform/sjis_text.h"
#include "router_sim_process.h"
#include "sim_router.h"
#include "device/zbn30e_image.h"
#include "tftp/tftp_client.h"
#include "udp_relay.h"

namespace {

using apptest::ProgramRun;
using apptest::RouterSim;

constexpr int ERR_NET_DEVICE_CODE = 33055;  // a socket notification carried an error
constexpr int ERR_ROUTER_ERROR_CODE = 318;   // the console answered with its error text

std::vector<std::string> Shown() {
  std::vector<std::string> texts;
  for (const platform::MessageBoxRecord& box : platform::MessageBoxHistory()) texts.push_back(box.text);
  return texts;
}

std::string Message(int code, const char* extra = nullptr) { return CErrorMessage::BuildMessage(code, extra); }

using apptest::ImageBytes;

// "転送は失敗しました" (the transfer failed), "転送は正常に終了しました"
// (the transfer ended normally).
const std::string kFailedStatus = "転送は失敗しました";
const std::string kSucceededStatus = "転送は正常に終了しました";

enum class Cleanup {
  NONE_SET,       // the TFTP host was set to none after the failure
  HOST_KEPT,      // the router still names this PC (success, or unreachable for the clean-up)
  NEVER_ALLOWED,  // the run stopped before this PC was allowed
  REFUSED,        // the router refused to allow this PC: the run stopped there
};

struct RunCase {
  const char* name;
  std::vector<std::string> simOptions;
  std::vector<std::string> messages;  // Shift_JIS texts of the boxes shown, in order
  std::string status;                 // UTF-8
  std::string percent;  // "*": whatever was reached
  Cleanup cleanup;
  bool imageStored;
  bool remembered;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class WholeRunFaultTest : public ::testing::TestWithParam<RunCase> {
 protected:
  apptest::ScratchWorkDir dir;
};

TEST_P(WholeRunFaultTest, EndsAsStated) {
  const RunCase& c = GetParam();
  RouterSim sim(c.simOptions);
  ASSERT_TRUE(sim.Ready());
  apptest::WriteSettings(apptest::History({"10.0.0.7"}, "127.0.0.1"));
  const std::string settingsBefore = apptest::ReadFile("ZB-FirmcastV080.dat");

  ProgramRun run;
  run.Run([&](CUpgradeDlg& dlg) {
    run.Execute(dlg);
    EXPECT_EQ(Shown(), c.messages);
    EXPECT_EQ(platform::SjisToUtf8(ProgramRun::Text(dlg, IDC_STATUS)), c.status);
    if (c.percent != "*") {
      EXPECT_EQ(ProgramRun::Text(dlg, IDC_PERCENT), c.percent);
    }
    for (int id : {IDC_ADDRESS, IDC_LOGIN_PASSWORD, IDC_EXECUTE, IDCANCEL})
      EXPECT_TRUE(ProgramRun::Enabled(dlg, id)) << id;
    EXPECT_EQ(dlg.GetSession().Console().IsSessionOpen(), 0);
    EXPECT_EQ(dlg.GetSession().Console().GetSocket(), nullptr);
    EXPECT_EQ(dlg.GetSession().Tftp().GetState(), TFTP_IDLE);
  });
  EXPECT_TRUE(run.bOpenAfterScript);

  const std::string typed = sim.Transcript();
  switch (c.cleanup) {
    case Cleanup::NONE_SET:
      EXPECT_NE(typed.find("tftp host 127.0.0.1\r"), std::string::npos);
      EXPECT_TRUE(typed.ends_with("tftp host none\r")) << typed;
      break;
    case Cleanup::HOST_KEPT:
      EXPECT_TRUE(typed.ends_with("tftp host 127.0.0.1\r")) << typed;
      break;
    case Cleanup::NEVER_ALLOWED:
      EXPECT_EQ(typed.find("tftp host 127.0.0.1\r"), std::string::npos);
      EXPECT_EQ(typed.find("tftp host none"), std::string::npos);
      EXPECT_EQ(sim.Log().find("WRQ"), std::string::npos) << "a transfer started";
      break;
    case Cleanup::REFUSED:
      EXPECT_TRUE(typed.ends_with("show tftp\rtftp host 127.0.0.1\r")) << typed;
      EXPECT_EQ(sim.Log().find("WRQ"), std::string::npos) << "a transfer started";
      break;
  }
  EXPECT_EQ(sim.HasStored("exec") && sim.Stored("exec") == ImageBytes(), c.imageStored);
  if (c.remembered)
    EXPECT_EQ(apptest::ReadSettings(), apptest::History({"10.0.0.7", "127.0.0.1"}, "127.0.0.1"));
  else
    EXPECT_EQ(apptest::ReadFile("ZB-FirmcastV080.dat"), settingsBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WholeRunFaultTest,
    ::testing::Values(
        // DATA 960 goes unanswered five times: 959 blocks were acknowledged.
        RunCase{"TransferTimesOutInTheMiddle", {"--tftp-drop-ack", "960:5"}, {Message(ERR_TFTP_TIMEOUT)},
                kFailedStatus, "49", Cleanup::NONE_SET, false, false},
        // The router stores the image but never acknowledges the final block,
        // not even within the flash wait.
        RunCase{"FinalAcknowledgementNeverComes", {"--tftp-drop-ack", "1921:1000"}, {Message(ERR_TFTP_TIMEOUT)},
                kFailedStatus, "100", Cleanup::NONE_SET, true, false},
        RunCase{"RouterErrorAtTheLastBlock", {"--tftp-error-at", "1921:Checksum error"},
                {Message(ERR_TFTP_PEER_ERROR, "Checksum error")}, kFailedStatus, "100", Cleanup::NONE_SET, false,
                false},
        // The router goes away once the preparation is over (its first
        // console session is the router check at start-up): one message for
        // the transfer; the clean-up login fails without a word and the
        // router keeps this PC as its TFTP host.
        RunCase{"RouterGoneAfterThePreparation", {"--max-sessions", "2"}, {Message(ERR_TFTP_TIMEOUT)}, kFailedStatus,
                "*", Cleanup::HOST_KEPT, false, false},
        // Reset in the middle of "tftp host 127.0.0.1": one message, no
        // transfer.
        // The router answers "tftp host 127.0.0.1" with its error text: one
        // message, the session closed, no transfer.
        RunCase{"RouterRefusesThisPcAsTftpHost", {"--refuse", "tftp host 127.0.0.1"}, {Message(ERR_ROUTER_ERROR_CODE)}, "",
                "0", Cleanup::REFUSED, false, false},
        RunCase{"ConsoleResetWhileTheTftpHostIsSet", {"--reset-after", "60"}, {Message(ERR_NET_DEVICE_CODE)}, "", "0",
                Cleanup::NEVER_ALLOWED, false, false},
        RunCase{"HostileButWorkingConsole",
                {"--lang", "sjis", "--garbage", "iac-flood", "--garbage", "nul-flood", "--garbage", "bad-sjis",
                 "--split-telnet", "--write-gap-ms", "0"},
                {}, kSucceededStatus, "100", Cleanup::HOST_KEPT, true, true}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

TEST(WholeRunAfterAFailure, TheNextRunSucceeds) {
  // The router leaves the first five arrivals of the final block unanswered
  // (for its whole life): the first run ends after the flash wait with a
  // time-out and sets the TFTP host to none; the second run, in the same
  // program, upgrades.
  apptest::ScratchWorkDir dir;
  RouterSim sim({"--tftp-drop-ack", "1921:5"});
  ASSERT_TRUE(sim.Ready());
  apptest::WriteSettings(apptest::History({"10.0.0.7"}, "127.0.0.1"));
  ProgramRun run;
  run.Run([&](CUpgradeDlg& dlg) {
    const std::int64_t start = run.ElapsedClockMs();
    run.Execute(dlg);
    EXPECT_EQ(Shown(), std::vector<std::string>{Message(ERR_TFTP_TIMEOUT)});
    EXPECT_GE(run.ElapsedClockMs() - start, std::int64_t{TFTP_WAIT_MS} * 5 + TFTP_FLASH_WAIT_MS);
    EXPECT_TRUE(sim.Transcript().ends_with("tftp host none\r"));
    platform::ClearMessageBoxHistory();
    run.Execute(dlg);
    EXPECT_EQ(Shown(), std::vector<std::string>{});
    EXPECT_EQ(platform::SjisToUtf8(ProgramRun::Text(dlg, IDC_STATUS)), kSucceededStatus);
    EXPECT_EQ(ProgramRun::Text(dlg, IDC_PERCENT), "100");
  });
  EXPECT_TRUE(sim.Transcript().ends_with("tftp host 127.0.0.1\r"));
  EXPECT_TRUE(sim.Stored("exec") == ImageBytes());
  EXPECT_EQ(apptest::ReadSettings(), apptest::History({"10.0.0.7", "127.0.0.1"}, "127.0.0.1"));
}

TEST(WholeRunOverALossyLink, OnePercentLossBothWaysStillUpgradesAndRemembers) {
  apptest::ScratchWorkDir dir;
  // The console on 127.0.0.1:23; the TFTP server on 127.0.0.2:69 behind a
  // relay on 127.0.0.1:69 that loses 1 % of the datagrams each way.
  console_test::CSimRouter console({});  // console only
  ASSERT_TRUE(console.Ready());
  RouterSimProcess tftp(TFTP_SERVER_PORT, {"--bind", "127.0.0.2"}, false);
  ASSERT_TRUE(tftp.Ready());
  apptest::WriteSettings(apptest::History({"10.0.0.7"}, "127.0.0.1"));

  // The clock jumps after 50 ms of real quiet (each loss waits that long).
  ProgramRun run(50);
  faults::CUdpRelay relay;
  ASSERT_TRUE(relay.Ok());
  int lost = 0;
  relay.SetRule([&](faults::CUdpRelay&, const faults::RelayRecord& r) {
    const int block = Opcode(r.bytes) == TFTP_OP_WRQ ? 0 : BlockOf(r.bytes);
    const std::uint64_t key = (std::uint64_t{r.dir == faults::Direction::TO_ROUTER ? 3u : 4u} << 40) |
                              (static_cast<std::uint64_t>(block) << 8) | static_cast<std::uint64_t>(r.copy);
    if (r.copy == 1 && faults::PseudoRandomHit(key, 10)) {
      ++lost;
      return faults::RelayAction::Drop();
    }
    return faults::RelayAction::Forward();
  });
  run.Run([&](CUpgradeDlg& dlg) {
    run.Execute(dlg);
    EXPECT_EQ(Shown(), std::vector<std::string>{});
    EXPECT_EQ(platform::SjisToUtf8(ProgramRun::Text(dlg, IDC_STATUS)), kSucceededStatus);
    EXPECT_EQ(ProgramRun::Text(dlg, IDC_PERCENT), "100");
  });
  EXPECT_GT(lost, 10);
  RecordProperty("lost", lost);
  EXPECT_TRUE(tftp.ReadStored("exec") == ImageBytes());
  EXPECT_TRUE(console.Transcript().ends_with("tftp host 127.0.0.1\r"));
  EXPECT_EQ(apptest::ReadSettings(), apptest::History({"10.0.0.7", "127.0.0.1"}, "127.0.0.1"));
}

}  // namespace
