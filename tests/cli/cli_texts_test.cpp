// Every text the command line shows has its English form: each fixed text
// (CCliText), each text function of cli_texts, fleet_texts, the report and
// the password rules, the parser's usage errors and the password input's
// messages, made in English, hold nothing beyond ASCII, and read otherwise
// in Japanese. No program is started and no network is used.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_language.h"
#include "cli/cli_options.h"
#include "cli/cli_texts.h"
#include "cli/file_texts.h"
#include "cli/fleet_texts.h"
#include "cli/passwords.h"
#include "cli/plan_text.h"
#include "fleet/fleet_file.h"
#include "fleet/report_file.h"
#include "fleet/resume_report.h"
#include "platform/bounded_open.h"
#include "platform/signal_pipe.h"
#include "texts/shown_word.h"
#include "console/console_errors.h"
#include "tftp/tftp_errors.h"
#include "texts/status_texts.h"

namespace {

using namespace cli;

// The first byte beyond ASCII, or npos.
std::size_t FirstNonAscii(const std::string& strText) {
  // The index comes back rather than a yes or no, so a failed check prints where the odd byte
  // sits. The cast matters because char may be signed: a UTF-8 byte such as 0xE7 would then be
  // negative and never reach 0x80.
  for (std::size_t i = 0; i < strText.size(); ++i)
    if (static_cast<unsigned char>(strText[i]) >= 0x80) return i;
  return std::string::npos;
}

// Fixture for tests that switch the language. The choice is shared by the whole process and not
// held in the fixture, so a test that changes it affects whatever runs next until it is put back.
class CliTextsTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT leaves a test early, so no later test starts in English. The escaping
  // test relies on this, as it looks for a Japanese label without setting the language itself.
  void TearDown() override { SetCliLanguage(UiLanguage::JAPANESE); }

  // Each maker's text in English (ASCII only, not empty) and in Japanese
  // (not the English one: the maker follows the language).
  void ExpectEnglishForms(const std::vector<std::pair<const char*, std::function<std::string()>>>& makers) {
    // Each maker is called twice, so it has to be repeatable and must build its text during the
    // call. A string made beforehand would read the same in both languages and fail the last
    // check.
    for (const auto& [pszName, make] : makers) {
      SetCliLanguage(UiLanguage::ENGLISH);
      const std::string strEnglish = make();
      SetCliLanguage(UiLanguage::JAPANESE);
      const std::string strJapanese = make();
      EXPECT_FALSE(strEnglish.empty()) << pszName;
      EXPECT_EQ(FirstNonAscii(strEnglish), std::string::npos) << pszName << ": " << strEnglish;
      // Catches a text that never got a translation but happens to be plain ASCII, which the two
      // checks before it would let through.
      EXPECT_NE(strEnglish, strJapanese) << pszName << " has no English form";
    }
  }
};

TEST_F(CliTextsTest, EveryFixedTextHasAnEnglishForm) {
  int nTexts = 0;
  // The callback is run for each fixed text and counts it. An ASSERT inside it returns from the
  // lambda only, so one bad entry does not end the test function.
  ForEachCliText([&](const char* pszJapanese, const char* pszEnglish) {
    ++nTexts;
    // Has to come before the std::string below, which must not be built from a null pointer.
    ASSERT_NE(pszEnglish, nullptr) << pszJapanese;
    const std::string strEnglish = pszEnglish;
    EXPECT_FALSE(strEnglish.empty()) << pszJapanese;
    EXPECT_EQ(FirstNonAscii(strEnglish), std::string::npos) << pszJapanese << " -> " << strEnglish;
    // One side is a std::string, so the characters are compared and not the two pointers.
    EXPECT_NE(strEnglish, pszJapanese);
  });
  // The texts of cli_texts and fleet_texts, at least.
  EXPECT_GE(nTexts, 25);
  // What the named texts read follows the choice.
  SetCliLanguage(UiLanguage::ENGLISH);
  // The same name is read before and after a switch: the text is looked up at each use, not fixed
  // when the constant is set up.
  EXPECT_STREQ(TEXT_INTERRUPTED, "Interrupted");
  EXPECT_STREQ(TEXT_PROMPT_LOGIN, "Login password: ");
  SetCliLanguage(UiLanguage::JAPANESE);
  EXPECT_STREQ(TEXT_INTERRUPTED, "中断されました");
}

// Collects one maker per text function or variant, then hands them all to ExpectEnglishForms at
// the end. A new text function needs its entry here, since nothing finds it by itself.
TEST_F(CliTextsTest, EveryTextFunctionHasAnEnglishForm) {
  // SummaryText's maker captures this by reference, which holds because the makers run before this
  // function returns.
  FleetCounts counts;
  counts.nDone = 3;
  counts.nFailed = 1;
  counts.nTimedOut = 1;
  counts.nInterrupted = 2;
  // The calls are wrapped in lambdas because the language is chosen later, inside
  // ExpectEnglishForms. The name in front serves only to tell a failed entry apart.
  std::vector<std::pair<const char*, std::function<std::string()>>> makers = {
      {"ErrorLine", [] { return ErrorLine(ERR_BAD_LOGIN_PASSWORD); }},
      {"ErrorLine(TFTP)", [] { return ErrorLine(ERR_TFTP_TIMEOUT); }},
      {"ErrorText", [] { return ErrorText(ERR_CONSOLE_OPEN); }},
      {"ErrorText(refused)", [] { return ErrorText(ERR_CONNECTION_REFUSED); }},
      {"ConsoleErrorText(no reply)", [] { return ConsoleErrorText(ERR_NO_ROUTER_REPLY, 2500); }},
      {"UnreachableHintText", [] { return UnreachableHintText("127.0.1.9"); }},
      {"TimeLimitText", [] { return TimeLimitText(3); }},
      {"InterruptedAfterErrorText", [] { return InterruptedAfterErrorText("error 1 (0x0001): x"); }},
      {"FlashWaitText", [] { return FlashWaitText(42); }},
      {"OkWithSecondsText", [] { return OkWithSecondsText(12.3); }},
      {"MoreRoutersText", [] { return MoreRoutersText(7); }},
      {"SummaryText", [&] { return SummaryText(counts, 75); }},
      {"SeparateAdminNeedsAdminText", [] { return SeparateAdminNeedsAdminText("routers", 4); }},
      {"FlashingRoutersText", [] { return FlashingRoutersText({"127.0.1.1", "127.0.1.2"}); }},
      {"CannotMakePipeText", [] { return CannotMakePipeText("Too many open files"); }},
      {"PollFailedText", [] { return PollFailedText("Bad address"); }},
      {"ReportLostStoppedText", [] { return ReportLostStoppedText(3); }},
      {"WithoutLineText", [] { return WithoutLineText({"127.0.1.1", "127.0.1.2"}); }},
      {"PlanCountsText", [] { return PlanCountsText(1, 2, 3, 4); }},
      {"ReportWriteFailedText", [] { return ReportWriteFailedText("No space left on device"); }},
      {"PasswordFault(long)", [] { return PasswordFault("123456789", false); }},
      {"PasswordFault(not Shift_JIS)", [] { return PasswordFault("\xF0\x9F\x98\x80", true); }},
      {"ReportOpenFailedText", [] { return ReportOpenFailedText("/nonexistent-dir/report", ENOENT); }},
      {"HookFailedText(status)",
       [] { return HookFailedText({fleet::HookFailure::How::Status, 1, "router-ended", "127.0.1.1", "no route"}); }},
      {"HookFailedText(timed out)",
       [] { return HookFailedText({fleet::HookFailure::How::TimedOut, 9, "rollout-finished", "", ""}); }},
      {"HookFailedText(cannot start)",
       [] { return HookFailedText({fleet::HookFailure::How::CannotStart, 0, "rollout-stopped", "", "No such file"}); }},
      {"HooksSummaryText", [] { return HooksSummaryText(14, 2, 3); }},
      {"OnEventNotRunnableText", [] { return OnEventNotRunnableText("/usr/local/bin/notify"); }},
      {"LiveProgressText", [] { return LiveProgressText({12, 40}); }},
      {"PasswordFault(NUL)", [] { return PasswordFault(std::string("ab\0cd", 5), false); }},
      {"PasswordFault(NUL, admin)", [] { return PasswordFault(std::string("ab\0cd", 5), true); }},
      {"ReportHeldText", [] { return ReportHeldText("/x/report"); }},
      {"ReportOpenFailedText(held)", [] { return ReportOpenFailedText("/x/report", fleet::CReportFile::REPORT_HELD); }},
      {"ReadFailureText(timed out)", [] {
         // The outcome is filled in by hand, so the timeout's message is made without waiting on a
         // real pipe.
         platform::ReadOutcome outcome;
         outcome.end = platform::ReadEnd::TimedOut;
         outcome.nLimitMs = platform::PIPE_READ_LIMIT_MS;
         return ReadFailureText(outcome, 10);
       }},
      {"ReadFailureText(too large)", [] {
         platform::ReadOutcome outcome;
         outcome.end = platform::ReadEnd::TooLarge;
         return ReadFailureText(outcome, 10);
       }},
      {"FleetFileErrorText(quote)", [] {
         // Here the real parser produces the error, from a quote that is never closed. File and
         // error are local to the maker, so the second language starts from fresh ones.
         fleet::FleetFile file;
         fleet::FleetFileError error;
         fleet::ParseFleetText("10.0.0.1 'pw", file, error);
         return FleetFileErrorText("routers", error);
       }},
      {"FleetFileErrorText(backslash)", [] {
         // The literal ends in a single backslash, so the text stops with nothing left for it to
         // escape.
         fleet::FleetFile file;
         fleet::FleetFileError error;
         fleet::ParseFleetText("10.0.0.1 pw\\", file, error);
         return FleetFileErrorText("routers", error);
       }},
      {"FleetFileErrorText(timed out)", [] {
         fleet::FleetFileError error;
         error.fault = fleet::FleetFileFault::TimedOut;
         return FleetFileErrorText("routers", error);
       }},
      {"ResumeErrorText(held)", [] {
         // Only the fault is set; no report file is opened or locked to get this message.
         fleet::ResumeError error;
         error.fault = fleet::ResumeFault::Held;
         return ResumeErrorText("report", error);
       }},
      {"ResumeErrorText(timed out)", [] {
         fleet::ResumeError error;
         error.fault = fleet::ResumeFault::TimedOut;
         return ResumeErrorText("report", error);
       }},
  };
  // The words of the report lines the engine writes, each way a run dies.
  static const CFleetWords words;
  // The lambda copies how, because the loop variable is gone by the time the makers run. words is
  // static and so can be used without being captured.
  for (const fleet::RunDeath::How how : {fleet::RunDeath::How::Silent, fleet::RunDeath::How::Signal,
                                         fleet::RunDeath::How::Status})
    makers.emplace_back("DiedMessage", [how] { return words.DiedMessage({how, 9, 300.0, "last line"}); });
  makers.emplace_back("CannotStartMessage", [] { return words.CannotStartMessage("No such file"); });
  // The entries made in this loop share one name; when one fails, the printed text tells which
  // reason it was.
  for (const fleet::RolloutStop why : {fleet::RolloutStop::CANARY, fleet::RolloutStop::FAILURE_LIMIT,
                                       fleet::RolloutStop::TIME, fleet::RolloutStop::REPORT_LOST, fleet::RolloutStop::INTERRUPT})
    makers.emplace_back("NotStartedMessage", [why] { return words.NotStartedMessage(why); });
  makers.emplace_back("KilledMessage", [] { return words.KilledMessage(); });
  // Each fault of a fleet file, as the program says it.
  using fleet::FleetFileFault;
  // The list is written out by hand, so a fault added to the enum is not covered until it is added
  // here too.
  for (const FleetFileFault fault :
       {FleetFileFault::ControlByte, FleetFileFault::NotAnAddress, FleetFileFault::TwoSites, FleetFileFault::BadSiteName,
        FleetFileFault::ListedTwice, FleetFileFault::TooManyWords, FleetFileFault::PasswordNotSjis,
        FleetFileFault::PasswordTooLong, FleetFileFault::NoAddress, FleetFileFault::CannotOpen,
        FleetFileFault::NotRegular, FleetFileFault::TooLarge, FleetFileFault::CannotRead, FleetFileFault::TooOpen})
    makers.emplace_back("FleetFileErrorText", [fault] {
      // Every detail is filled in whatever the fault, so a message that names the line, the word,
      // the system error or the file mode has a value to show.
      fleet::FleetFileError error;
      error.fault = fault;
      error.nLine = 3;
      error.strWord = "x";
      error.nErrno = ENOENT;
      error.nMode = 0644;
      return FleetFileErrorText("routers", error);
    });
  // The status line, in every state of the engine but the empty ones.
  for (int nState = 0; nState < TFTP_STATUS_TEXT_COUNT; ++nState) {
    // Set on each pass so that the emptiness test below reads the Japanese text.
    SetCliLanguage(UiLanguage::JAPANESE);
    // ExpectEnglishForms rejects an empty text, so states with nothing to show are left out. Only
    // the Japanese form decides: a state with Japanese words but an empty English text is still
    // added, and fails.
    if (StatusText(nState).empty()) continue;
    makers.emplace_back("StatusText", [nState] { return StatusText(nState); });
  }
  ExpectEnglishForms(makers);
}

TEST_F(CliTextsTest, EveryUsageErrorHasAnEnglishForm) {
  // Each entry is an argument list without the program's name, the first one having no arguments
  // at all. ParseArguments must return a message for each, since an empty string fails the check.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"upgrade"},
      {"upgrade", "router-a"},
      {"upgrade", "10.0.0.1", "10.0.0.2"},
      {"upgrade", "10.0.0.1", "--bogus"},
      {"upgrade", "10.0.0.1", "--password", "x"},
      {"upgrade", "10.0.0.1", "--separate-admin=yes"},
      {"upgrade", "10.0.0.1", "--report"},
      {"upgrade", "10.0.0.1", "--report="},
      {"upgrade", "10.0.0.1", "--password-fd", "-1"},
      {"upgrade", "10.0.0.1", "--timeout", "0"},
      {"upgrade", "--routers", "f", "--jobs", "0"},
      {"upgrade", "10.0.0.1", "--jobs", "2"},
      {"upgrade", "10.0.0.1", "--password-file", "pw", "--password-stdin"},
      {"upgrade", "10.0.0.1", "-q", "-v"},
      {"upgrade", "--routers", "f", "10.0.0.1"},
      {"upgrade", "--routers", "f", "--child"},
      {"upgrade", "--routers", "f", "-v"},
      {"check", "10.0.0.1", "--routers", "f"},
      {"check", "10.0.0.1", "--verify"},
      {"check", "--routers", "f", "--canary", "2"},
      {"upgrade", "10.0.0.1", "--restore-tftp-host"},
      {"upgrade", "--routers", "f", "--retry-delay", "5"},
      {"upgrade", "10.0.0.1", "--child", "--password-file", "pw"},
      {"upgrade", "10.0.0.1", "--child", "--password-stdin"},
      {"upgrade", "10.0.0.1", "--child", "--password-fd", "3"},
      {"upgrade", "10.0.0.1", "--cleanup-only"},
      {"check", "10.0.0.1", "--html", "r.html"},
      {"upgrade", "10.0.0.1", "--on-event", "hook"},
      {"upgrade", "--routers", "f", "--on-event-arg", "x"},
  };
  std::vector<std::pair<const char*, std::function<std::string()>>> makers;
  std::vector<std::string> names;
  // The makers keep c_str() pointers into these strings. Without the reserve, a growing vector
  // could move the strings and leave earlier pointers dangling, above all for short names stored
  // inside the string object.
  names.reserve(cases.size());
  for (const std::vector<std::string>& vecArgs : cases) {
    std::string& strName = names.emplace_back();
    // The name is completed before c_str() is taken below, as appending can move the characters.
    // For example, the arguments upgrade and router-a give "upgrade router-a " with a space at the
    // end.
    for (const std::string& strWord : vecArgs) strName += strWord + " ";
    makers.emplace_back(strName.c_str(), [vecArgs] {
      // New options for each call, so nothing set by the English parse carries over into the
      // Japanese one.
      CliOptions options;
      return ParseArguments(vecArgs, options);
    });
  }
  ExpectEnglishForms(makers);
}

// Drives the real reading code over pipes and bad descriptors, and compares the reason it leaves
// in strWhy. The return values are not looked at.
TEST_F(CliTextsTest, EveryPasswordInputMessageHasAnEnglishForm) {
  platform::CSignalPipe signals;
  // Fatal, because every read below is given this signal pipe.
  ASSERT_TRUE(signals.IsOpen());
  // Input pipes that hold the given text, and one descriptor open only for writing.
  auto input = [&](const std::string& strText, bool bSeparateAdmin) {
    int fds[2];
    // A failed setup returns a fixed word that is the same in both languages, so
    // ExpectEnglishForms reports it instead of passing it over. The explicit std::string keeps one
    // return type for the lambda.
    if (::pipe(fds) != 0) return std::string("pipe");
    // Nobody reads yet, so the whole text must fit in the pipe's buffer; the longest used here is
    // 5000 bytes. Closing the write end afterwards lets the reader meet the end of the input
    // instead of waiting for more.
    if (!strText.empty() && ::write(fds[1], strText.data(), strText.size()) < 0) return std::string("write");
    ::close(fds[1]);
    Passwords out;
    std::string strWhy;
    int nSignal = 0;
    // "fd 9" is merely the name given for the messages; the descriptor read is fds[0].
    ReadPasswordInput(fds[0], "fd 9", bSeparateAdmin, signals, out, strWhy, nSignal);
    ::close(fds[0]);
    return strWhy;
  };
  auto writeOnly = [&] {
    int fds[2];
    if (::pipe(fds) != 0) return std::string("pipe");
    Passwords out;
    std::string strWhy;
    int nSignal = 0;
    // The write end is passed on purpose: read() on it fails, which brings out the message for a
    // failed read. Both ends stay open until the call is over.
    ReadPasswordInput(fds[1], "fd 9", false, signals, out, strWhy, nSignal);
    ::close(fds[0]);
    ::close(fds[1]);
    return strWhy;
  };
  // The capturing lambdas may hold references because they are run within this call. In "no second
  // line" a separate admin password is asked for, but the input "login\n" holds just one line.
  ExpectEnglishForms({
      {"not open",
       [&] {
         Passwords out;
         std::string strWhy;
         int nSignal = 0;
         // Counts on descriptor 1000 not being open in the test process.
         ReadPasswordInput(1000, "fd 1000", false, signals, out, strWhy, nSignal);
         return strWhy;
       }},
      {"write only", writeOnly},
      {"empty", [&] { return input("", false); }},
      {"no line of the terminal", [] {
         // The lines are handed over directly, so no terminal is needed. Tr is called inside the
         // maker so that the source's name follows the language as well.
         std::vector<std::string> vecLines;
         Passwords out;
         return TakePasswordLines(vecLines, false, Tr("端末", "the terminal"), out);
       }},
      {"no second line", [&] { return input("login\n", true); }},
      {"too long", [&] { return input(std::string(5000, 'x'), false); }},
  });
}

// What a router sends (its TFTP ERROR text, the TFTP host its console
// names) is shown with its control bytes escaped, and shown the same again.
TEST_F(CliTextsTest, ARoutersWordsAreShownEscaped) {
  // Mixes terminal escape sequences, a bell, a line end and DEL with ordinary letters, to show
  // that only the control bytes are changed.
  const std::string hostile = "\x1b]0;pwned\x07\x1b[2J\x1b[31mred\r\n\x7f";
  // Each control byte becomes a backslash, an x and two upper-case hex digits, so 0x1b reads \x1B
  // and the line feed \x0A. Printable characters such as ]0; stay as they are.
  const std::string shown = "\\x1B]0;pwned\\x07\\x1B[2J\\x1B[31mred\\x0D\\x0A\\x7F";
  EXPECT_EQ(ShownText(hostile), shown);
  // Escaping twice changes nothing, because the backslash itself is not escaped. Text may
  // therefore pass through ShownText at more than one stage.
  EXPECT_EQ(ShownText(shown), shown);
  const std::string line = ErrorLine(ERR_TFTP_PEER_ERROR, hostile.c_str());
  // Compares from the opening bracket to the end of the line, so nothing may follow the router's
  // words.
  EXPECT_EQ(line.substr(line.find(" <")), " <" + shown + ">");
  // A hand-made check result, with the hostile text as the host's address; no router is asked.
  fleet::ReportLine check;
  check.plan = fleet::Plan::Upgrade;
  check.revision = "3.01.07";
  check.tftpHost = fleet::TftpHostSetting{"address", hostile};
  const std::string plan = PlanText(check, "");
  EXPECT_NE(plan.find("TFTP ホスト " + shown), std::string::npos) << plan;
  // Looks for any of the raw bytes in the whole plan, not just in the host's part. As CR and LF
  // are among them, the plan must also be a single line.
  EXPECT_EQ(plan.find_first_of("\x1b\x07\r\n\x7f"), std::string::npos) << plan;
}

// A wait names its moment by the clock within a day and with its date
// beyond, its seconds only when it has some (local time: TZ=UTC here).
TEST_F(CliTextsTest, AMomentIsNamedAsShortAsItCanBe) {
  const char* pszTz = std::getenv("TZ");
  // Copied, because the setenv below may invalidate the text getenv pointed to. The pointer itself
  // is later only tested for null, which keeps an unset TZ apart from an empty one.
  const std::string strTz = pszTz != nullptr ? pszTz : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  const fleet::WallTime tNow = std::chrono::system_clock::from_time_t(1797382800);  // 2026-12-16 01:00:00
  EXPECT_EQ(MomentText(tNow + std::chrono::hours(2), tNow), "03:00");
  // 7212 seconds are 2 hours and 12 seconds, so 01:00:00 becomes 03:00:12 and the seconds are
  // shown.
  EXPECT_EQ(MomentText(tNow + std::chrono::seconds(7212), tNow), "03:00:12");
  // 26 hours on, the clock again reads 03:00, the same as after 2 hours; the date is what tells
  // them apart.
  EXPECT_EQ(MomentText(tNow + std::chrono::hours(26), tNow), "2026-12-17 03:00");
  // 93612 seconds are 26 hours and 12 seconds, so both the date and the seconds appear.
  EXPECT_EQ(MomentText(tNow + std::chrono::seconds(93612), tNow), "2026-12-17 03:00:12");
  // The checks above are EXPECTs, which do not return, so this is reached even when one fails. The
  // tzset() after it makes the C library take up the restored zone.
  if (pszTz != nullptr) ::setenv("TZ", strTz.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
