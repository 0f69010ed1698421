// The command line program's upgrade and check, run in this process on a
// loop with a test clock (protocol waits take no real time) against the
// simulated router on 127.0.1.7, with Ctrl-C raised as a real SIGINT that
// reaches the run through the signal pipe and the loop's poll().
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/app_harness.h"
#include "cli/check_command.h"
#include "cli/cli_language.h"
#include "cli/cli_texts.h"
#include "cli/cli_window.h"
#include "cli/progress_display.h"
#include "fleet/report_line.h"
#include "platform/signal_pipe.h"
#include "cli/upgrade_command.h"
#include "platform/clock.h"
#include "platform/message_loop.h"
#include "device/zbn30e_image.h"

namespace {

constexpr char ADDRESS[] = "127.0.1.7";
constexpr char PASSWORD[] = "Zq9#pw";

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What the run showed; onChange may raise a signal at a chosen moment.
class RecordingDisplay final : public cli::IProgressDisplay {
 public:
  void Status(const std::string& text) override {
    statuses.push_back(text);
    if (onStatus) onStatus(text);
    Changed();
  }
  void Percent(int percent) override {
    percents.push_back(percent);
    Changed();
  }
  void Tick(std::int64_t, int flashSeconds) override { lastFlashSeconds = flashSeconds; }
  void Message(const std::string& line) override {
    messages.push_back(line);
    if (line == raiseAgainAfter) ::raise(SIGINT);
  }
  void Finish() override { finished = true; }
  bool WantsTicks() const override { return true; }

  std::vector<std::string> statuses;
  std::vector<int> percents;
  std::vector<std::string> messages;
  int lastFlashSeconds = -1;
  bool finished = false;
  std::function<bool(const RecordingDisplay&)> raiseWhen;
  bool raised = false;
  std::string raiseAgainAfter;  // Ctrl-C once more when this message shows
  std::function<void(const std::string&)> onStatus;  // each status as it shows

 private:
  void Changed() {
    if (!raised && raiseWhen && raiseWhen(*this)) {
      raised = true;
      ::raise(SIGINT);
    }
  }
};

// The program's objects and its loop on a test clock that jumps to the
// next timer whenever nothing happens for a short real time.
class CliRun {
 public:
  CliRun() : m_loop(&m_clock, cli::MakeSignalWaiter(m_signals)) {
    m_loop.SetAutoAdvance(false, 300);
    m_loop.SetIdleHandler([this](std::optional<std::int64_t> next) {
      if (raiseOnIdle && !raisedOnIdle) {
        raisedOnIdle = true;
        ::raise(SIGINT);
        return true;
      }
      if (next && *next > 0) m_clock.Advance(*next);
      return next.has_value();
    });
  }
  std::int64_t NowMs() const { return m_clock.NowMs(); }

  bool raiseOnIdle = false;
  bool raisedOnIdle = false;

 private:
  platform::ManualClock m_clock;
  platform::CSignalPipe m_signals;
  platform::MessageLoop m_loop;
};

enum class Trigger { None, FirstIdle, TransferPrepared, ThirtyPercent, AllBlocksAcknowledged, FlashWrite };

struct UpgradeCase {
  const char* name;
  std::vector<std::string> simOptions;
  Trigger trigger;
  int exitStatus;
  const char* result;
  int code;
  const char* errorLine;  // a message that must have been shown ("" none)
  bool tftpHostTouched;   // a "tftp host" line reached the router
  bool cleanedUp;         // the console's last line is "tftp host none"
  int imageStored;        // the router holds the whole image (1), not (0), either (-1: the
                          // stop may come before or after the last, empty block went out)
  const char* phases;     // the report's phases, in the order they began
};

void PrintTo(const UpgradeCase& c, std::ostream* os) { *os << c.name; }

class CliUpgradeTest : public ::testing::TestWithParam<UpgradeCase> {};

TEST_P(CliUpgradeTest, RunsStopsAndCleansUpAsTheWindowProgramDoes) {
  const UpgradeCase& c = GetParam();
  std::vector<std::string> options = {"--bind", ADDRESS, "--login-password", PASSWORD, "--admin-password", PASSWORD,
                                      "--tftp-host", "10.9.8.7"};
  options.insert(options.end(), c.simOptions.begin(), c.simOptions.end());
  apptest::RouterSim sim(options);
  ASSERT_TRUE(sim.Ready());

  CliRun run;
  RecordingDisplay display;
  const std::string flashText = cli::StatusText(TFTP_WRITING_FLASH);
  std::int64_t flashStartMs = 0;
  switch (c.trigger) {
    case Trigger::None:
      break;
    case Trigger::FirstIdle:
      run.raiseOnIdle = true;
      break;
    case Trigger::TransferPrepared:
      display.raiseWhen = [](const RecordingDisplay& d) {
        return !d.statuses.empty() && d.statuses.back() == cli::StatusText(TFTP_PREPARE);
      };
      break;
    case Trigger::ThirtyPercent:
      display.raiseWhen = [](const RecordingDisplay& d) { return !d.percents.empty() && d.percents.back() >= 30; };
      break;
    case Trigger::AllBlocksAcknowledged:
      // The image's last byte is acknowledged: only the final answer is
      // awaited, and the engine still sends the last block again for a while.
      display.raiseWhen = [&](const RecordingDisplay& d) {
        if (d.percents.empty() || d.percents.back() < 100) return false;
        flashStartMs = run.NowMs();
        return true;
      };
      break;
    case Trigger::FlashWrite:
      display.raiseWhen = [&](const RecordingDisplay& d) {
        if (d.statuses.empty() || d.statuses.back() != flashText) return false;
        flashStartMs = run.NowMs();
        return true;
      };
      break;
  }
  cli::CUpgradeCommand upgrade(ADDRESS, false, display);
  fleet::ReportLine report;
  int status = upgrade.Run(std::string(PASSWORD), std::string(PASSWORD), report);

  EXPECT_EQ(status, c.exitStatus);
  EXPECT_STREQ(fleet::ResultName(report.result), c.result);
  EXPECT_EQ(report.nCode, c.code);
  EXPECT_TRUE(display.finished);
  std::string shown;
  for (const std::string& m : display.messages) shown += m + "\n";
  if (*c.errorLine != '\0') {
    EXPECT_NE(shown.find(c.errorLine), std::string::npos) << shown;
  }
  if (c.trigger != Trigger::None) {
    EXPECT_TRUE(display.raised || run.raisedOnIdle);
  }

  const std::string transcript = sim.Transcript();
  EXPECT_EQ(transcript.find("tftp host") != std::string::npos, c.tftpHostTouched) << transcript;
  EXPECT_EQ(EndsWith(transcript, "tftp host none\r"), c.cleanedUp) << transcript;
  if (c.imageStored >= 0) {
    EXPECT_EQ(sim.HasStored("exec"), c.imageStored == 1);
  }
  if (sim.HasStored("exec")) {
    EXPECT_TRUE(sim.Stored("exec") == apptest::ImageBytes());
  }
  if (c.imageStored == 1 && c.trigger == Trigger::None) {
    EXPECT_EQ(report.nBytes, IMAGE_SIZE);
  }
  if (c.trigger == Trigger::ThirtyPercent) {
    EXPECT_GE(report.nBytes, IMAGE_SIZE * 30 / 100);
    EXPECT_LT(report.nBytes, IMAGE_SIZE);
  }
  if (c.trigger == Trigger::FlashWrite || c.trigger == Trigger::AllBlocksAcknowledged) {
    // Only the waiting stopped: long before the three minutes were over.
    EXPECT_LT(run.NowMs() - flashStartMs, 10'000);
    EXPECT_NE(shown.find(cli::TEXT_FLASH_WRITING), std::string::npos) << shown;
  }
  if (c.trigger == Trigger::FirstIdle) {  // no reply wait ran out
    EXPECT_LT(report.dSeconds, 10.0);
  }

  // The phases the run went through, one after the other on the loop's
  // clock, from the run's start to no later than its end.
  std::string strPhases;
  for (const fleet::PhaseSpan& span : report.vecPhases)
    strPhases += (strPhases.empty() ? "" : " ") + std::string(fleet::TimedPhaseName(span.phase));
  EXPECT_EQ(strPhases, c.phases);
  if (!report.vecPhases.empty()) {
    EXPECT_EQ(report.vecPhases.front().tBegan, report.tStarted);
    EXPECT_LE(report.vecPhases.back().tEnded - report.tStarted,
              std::chrono::milliseconds(static_cast<std::int64_t>(report.dSeconds * 1000)));
  }
  for (std::size_t i = 1; i < report.vecPhases.size(); ++i)
    EXPECT_LE(report.vecPhases[i - 1].tEnded, report.vecPhases[i].tBegan) << i;

  // The run read the router's setting before it changed it.
  if (c.tftpHostTouched) {
    ASSERT_TRUE(report.tftpHostBefore.has_value());
    EXPECT_EQ(report.tftpHostBefore->strMode, "address");
    EXPECT_EQ(report.tftpHostBefore->strAddress, "10.9.8.7");
  }
  // The password appears nowhere the program wrote.
  std::string everything = fleet::WriteReportLine(report) + shown;
  for (const std::string& s : display.statuses) everything += s;
  EXPECT_EQ(everything.find(PASSWORD), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliUpgradeTest,
    ::testing::Values(
        UpgradeCase{"Succeeds", {}, Trigger::None, 0, "ok", 0, "", true, false, true, "console transfer flashing"},
        UpgradeCase{"BadLoginPassword", {"--login-password", "other"}, Trigger::None, 1, "failed", 33074,
                    "error 33074 (0x8132): 指定されたﾛｸﾞｲﾝﾊﾟｽﾜｰﾄﾞが無効です", false, false, false, "console"},
        UpgradeCase{"TftpErrorFromTheRouter", {"--tftp-error-at", "7:disk full"}, Trigger::None, 1, "failed", 33300,
                    "error 33300 (0x8214): 相手先からｴﾗｰ通知がありました <disk full>", true, true, false,
                    "console transfer cleanup"},
        UpgradeCase{"CtrlCWhileTheConsoleIsSilent", {"--console-silent"}, Trigger::FirstIdle, 130, "interrupted", 0,
                    cli::TEXT_STOPPING, false, false, false, "console"},
        UpgradeCase{"CtrlCBeforeTheTransfer", {}, Trigger::TransferPrepared, 130, "interrupted", 0,
                    cli::TEXT_STOPPING, true, true, false, "console transfer cleanup"},
        UpgradeCase{"CtrlCDuringTheTransfer", {}, Trigger::ThirtyPercent, 130, "interrupted", 0, cli::TEXT_STOPPING,
                    true, true, false, "console transfer cleanup"},
        UpgradeCase{"CtrlCDuringTheFlashWrite", {"--tftp-delay-final-ack", "600000"}, Trigger::FlashWrite, 130,
                    "interrupted", 0, cli::TEXT_FLASH_WRITING, true, false, true, "console transfer flashing"},
        UpgradeCase{"CtrlCOnceEveryBlockIsAcknowledged", {"--tftp-delay-final-ack", "600000"},
                    Trigger::AllBlocksAcknowledged, 130, "interrupted", 0, cli::TEXT_FLASH_WRITING, true, false, -1,
                    "console transfer flashing"}),
    [](const ::testing::TestParamInfo<UpgradeCase>& info) { return std::string(info.param.name); });

// The second Ctrl-C, pressed while the first one's clean-up runs, ends the
// program at once with status 130 and an interrupted report; the run does
// not go on to its end.
TEST(CliUpgradeInterrupt, ASecondCtrlCEndsAtOnce) {
  apptest::RouterSim sim({"--bind", ADDRESS, "--login-password", PASSWORD, "--admin-password", PASSWORD});
  ASSERT_TRUE(sim.Ready());
  auto runInterruptedTwice = [] {
    CliRun run;
    RecordingDisplay display;
    display.raiseWhen = [](const RecordingDisplay& d) { return !d.percents.empty() && d.percents.back() >= 30; };
    display.raiseAgainAfter = cli::TEXT_STOPPING;
    cli::CUpgradeCommand upgrade(ADDRESS, false, display);
    upgrade.onEndNow = [&display](const fleet::ReportLine& report) {
      std::fprintf(stderr, "ended now: %s, shown last: %s\n", fleet::ResultName(report.result),
                   display.messages.empty() ? "" : display.messages.back().c_str());
    };
    fleet::ReportLine report;
    const int status = upgrade.Run(std::string(PASSWORD), std::string(PASSWORD), report);
    std::fprintf(stderr, "the run went on to its end: %d\n", status);
    std::_Exit(0);
  };
  EXPECT_EXIT(runInterruptedTwice(), ::testing::ExitedWithCode(130),
              std::string("ended now: interrupted, shown last: ") + cli::TEXT_ENDING_NOW);
}

// The whole run's limit runs on the loop's clock: a console that never
// speaks is given up at the limit, before its own reply wait ends, and the
// run reads as timed out (status 1), the router untouched.
TEST(CliUpgradeTimeLimit, ASilentConsoleIsGivenUpAtTheLimit) {
  apptest::RouterSim sim({"--bind", ADDRESS, "--console-silent"});
  ASSERT_TRUE(sim.Ready());
  CliRun run;
  RecordingDisplay display;
  cli::CUpgradeCommand upgrade(ADDRESS, false, display);
  upgrade.SetTimeLimit(5);
  const std::int64_t startMs = run.NowMs();
  fleet::ReportLine report;
  EXPECT_EQ(upgrade.Run(std::string(PASSWORD), std::string(PASSWORD), report), 1);
  EXPECT_EQ(report.result, fleet::Result::Timeout);
  EXPECT_EQ(report.phase, fleet::ReportPhase::Console);
  EXPECT_EQ(report.tftpHostAfter, fleet::HostAfter::Unchanged);
  EXPECT_GE(run.NowMs() - startMs, 5000);
  EXPECT_LT(run.NowMs() - startMs, 10000);  // before the console's own 10 s wait
  EXPECT_NE(report.strMessage.find(cli::TimeLimitText(5)), std::string::npos) << report.strMessage;
  EXPECT_EQ(sim.Transcript().find("tftp"), std::string::npos);
}

// The verify's login meets a console that resets the connection as its
// router goes down: the login ends at once and is tried again after the
// verify's pause, not after a reply wait. Three routers stand at the
// address in turn: the one upgraded, the one that resets the first
// verifying login (its log), and the one that proves the new revision.
TEST(CliUpgradeVerify, AConsoleResetDuringTheVerifyingLoginIsTriedAgainAfterThePause) {
  auto router = [](const std::vector<std::string>& more) {
    std::vector<std::string> options = {"--bind", ADDRESS, "--login-password", PASSWORD, "--admin-password", PASSWORD};
    options.insert(options.end(), more.begin(), more.end());
    return std::make_unique<apptest::RouterSim>(options);
  };
  std::unique_ptr<apptest::RouterSim> sim = router({});
  ASSERT_TRUE(sim->Ready());
  CliRun run;
  RecordingDisplay display;
  std::vector<std::int64_t> tryMs;
  std::string resetLog;
  display.onStatus = [&](const std::string& text) {
    if (text == cli::VerifyingText(1, std::nullopt)) {
      tryMs.push_back(run.NowMs());
      sim.reset();
      sim = router({"--reset-after", "1"});
    } else if (text == cli::VerifyingText(2, std::nullopt)) {
      tryMs.push_back(run.NowMs());
      resetLog = sim->Log();
      sim.reset();
      sim = router({"--revision", "3.02.15"});
    }
  };
  cli::CUpgradeCommand upgrade(ADDRESS, false, display);
  fleet::RunOptions verify;
  verify.nVerifySeconds = 60;
  upgrade.SetRevisionOptions(verify);
  fleet::ReportLine report;
  EXPECT_EQ(upgrade.Run(std::string(PASSWORD), std::string(PASSWORD), report), 0);
  EXPECT_EQ(report.result, fleet::Result::Verified);
  EXPECT_EQ(report.revisionAfter, std::optional<std::string>("3.02.15"));
  ASSERT_EQ(tryMs.size(), 2u);
  EXPECT_GE(tryMs[1] - tryMs[0], VERIFY_PAUSE_MS);
  EXPECT_LT(tryMs[1] - tryMs[0], VERIFY_PAUSE_MS + CONSOLE_REPLY_TIMEOUT_MS);
  EXPECT_NE(resetLog.find("console accepted"), std::string::npos) << resetLog;
  EXPECT_NE(resetLog.find("console reset: fault: reset after 1 bytes"), std::string::npos) << resetLog;
  // The login that proved it, whole.
  EXPECT_EQ(sim->Transcript(), std::string(PASSWORD) + "\rzbdummy\radministrator\r" + PASSWORD + "\rconsole info off\r");
}

// A router that comes back with its old revision: each try of the verify
// says which it is and what the try before found, until the time is up.
TEST(CliUpgradeVerify, EachTryShowsItsNumberAndTheRevisionFoundBefore) {
  apptest::RouterSim sim({"--bind", ADDRESS, "--login-password", PASSWORD, "--admin-password", PASSWORD,
                          "--keep-revision-after-flash"});
  ASSERT_TRUE(sim.Ready());
  CliRun run;
  RecordingDisplay display;
  cli::CUpgradeCommand upgrade(ADDRESS, false, display);
  fleet::RunOptions verify;
  verify.nVerifySeconds = 5;
  upgrade.SetRevisionOptions(verify);
  fleet::ReportLine report;
  EXPECT_EQ(upgrade.Run(std::string(PASSWORD), std::string(PASSWORD), report), 1);
  EXPECT_EQ(report.result, fleet::Result::NotVerified);
  std::vector<std::string> tries;
  for (const std::string& text : display.statuses)
    if (text.rfind("版を確かめています", 0) == 0) tries.push_back(text);
  ASSERT_GE(tries.size(), 2u) << testing::PrintToString(display.statuses);
  EXPECT_EQ(tries[0], "版を確かめています、1 回目");
  EXPECT_EQ(tries[1], "版を確かめています、2 回目、版 3.01.07");
  cli::SetCliLanguage(UiLanguage::ENGLISH);
  EXPECT_EQ(cli::VerifyingText(3, std::string("3.01.07")), "verifying, try 3, revision 3.01.07");
  cli::SetCliLanguage(UiLanguage::JAPANESE);
}

// A password the router cannot take is refused before anything is sent.
TEST(CliUpgradeRefusal, APasswordLongerThanEightBytesStartsNoRun) {
  apptest::RouterSim sim({"--bind", ADDRESS});
  ASSERT_TRUE(sim.Ready());
  CliRun run;
  RecordingDisplay display;
  cli::CUpgradeCommand upgrade(ADDRESS, false, display);
  fleet::ReportLine report;
  EXPECT_EQ(upgrade.Run(std::string("123456789"), std::string("123456789"), report), 1);
  EXPECT_EQ(report.nCode, 32802);
  EXPECT_EQ(sim.Transcript(), "");
  EXPECT_EQ(display.messages, (std::vector<std::string>{"error 32802 (0x8022): 指定されたﾊﾟｽﾜｰﾄﾞが無効です"}));
}

// The check: a router that refuses the empty login still counts as found; a
// console that never speaks fails once the connect timeout (10 s) of the
// test clock is over, without a password sent, with the code, its text, how
// long it waited and the hint.
TEST(CliCheck, AnsweringAndSilentRouters) {
  struct Case {
    std::vector<std::string> options;
    int status;
    const char* result;
    int code;
  };
  for (const Case& c : {Case{{"--login-password", "secret"}, 0, "ok", 0},
                        Case{{"--console-silent"}, 1, "failed", 33073}}) {
    std::vector<std::string> options = {"--bind", ADDRESS};
    options.insert(options.end(), c.options.begin(), c.options.end());
    apptest::RouterSim sim(options);
    ASSERT_TRUE(sim.Ready());
    CliRun run;
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    cli::CCheckCommand check(ADDRESS);
    fleet::ReportLine report;
    EXPECT_EQ(check.Run(report, out[1], out[1]), c.status);
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    EXPECT_STREQ(fleet::ResultName(report.result), c.result);
    EXPECT_EQ(report.nCode, c.code);
    if (c.status == 0) {
      // Without passwords nothing tells what an upgrade would do: no plan.
      EXPECT_EQ(text, std::string(ADDRESS) + ": " + cli::TEXT_ROUTER_ANSWERED + "\n" + ADDRESS + ": " +
                          cli::TEXT_NO_PLAN_WITHOUT_PASSWORDS + "\n");
      EXPECT_FALSE(report.plan);
    } else {
      EXPECT_EQ(report.plan, fleet::Plan::Unreachable);
      // One line: the error, then what to look at, naming the address given.
      EXPECT_EQ(text, std::string(ADDRESS) + ": error 33073 (0x8131): ﾙｰﾀからの応答がありません (10 秒待ちました)" +
                          cli::UnreachableHintText(ADDRESS) + "\n");
      EXPECT_GE(report.dSeconds, 10.0);  // the test clock's wait for the first word
      EXPECT_LT(report.dSeconds, 20.0);  // ... and no reply wait after it
      EXPECT_EQ(sim.Transcript(), "");
    }
    EXPECT_EQ(sim.Transcript().find("tftp"), std::string::npos);
  }
}

}  // namespace
