// The dialogue engine of the console session on a real connection: a
// scripted peer plays the router, the loop runs on a manual clock, and the
// owner window forwards the console messages as the dialogs do.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <string>

#include "console/console_errors.h"
#include "console/router_console.h"
#include "console_test_support.h"

namespace {

using console_test::CBareConsole;
using console_test::CTestOwner;
using console_test::CTestPeer;
using console_test::PumpUntil;

// "エラー:" (error:) and "---つづく---" (continued) in Shift_JIS.
const std::string kSjisError = "\x83\x47\x83\x89\x81\x5B:";
const std::string kSjisMore = "---\x82\xC2\x82\xC3\x82\xAD---";
// The same texts in EUC-JP.
const std::string kEucError = "\xA5\xA8\xA5\xE9\xA1\xBC:";
const std::string kEucMore = "---\xA4\xC4\xA4\xC5\xA4\xAF---";

// Real milliseconds without any activity after which the loop moves the
// manual clock to the next timer. A peer on loopback answers far sooner.
constexpr int kGraceMs = 300;

class RouterDialogue : public ::testing::Test {
 protected:
  platform::ManualClock m_clock;
  platform::MessageLoop m_loop{&m_clock};
  CBareConsole m_console;
  CTestOwner m_owner{&m_console};
  CTestPeer m_peer;

  void SetUp() override { m_loop.SetAutoAdvance(true, kGraceMs); }

  // Opens the connection and lets the peer play its steps.
  void Start(std::vector<CTestPeer::Step> steps) {
    m_peer.Run(std::move(steps));
    ASSERT_EQ(m_console.OpenBare("127.0.0.1", m_peer.Port(), m_owner.GetSafeHwnd()), 0);
  }
  int RunText(const std::string& text) {
    CommandArg* args = FindCommandArgs(CMD_TEXT);
    args[0].pszText = text.c_str();
    int result = m_console.RunCommand(CMD_TEXT, 1);
    args[0].pszText = nullptr;
    return result;
  }
  std::int64_t Elapsed(std::int64_t since) const { return m_clock.NowMs() - since; }
};

TEST_F(RouterDialogue, PromptsThatEndAnExchange) {
  struct Case {
    const char* name;
    std::string reply;
    int result;
  };
  const std::vector<Case> cases = {
      {"password prompt alone", "\r\nPassword:", 0},
      {"English pager", "line 1\r\nline 2\r\n---more---", 0},
      {"Shift_JIS pager", "line\r\n" + kSjisMore, 0},
      {"EUC-JP pager", "line\r\n" + kEucMore, 0},
      {"prompt", "zbdummy\r\nall well\r\n> ", 0},
      {"English error and prompt", "zbdummy\r\nError: Unknown command\r\n> ", ERR_ROUTER_ERROR},
      {"Shift_JIS error and prompt", "zbdummy\r\n" + kSjisError + " x\r\n> ", ERR_ROUTER_ERROR},
      {"EUC-JP error and prompt", "zbdummy\r\n" + kEucError + " x\r\n> ", ERR_ROUTER_ERROR},
      {"password prompt wins over the error text", "zbdummy\r\nError: x\r\nPassword:", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBareConsole console;
    CTestOwner owner(&console);
    CTestPeer peer;
    peer.Run({CTestPeer::Expect("zbdummy\r"), CTestPeer::Send(c.reply)});
    ASSERT_EQ(console.OpenBare("127.0.0.1", peer.Port(), owner.GetSafeHwnd()), 0);
    std::int64_t start = m_clock.NowMs();
    EXPECT_EQ(console.RunCommand(CMD_DUMMY, 0), c.result);
    EXPECT_EQ(console.GetExchangeState(), EXCHANGE_DONE);
    EXPECT_STREQ(console.GetReply(), c.reply.c_str());
    EXPECT_LT(Elapsed(start), 10000);
    EXPECT_EQ(peer.Error(), "");
  }
}

TEST_F(RouterDialogue, ErrorTextWithoutPromptTimesOut) {
  Start({CTestPeer::Expect("zbdummy\r"), CTestPeer::Send("zbdummy\r\nError: Unknown command\r\n")});
  std::int64_t start = m_clock.NowMs();
  EXPECT_EQ(m_console.RunCommand(CMD_DUMMY, 0), ERR_NO_ROUTER_REPLY);
  EXPECT_GE(Elapsed(start), 10000);
  EXPECT_LT(Elapsed(start), 20000);
  // The reply stays readable after the time-out.
  EXPECT_STREQ(m_console.GetReply(), "zbdummy\r\nError: Unknown command\r\n");
}

TEST_F(RouterDialogue, EchoIsSkippedButThePromptCountsAnywhere) {
  // The typed text holds the error text; only its echo contains it.
  Start({CTestPeer::Expect("Error: x\r"), CTestPeer::Send("Error: x\r\n> "), CTestPeer::Expect("pw\r"),
         CTestPeer::Send("> pw\r\n")});
  EXPECT_EQ(RunText("Error: x"), 0);
  EXPECT_EQ(m_console.MatchReply(1, m_console.GetReply()), MATCH_PROMPT);
  // The prompt before the echo still completes the reply.
  EXPECT_EQ(RunText("pw"), 0);
  EXPECT_STREQ(m_console.GetReply(), "> pw\r\n");
}

TEST_F(RouterDialogue, ReplyLimitIs2047Bytes) {
  const std::string fits = std::string(2045, 'x') + "> ";
  const std::string tooLong = std::string(2046, 'x') + "> ";
  Start({CTestPeer::Expect("show tftp\r"), CTestPeer::Send(fits), CTestPeer::Expect("show tftp\r"),
         CTestPeer::Send(tooLong)});
  EXPECT_EQ(m_console.RunCommand(CMD_SHOW_TFTP, 0), 0);
  EXPECT_EQ(m_console.GetReplyCount(), 2047);
  EXPECT_EQ(std::string(m_console.GetReply()), fits);
  EXPECT_EQ(m_console.RunCommand(CMD_SHOW_TFTP, 0), ERR_OTHER);
  EXPECT_EQ(std::strlen(m_console.GetReply()), 2047u);
}

TEST_F(RouterDialogue, TrickleWithGapsBelowTheLimitNeverTimesOut) {
  // Each quiet spell moves the clock 9 s once; the reply goes on.
  m_loop.SetAutoAdvance(true, 40);
  int seen = -1;
  m_loop.SetIdleHandler([&](std::optional<std::int64_t>) {
    int now = m_owner.Count(WM_CONSOLE_EVENT, CONSOLE_EVENT_DATA);
    if (now != seen) {
      seen = now;
      m_clock.Advance(9000);
    }
    return true;
  });
  std::vector<CTestPeer::Step> steps = {CTestPeer::Expect("show tftp\r")};
  for (const char* part : {"show", " tftp\r\n", "Permitted", " host: ", "NONE\r\n", "> "}) {
    steps.push_back(CTestPeer::Pause(150));
    steps.push_back(CTestPeer::Send(part));
  }
  Start(steps);
  std::int64_t start = m_clock.NowMs();
  EXPECT_EQ(m_console.RunCommand(CMD_SHOW_TFTP, 0), 0);
  EXPECT_GE(Elapsed(start), 5 * 9000);
  EXPECT_STREQ(m_console.GetReply(), "show tftp\r\nPermitted host: NONE\r\n> ");
}

TEST_F(RouterDialogue, LateBatchIsDroppedAndTheNextReplyStartsEmpty) {
  Start({CTestPeer::Send("Password:"), CTestPeer::Pause(100), CTestPeer::Send("late text"),
         CTestPeer::Expect("next\r"), CTestPeer::Send("> ")});
  EXPECT_EQ(m_console.RunCommand(CMD_WAIT, 0), 0);
  EXPECT_STREQ(m_console.GetReply(), "Password:");
  // The late text arrives while no exchange waits.
  ASSERT_TRUE(PumpUntil([&] { return m_owner.Count(WM_CONSOLE_EVENT, CONSOLE_EVENT_DATA) >= 2; }));
  EXPECT_STREQ(m_console.GetReply(), "Password:");
  EXPECT_EQ(RunText("next"), 0);
  EXPECT_STREQ(m_console.GetReply(), "> ");
}

TEST_F(RouterDialogue, ErrorEventsBeforeAndAfterTheSessionIsPrepared) {
  Start({CTestPeer::Expect("one\r"), CTestPeer::Pause(100), CTestPeer::Send("> "), CTestPeer::Expect("two\r")});
  // Not prepared yet (as during Connect): the event is ignored and the
  // exchange ends by its reply.
  m_owner.PostMessage(WM_CONSOLE_EVENT, CONSOLE_EVENT_ERROR, ERR_SERVER_CLOSED);
  EXPECT_EQ(RunText("one"), 0);
  EXPECT_TRUE(m_owner.m_shown.empty());

  m_console.MarkOpen();
  // A waiting exchange takes the code.
  m_owner.PostMessage(WM_CONSOLE_SOCKET_EVENT, CONSOLE_EVENT_ERROR, ERR_NET_DEVICE);
  EXPECT_EQ(RunText("two"), ERR_NET_DEVICE);
  EXPECT_TRUE(m_owner.m_shown.empty());
  EXPECT_EQ(m_console.IsSessionOpen(), 1);

  // Nothing waits: the dialog gets the code and closes the session.
  m_owner.SendMessage(WM_CONSOLE_EVENT, CONSOLE_EVENT_ERROR, ERR_TELNET_RECV);
  EXPECT_EQ(m_owner.m_shown, std::vector<int>{ERR_TELNET_RECV});
  EXPECT_EQ(m_console.IsSessionOpen(), 0);
  EXPECT_EQ(m_console.GetSocket(), nullptr);
}

TEST_F(RouterDialogue, InputMessagesAreThrownAwayDuringAWait) {
  Start({CTestPeer::Expect("x\r"), CTestPeer::Pause(50), CTestPeer::Send("> ")});
  const UINT thrownAway[] = {WM_KEYDOWN, WM_SYSKEYDOWN, WM_COMMAND, WM_SYSCOMMAND, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK};
  const UINT delivered[] = {WM_KEYUP, WM_CHAR, WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_PAINT, WM_USER + 50};
  for (UINT m : thrownAway) m_owner.PostMessage(m, 1, 2);
  for (UINT m : delivered) m_owner.PostMessage(m, 1, 2);
  EXPECT_EQ(RunText("x"), 0);
  for (UINT m : thrownAway) EXPECT_EQ(m_owner.Count(m, 1), 0) << m;
  for (UINT m : delivered) EXPECT_EQ(m_owner.Count(m, 1), 1) << m;
}

TEST_F(RouterDialogue, QuitRequestEndsTheWaitAndStaysQueued) {
  Start({CTestPeer::Expect("x\r"), CTestPeer::Pause(100), CTestPeer::Send("> ")});
  std::int64_t start = m_clock.NowMs();
  ::PostQuitMessage(7);
  EXPECT_EQ(RunText("x"), ERR_OTHER);
  EXPECT_LT(Elapsed(start), 10000);
  MSG msg;
  ASSERT_TRUE(::PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(RouterDialogue, WaitingBlocksInsteadOfSpinning) {
  // The router needs half a second of real time; the manual clock stands
  // still, so the exchange waits for the data, not for a timer.
  m_loop.SetAutoAdvance(false);
  Start({CTestPeer::Expect("x\r"), CTestPeer::Pause(500), CTestPeer::Send("> ")});
  auto threadCpuMs = [] {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  };
  double cpuStart = threadCpuMs();
  std::uint64_t waitsBefore = m_loop.WaitCount();
  EXPECT_EQ(RunText("x"), 0);
  double cpuMs = threadCpuMs() - cpuStart;
  EXPECT_LT(cpuMs, 60.0) << "the wait spun";
  EXPECT_GE(m_loop.WaitCount(), waitsBefore + 1);
  EXPECT_LT(m_loop.WaitCount(), waitsBefore + 50);
}

TEST_F(RouterDialogue, ConnectionLostDuringAnExchange) {
  // A reset is taken by the waiting exchange; a clean close likewise.
  Start({CTestPeer::Expect("x\r"), CTestPeer::Reset()});
  m_console.MarkOpen();
  EXPECT_EQ(RunText("x"), ERR_NET_DEVICE);

  CBareConsole console;
  CTestOwner owner(&console);
  CTestPeer peer;
  peer.Run({CTestPeer::Expect("x\r"), CTestPeer::Send("partial"), CTestPeer::Close()});
  ASSERT_EQ(console.OpenBare("127.0.0.1", peer.Port(), owner.GetSafeHwnd()), 0);
  console.MarkOpen();
  CommandArg* args = FindCommandArgs(CMD_TEXT);
  args[0].pszText = "x";
  EXPECT_EQ(console.RunCommand(CMD_TEXT, 1), ERR_SERVER_CLOSED);
  args[0].pszText = nullptr;
  EXPECT_STREQ(console.GetReply(), "partial");
}

// A reset while the session is idle: the dialog closes the session (and so
// deletes the socket) while the socket's own notification is still running.
TEST_F(RouterDialogue, ResetWhileIdleClosesTheSession) {
  Start({CTestPeer::Expect("x\r"), CTestPeer::Send("> "), CTestPeer::Pause(100), CTestPeer::Reset()});
  EXPECT_EQ(RunText("x"), 0);
  m_console.MarkOpen();
  ASSERT_TRUE(PumpUntil([&] { return !m_owner.m_shown.empty(); }));
  EXPECT_EQ(m_owner.m_shown, std::vector<int>{ERR_NET_DEVICE});
  EXPECT_EQ(m_console.IsSessionOpen(), 0);
  EXPECT_EQ(m_console.GetSocket(), nullptr);
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(m_owner.m_shown.size(), 1u);
}

// Whatever the router sends, the exchange ends with a code: floods of
// commands and NULs, endless subnegotiation, bytes that are not Shift_JIS,
// replies without end.
TEST_F(RouterDialogue, HostileRouterOutput) {
  struct Case {
    const char* name;
    std::string pattern;
    std::size_t total;
    std::string tail;
    int result;
  };
  const std::vector<Case> cases = {
      {"IAC NOP flood then prompt", std::string{'\xFF', '\xF1'}, 400000, "> ", 0},
      {"option flood then prompt", std::string{'\xFF', '\xFB', '\xC8', '\xFF', '\xFD', '\x18'}, 120000, "> ", 0},
      {"NUL flood then prompt", std::string(1, '\0'), 400000, "> ", 0},
      {"IAC flood, no text", std::string{'\xFF', '\xF1'}, 100000, "", ERR_NO_ROUTER_REPLY},
      {"endless subnegotiation", std::string{'\xFF', '\xFA', '\x18'} + std::string(64, 'x'), 200000, "",
       ERR_OTHER},
      {"not Shift_JIS", std::string{'\x83', '\x7F', '\xF0', '\x40', '\xFD', '\xFE', '\x82'}, 1400, "> ", 0},
      {"reply without end", "no prompt here ", 300000, "", ERR_OTHER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBareConsole console;
    CTestOwner owner(&console);
    CTestPeer peer;
    std::vector<CTestPeer::Step> steps = {CTestPeer::Flood(c.pattern, c.total)};
    if (!c.tail.empty()) steps.push_back(CTestPeer::Send(c.tail));
    peer.Run(steps);
    ASSERT_EQ(console.OpenBare("127.0.0.1", peer.Port(), owner.GetSafeHwnd()), 0);
    EXPECT_EQ(console.RunCommand(CMD_WAIT, 0), c.result);
    EXPECT_LE(console.GetReplyCount(), 2047);
    EXPECT_LT(std::strlen(console.GetReply()), 2048u);
    console.MarkOpen();
    console.Disconnect();
  }
}

}  // namespace

namespace {

// Recognition of a complete reply, without a connection: which table text is
// found first, after the echo, and which language that table stands for.
TEST(MatchReply, TablesEchoAndLanguage) {
  struct Case {
    const char* command;
    std::string reply;
    int errors;
    int kind;
    int language;  // -1: left unchanged
  };
  const std::vector<Case> cases = {
      {"zbdummy\r", "zbdummy\r\nError: Unknown command\r\nr> ", 1, PROMPT_ERROR, CONSOLE_LANG_ENGLISH},
      {"zbdummy\r", "zbdummy\r\n" + kSjisError + " x\r\nr> ", 1, PROMPT_ERROR, CONSOLE_LANG_SJIS},
      {"zbdummy\r", "zbdummy\r\n" + kEucError + " x\r\nr> ", 1, PROMPT_ERROR, CONSOLE_LANG_EUC},
      // Without the error flag the error texts are not looked for.
      {"zbdummy\r", "zbdummy\r\nError: x\r\nr> ", 0, MATCH_PROMPT, -1},
      // "Password:" is in the Shift_JIS table, searched first.
      {"x\r", "Error: Password:", 1, PROMPT_PASSWORD, CONSOLE_LANG_SJIS},
      {"x\r", "---more---", 0, PROMPT_MORE, CONSOLE_LANG_ENGLISH},
      // An unexpected answer sets nothing.
      {"zbdummy\r", "zbdummy\r\nwhat?\r\nr> ", 1, MATCH_PROMPT, -1},
      {"zbdummy\r", "zbdummy\r\nwhat?\r\n", 1, PROMPT_END, -1},
      // The echo hides a table text in the command itself, not the prompt.
      {"Error:\r", "r> Error:\r\n", 1, MATCH_PROMPT, -1},
      {"Error:\r", "Error:\r\nError:\r\nr> ", 1, PROMPT_ERROR, CONSOLE_LANG_ENGLISH},
      // Without the echo the search starts at the beginning.
      {"show tftp\r", "Error: x\r\nr> ", 1, PROMPT_ERROR, CONSOLE_LANG_ENGLISH},
  };
  for (const Case& c : cases) {
    CBareConsole console;
    console.SetCommandText(c.command);
    int language = -1;
    // The console prompt is "> " at the start of a session.
    std::string reply = c.reply;
    EXPECT_EQ(console.MatchReply(c.errors, reply.c_str(), &language), c.kind) << c.reply;
    EXPECT_EQ(language, c.language) << c.reply;
  }
}

}  // namespace

namespace {

// A command that cannot be built sends nothing; an exchange without an owner
// window (no reply timer possible) ends at once instead of waiting for ever.
TEST(RunCommand, RefusedWithoutWaiting) {
  platform::ManualClock clock;
  platform::MessageLoop loop(&clock);
  CBareConsole console;
  console.SetCommandText("previous\r");
  EXPECT_EQ(console.RunCommand(0x77, 0), ERR_OTHER);
  EXPECT_EQ(console.RunCommand(CMD_TEXT, 0), ERR_OTHER);
  EXPECT_STREQ(console.GetCommandText(), "previous\r");
  EXPECT_EQ(console.GetExchangeState(), EXCHANGE_IDLE);
  EXPECT_EQ(console.RunCommand(CMD_DUMMY, 0), ERR_OTHER);
  EXPECT_EQ(console.GetExchangeState(), EXCHANGE_DONE);
  EXPECT_EQ(loop.WaitCount(), 0u);
}

}  // namespace
