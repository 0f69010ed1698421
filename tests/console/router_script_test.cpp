// The preparation script of the console session against the simulated
// router, on port 23 of the test's private network namespace. Every
// time-out runs on the manual clock.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/console_errors.h"
#include "console/console_socket.h"
#include "console/router_console.h"
#include "console_test_support.h"
#include "settings/set_data.h"
#include "sim_router.h"

namespace {

using console_test::CBareConsole;
using console_test::CSimRouter;
using console_test::CTestOwner;
using console_test::CTestPeer;
using console_test::PumpUntil;

// Real milliseconds of quiet after which the clock jumps to the next timer.
// The sim answers over loopback within a few milliseconds.
constexpr int kGraceMs = 500;

// "アクセス許可: " (access permitted:) in Shift_JIS and in EUC-JP.
const std::string kSjisLabel = "\x83\x41\x83\x4E\x83\x5A\x83\x58\x8B\x96\x89\xC2: ";
const std::string kEucLabel = "\xA5\xA2\xA5\xAF\xA5\xBB\xA5\xB9\xB5\xF6\xB2\xC4: ";

// What the console receives for a whole Connect.
std::string ConnectBytes(const std::string& login, const std::string& admin) {
  return login + "\r" + "zbdummy\r" + "administrator\r" + admin + "\r" + "console info off\r";
}

// The bytes a scripted router received, without the TELNET commands: what
// was typed on its console.
std::string Typed(const std::string& raw) {
  std::string text;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\xFF') {
      text += raw[i];
    } else if (i + 1 < raw.size() && raw[i + 1] == '\xFF') {
      text += raw[++i];
    } else if (i + 1 < raw.size() && static_cast<unsigned char>(raw[i + 1]) >= 251) {
      i += 2;  // WILL, WONT, DO, DONT and the option
    } else {
      ++i;
    }
  }
  return text;
}

// A router with the login password "pw" and the administrator password
// "ad", played step by step: the whole preparation, "show tftp" and one
// "tftp host" with this PC's address, each reply echoing its command.
std::vector<CTestPeer::Step> PreparedRouter(const std::string& dummyReply, const std::string& showTftpReply) {
  return {CTestPeer::Send("\r\nPassword:"),
          CTestPeer::Expect("pw\r"),
          CTestPeer::Send("\r\nQUARNE ZBN30e Rev. 3.02.15\r\n\r\nr> "),
          CTestPeer::Expect("zbdummy\r"),
          CTestPeer::Send("zbdummy\r\n" + dummyReply),
          CTestPeer::Expect("administrator\r"),
          CTestPeer::Send("administrator\r\nPassword:"),
          CTestPeer::Expect("ad\r"),
          CTestPeer::Send("\r\nr# "),
          CTestPeer::Expect("console info off\r"),
          CTestPeer::Send("console info off\r\nr# "),
          CTestPeer::Expect("show tftp\r"),
          CTestPeer::Send("show tftp\r\n" + showTftpReply),
          CTestPeer::Expect("tftp host 127.0.0.1\r"),
          CTestPeer::Send("tftp host 127.0.0.1\r\nr# ")};
}

class RouterScript : public ::testing::Test {
 protected:
  platform::ManualClock m_clock;
  platform::MessageLoop m_loop{&m_clock};
  CRouterConsole m_console;
  CTestOwner m_owner{&m_console};

  void SetUp() override { m_loop.SetAutoAdvance(true, kGraceMs); }
  void TearDown() override { m_console.Disconnect(); }

  ConnectParams m_params;

  void SetParams(const std::string& address, const std::string& login, const std::string& admin) {
    m_params = ConnectParams{address, login, admin};
  }
  int Connect() { return m_console.Connect(&m_owner, m_params); }
  void ExpectNoConnectionLeft() {
    EXPECT_EQ(m_console.IsSessionOpen(), 0);
    EXPECT_EQ(m_console.GetSocket(), nullptr);
    EXPECT_EQ(m_console.GetOwner(), 0u);
  }
};

TEST_F(RouterScript, WholeSequenceInEachLanguage) {
  struct Case {
    const char* lang;
    int language;
    std::string login;
    std::string admin;
    std::vector<std::string> more = {};
  };
  const std::vector<Case> cases = {
      {"english", CONSOLE_LANG_ENGLISH, "", ""},
      {"sjis", CONSOLE_LANG_SJIS, "secret", "admin1"},
      {"euc", CONSOLE_LANG_EUC, "pw", ""},
      // Without a login password the greeting up to the prompt comes first;
      // it names the model, the reply to the bare carriage return does not.
      {"sjis", CONSOLE_LANG_SJIS, "", "admin1", {"--no-login-prompt"}},
      {"english", CONSOLE_LANG_ENGLISH, "", "", {"--no-login-prompt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + (c.more.empty() ? "" : " " + c.more[0]));
    std::vector<std::string> args = {"--lang", c.lang, "--login-password", c.login, "--admin-password", c.admin};
    args.insert(args.end(), c.more.begin(), c.more.end());
    CSimRouter sim(args);
    ASSERT_TRUE(sim.Ready());
    SetParams("127.0.0.1", c.login, c.admin);
    ASSERT_EQ(Connect(), 0);
    EXPECT_EQ(m_console.IsSessionOpen(), 1);
    EXPECT_EQ(m_console.GetLanguage(), c.language);
    EXPECT_EQ(m_console.GetPrompt(), "myrouter# ");

    int mode = -1;
    std::string address = "unchanged";
    ASSERT_EQ(m_console.ReadTftpHost(mode, address), 0);
    EXPECT_EQ(mode, TFTP_HOST_NONE);
    EXPECT_EQ(address, "");
    std::string local;
    m_console.GetLocalAddress(local);
    EXPECT_EQ(local, "127.0.0.1");
    ASSERT_EQ(m_console.SetTftpHost(TFTP_HOST_ADDRESS, local), 0);
    ASSERT_EQ(m_console.ReadTftpHost(mode, address), 0);
    EXPECT_EQ(mode, TFTP_HOST_ADDRESS);
    EXPECT_EQ(address, "127.0.0.1");
    ASSERT_EQ(m_console.SetTftpHost(TFTP_HOST_ANY, "ignored"), 0);
    ASSERT_EQ(m_console.ReadTftpHost(mode, address), 0);
    EXPECT_EQ(mode, TFTP_HOST_ANY);
    EXPECT_EQ(address, "");
    ASSERT_EQ(m_console.SetTftpHost(TFTP_HOST_NONE, "ignored"), 0);
    m_console.Disconnect();
    ExpectNoConnectionLeft();

    // Empty passwords go out as a bare carriage return.
    EXPECT_EQ(sim.Transcript(), ConnectBytes(c.login, c.admin) +
                                    "show tftp\rtftp host 127.0.0.1\rshow tftp\rtftp host any\rshow tftp\r"
                                    "tftp host none\r");
  }
}

TEST_F(RouterScript, PromptIsLearnedFromTheGreeting) {
  CSimRouter sim({"--prompt", "edge-7 ZBN30e> ", "--tftp-host", "10.1.2.3"});
  ASSERT_TRUE(sim.Ready());
  SetParams("127.0.0.1", "", "");
  ASSERT_EQ(Connect(), 0);
  EXPECT_EQ(m_console.GetPrompt(), "edge-7 ZBN30e# ");
  int mode = -1;
  std::string address;
  ASSERT_EQ(m_console.ReadTftpHost(mode, address), 0);
  EXPECT_EQ(mode, TFTP_HOST_ADDRESS);
  EXPECT_EQ(address, "10.1.2.3");
}

TEST_F(RouterScript, RefusalsAndTheirCodes) {
  struct Case {
    const char* name;
    std::vector<std::string> simArgs;
    std::string login;
    std::string admin;
    int result;
    std::string transcript;
  };
  const std::vector<Case> cases = {
      {"wrong login password: three sends", {"--login-password", "right"}, "wrong", "", ERR_BAD_LOGIN_PASSWORD,
       "wrong\rwrong\rwrong\r"},
      {"wrong administrator password", {"--admin-password", "boss"}, "", "nope", ERR_BAD_ADMIN_PASSWORD,
       "\rzbdummy\radministrator\rnope\r"},
      {"administrator busy", {"--admin-busy"}, "", "", ERR_ADMIN_BUSY, "\rzbdummy\radministrator\r"},
      {"wrong model, after a good login", {"--model", "ZBN31x"}, "", "", ERR_WRONG_MODEL, "\r"},
      {"wrong model, login password", {"--model", "ZBN31x", "--login-password", "right"}, "right", "",
       ERR_WRONG_MODEL, "right\r"},
      {"wrong model, no login prompt", {"--model", "ZBN31x", "--no-login-prompt"}, "", "", ERR_WRONG_MODEL, "\r"},
      {"wrong model and wrong password", {"--model", "ZBN31x", "--login-password", "right"}, "x", "",
       ERR_BAD_LOGIN_PASSWORD, "x\rx\rx\r"},
      {"console info off refused", {"--refuse", "console info off"}, "", "", ERR_ROUTER_ERROR,
       ConnectBytes("", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSimRouter sim(c.simArgs);
    ASSERT_TRUE(sim.Ready());
    SetParams("127.0.0.1", c.login, c.admin);
    EXPECT_EQ(Connect(), c.result);
    ExpectNoConnectionLeft();
    EXPECT_EQ(sim.Transcript(), c.transcript);
    EXPECT_TRUE(m_owner.m_shown.empty());
  }
}

TEST_F(RouterScript, SilentRouterAndLostConnections) {
  struct Case {
    const char* name;
    std::vector<std::string> simArgs;
    int result;
    std::int64_t minClockMs;
  };
  const std::vector<Case> cases = {
      // The wait for the greeting tolerates its time-out, the password's
      // exchange does not.
      {"silent", {"--console-silent"}, ERR_NO_ROUTER_REPLY, 20000},
      {"closed after zbdummy", {"--close-after", "9"}, ERR_NO_ROUTER_REPLY, 10000},
      {"reset after zbdummy", {"--reset-after", "9"}, ERR_NO_ROUTER_REPLY, 10000},
      {"closed at once", {"--close-after", "0"}, ERR_NO_ROUTER_REPLY, 20000},
      {"silent after login", {"--silent-after-login"}, ERR_NO_ROUTER_REPLY, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSimRouter sim(c.simArgs);
    ASSERT_TRUE(sim.Ready());
    SetParams("127.0.0.1", "", "");
    std::int64_t start = m_clock.NowMs();
    EXPECT_EQ(Connect(), c.result);
    EXPECT_GE(m_clock.NowMs() - start, c.minClockMs);
    ExpectNoConnectionLeft();
    // Errors during Connect are not reported to the dialog.
    EXPECT_TRUE(m_owner.m_shown.empty());
  }
}

TEST_F(RouterScript, NothingListening) {
  // No router on port 23: the refused connect shows as 33073 after the two
  // waits.
  SetParams("127.0.0.1", "", "");
  std::int64_t start = m_clock.NowMs();
  EXPECT_EQ(Connect(), ERR_NO_ROUTER_REPLY);
  EXPECT_GE(m_clock.NowMs() - start, 20000);
  ExpectNoConnectionLeft();
  // Refused by the system at once, without any wait: an address that is not
  // dotted-decimal IPv4, and one without a route (only loopback exists in
  // this network namespace, so nothing is sent).
  for (const auto& [address, code] : {std::pair<const char*, int>{"router.example", ERR_BAD_ADDRESS},
                                      std::pair<const char*, int>{"192.0.2.1", ERR_CONSOLE_OPEN}}) {
    SCOPED_TRACE(address);
    SetParams(address, "", "");
    start = m_clock.NowMs();
    EXPECT_EQ(Connect(), code);
    EXPECT_EQ(m_clock.NowMs(), start);
    ExpectNoConnectionLeft();
  }
  EXPECT_TRUE(m_owner.m_shown.empty());
}

// The revision the greeting shows is read at the login, with or without a
// login prompt and with or without a space after "Rev."; nothing extra is
// typed for it.
TEST_F(RouterScript, RevisionIsReadFromTheGreeting) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> revision;
  };
  const std::vector<Case> cases = {
      {{}, "3.01.07"},
      {{"--revision", "3.02.15", "--revision-no-space"}, "3.02.15"},
      {{"--revision", "4.00.01", "--no-login-prompt"}, "4.00.01"},
      {{"--login-password", "pw", "--revision", "3.10.2"}, "3.10.2"},
      {{"--no-revision"}, std::nullopt},
      {{"--no-revision", "--no-login-prompt"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    CSimRouter sim(c.args);
    ASSERT_TRUE(sim.Ready());
    bool withPassword = c.args.size() > 1 && c.args[0] == "--login-password";
    SetParams("127.0.0.1", withPassword ? "pw" : "", "");
    ASSERT_EQ(Connect(), 0);
    EXPECT_EQ(m_console.GetFirmwareRevision(), c.revision);
    m_console.Disconnect();
    EXPECT_EQ(sim.Transcript(), ConnectBytes(withPassword ? "pw" : "", ""));
  }
}

// Replies the simulated router does not give, played by a scripted router:
// a login answered with the console's error text and the prompt, and pager
// prompts inside the script. A pager prompt ends its exchange like a
// complete reply; nothing is typed to answer it, and the script goes on
// with its next command.
TEST_F(RouterScript, ScriptedRouterReplies) {
  const std::string loginRefused = "pw\r\nError: Login incorrect\r\n> ";
  const std::string dummyError = "Error: unknown command\r\nr> ";
  const std::string showTftp = "Permitted host: 127.0.0.9\r\nr# ";
  const std::string whole = ConnectBytes("pw", "ad") + "show tftp\r" + "tftp host 127.0.0.1\r";
  struct Case {
    const char* name;
    std::vector<CTestPeer::Step> steps;
    int connect;
    std::string typed;
  };
  const std::vector<Case> cases = {
      // The error reply completes its exchange (318): the password counts
      // as refused and goes out three times in all.
      {"login answered with the error text and the prompt",
       {CTestPeer::Send("\r\nPassword:"), CTestPeer::Expect("pw\r"), CTestPeer::Send(loginRefused),
        CTestPeer::Expect("pw\r"), CTestPeer::Send(loginRefused), CTestPeer::Expect("pw\r"),
        CTestPeer::Send(loginRefused)},
       ERR_BAD_LOGIN_PASSWORD, "pw\rpw\rpw\r"},
      {"login answered with a pager prompt",
       {CTestPeer::Send("\r\nPassword:"), CTestPeer::Expect("pw\r"), CTestPeer::Send("\r\nnews\r\n---more---"),
        CTestPeer::Expect("pw\r"), CTestPeer::Send("\r\n---more---"), CTestPeer::Expect("pw\r"),
        CTestPeer::Send("\r\n---more---")},
       ERR_BAD_LOGIN_PASSWORD, "pw\rpw\rpw\r"},
      {"no pager", PreparedRouter(dummyError, showTftp), 0, whole},
      // The English pager text is what the console's language is learned
      // from.
      {"zbdummy answered with a pager prompt", PreparedRouter("help follows\r\n---more---", showTftp), 0, whole},
      {"show tftp paged after the setting",
       PreparedRouter(dummyError, "Permitted host: 127.0.0.9\r\nfiles: 3\r\n---more---"), 0, whole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTestPeer peer;
    peer.Run(c.steps);
    m_console.SetConsolePort(peer.Port());
    SetParams("127.0.0.1", "pw", "ad");
    EXPECT_EQ(Connect(), c.connect);
    if (c.connect == 0) {
      EXPECT_EQ(m_console.GetLanguage(), CONSOLE_LANG_ENGLISH);
      int mode = -1;
      std::string address;
      EXPECT_EQ(m_console.ReadTftpHost(mode, address), 0);
      EXPECT_EQ(mode, TFTP_HOST_ADDRESS);
      EXPECT_EQ(address, "127.0.0.9");
      EXPECT_EQ(m_console.SetTftpHost(TFTP_HOST_ADDRESS, "127.0.0.1"), 0);
      m_console.Disconnect();
    }
    ExpectNoConnectionLeft();
    EXPECT_TRUE(PumpUntil([&] { return peer.Finished(); }, 2000)) << peer.Error();
    EXPECT_EQ(peer.Error(), "");
    EXPECT_EQ(Typed(peer.Received()), c.typed);
    EXPECT_TRUE(m_owner.m_shown.empty());
  }
  m_console.SetConsolePort(CONSOLE_TELNET_PORT);
}

TEST_F(RouterScript, ErrorEventsDuringAndAfterConnect) {
  CSimRouter sim({});
  ASSERT_TRUE(sim.Ready());
  SetParams("127.0.0.1", "", "");
  // During Connect the event is ignored.
  m_owner.PostMessage(WM_CONSOLE_SOCKET_EVENT, CONSOLE_EVENT_ERROR, ERR_NET_DEVICE);
  ASSERT_EQ(Connect(), 0);
  EXPECT_TRUE(m_owner.m_shown.empty());

  // Afterwards a waiting exchange takes it; the session stays open.
  m_owner.PostMessage(WM_CONSOLE_EVENT, CONSOLE_EVENT_ERROR, ERR_TELNET_RECV);
  int mode = -1;
  std::string address = "unchanged";
  EXPECT_EQ(m_console.ReadTftpHost(mode, address), ERR_TELNET_RECV);
  EXPECT_EQ(mode, -1);
  EXPECT_EQ(address, "unchanged");
  EXPECT_EQ(m_console.IsSessionOpen(), 1);
  // The late reply of that exchange is dropped; the next one is whole.
  EXPECT_EQ(m_console.ReadTftpHost(mode, address), 0);
  EXPECT_EQ(mode, TFTP_HOST_NONE);
  EXPECT_TRUE(m_owner.m_shown.empty());
}

TEST_F(RouterScript, RouterClosesAnOpenSession) {
  CSimRouter sim({"--close-after", std::to_string(ConnectBytes("", "").size())});
  ASSERT_TRUE(sim.Ready());
  SetParams("127.0.0.1", "", "");
  ASSERT_EQ(Connect(), 0);
  // Nothing waits: the dialog shows the code after closing the session.
  ASSERT_TRUE(PumpUntil([&] { return !m_owner.m_shown.empty(); }));
  EXPECT_EQ(m_owner.m_shown, std::vector<int>{ERR_SERVER_CLOSED});
  ExpectNoConnectionLeft();
}

TEST_F(RouterScript, ConnectWhileOpenClosesFirst) {
  // The sim serves one client at a time: the second session is served only
  // because the first one was closed.
  CSimRouter sim({});
  ASSERT_TRUE(sim.Ready());
  SetParams("127.0.0.1", "", "");
  ASSERT_EQ(Connect(), 0);
  IConsoleTransport* first = m_console.GetSocket();
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(Connect(), 0);
  EXPECT_EQ(m_console.IsSessionOpen(), 1);
  EXPECT_EQ(sim.Transcript(), ConnectBytes("", "") + ConnectBytes("", ""));
  m_console.Disconnect();
  ExpectNoConnectionLeft();
  // Disconnect without a session does nothing.
  m_console.Disconnect();
  CRouterConsole fresh;
  fresh.Disconnect();
  EXPECT_EQ(fresh.IsSessionOpen(), 0);
}

TEST_F(RouterScript, HostileRouters) {
  struct Case {
    const char* name;
    std::vector<std::string> simArgs;
    int result;
  };
  const std::vector<Case> cases = {
      {"IAC flood and every option", {"--garbage", "iac-flood"}, 0},
      {"NUL flood", {"--garbage", "nul-flood"}, 0},
      {"bytes that are not Shift_JIS", {"--lang", "sjis", "--garbage", "bad-sjis"}, 0},
      {"TELNET commands split into single bytes", {"--split-telnet", "--write-gap-ms", "0"}, 0},
      {"output trickling byte by byte", {"--trickle", "--write-gap-ms", "1"}, 0},
      // The greeting never ends within the reply limit.
      {"endless subnegotiation", {"--garbage", "endless-sb"}, ERR_OTHER},
      {"long line", {"--garbage", "long-line"}, ERR_OTHER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSimRouter sim(c.simArgs);
    ASSERT_TRUE(sim.Ready());
    SetParams("127.0.0.1", "", "");
    EXPECT_EQ(Connect(), c.result);
    m_console.Disconnect();
    ExpectNoConnectionLeft();
  }
}

TEST_F(RouterScript, LongTftpHostWordIsCut) {
  CSimRouter sim({"--tftp-host-word-size", "300"});
  ASSERT_TRUE(sim.Ready());
  SetParams("127.0.0.1", "", "");
  ASSERT_EQ(Connect(), 0);
  int mode = -1;
  std::string address;
  ASSERT_EQ(m_console.ReadTftpHost(mode, address), 0);
  EXPECT_EQ(mode, TFTP_HOST_ADDRESS);
  EXPECT_EQ(address, std::string(255, '9'));
}

// The command line's session: every reply read whole, a login that fails
// fast.
ConsoleSessionOptions CommandLineOptions(UINT nFirstWordMs) {
  ConsoleSessionOptions options;
  options.bWholeReplies = true;
  options.nFirstWordTimeoutMs = nFirstWordMs;
  return options;
}

// What a lost connection ends a login with: the socket's failure, the
// failed read or the close, as the system tells of a reset.
constexpr int kLostConnection = -1;
bool IsLostConnection(int nCode) {
  return nCode == ERR_NET_DEVICE || nCode == ERR_TELNET_RECV || nCode == ERR_SERVER_CLOSED;
}

// Failing fast, a login ends as soon as the connection tells it cannot go
// on: refused, reset or closed (the window program's session waits out
// its reply timers for each, SilentRouterAndLostConnections and
// NothingListening); a router that never says a word is given the first
// word's time and no password.
TEST_F(RouterScript, TheCommandLinesLoginFailsFast) {
  struct Case {
    const char* name;
    std::optional<std::vector<std::string>> simArgs;  // nullopt: nothing listens
    std::string login;
    int result;
    std::int64_t minClockMs, maxClockMs;
    std::string transcript;
  };
  const std::vector<Case> cases = {
      {"nothing listening", std::nullopt, "", ERR_CONNECTION_REFUSED, 0, 1999, ""},
      {"silent", std::vector<std::string>{"--console-silent"}, "", ERR_NO_ROUTER_REPLY, 2000, 2999, ""},
      {"reset before a word", std::vector<std::string>{"--offline-connects", "1"}, "", kLostConnection, 0, 1999, ""},
      {"closed at once", std::vector<std::string>{"--close-after", "0"}, "", kLostConnection, 0, 1999, ""},
      {"reset after zbdummy", std::vector<std::string>{"--reset-after", "9"}, "", kLostConnection, 0, 1999,
       "\rzbdummy\r"},
      {"closed after zbdummy", std::vector<std::string>{"--close-after", "9"}, "", kLostConnection, 0, 1999,
       "\rzbdummy\r"},
      // The router closes after the third wrong password: no wait for it.
      {"three wrong passwords", std::vector<std::string>{"--login-password", "right"}, "wrong",
       ERR_BAD_LOGIN_PASSWORD, 0, 1999, "wrong\rwrong\rwrong\r"},
      // It has spoken: a later reply still has the whole reply time.
      {"silent after login", std::vector<std::string>{"--silent-after-login"}, "", ERR_NO_ROUTER_REPLY, 10000,
       10999, "\rzbdummy\r"},
  };
  m_console.SetOptions(CommandLineOptions(2000));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<CSimRouter> sim;
    if (c.simArgs) {
      sim.emplace(*c.simArgs);
      ASSERT_TRUE(sim->Ready());
    }
    SetParams("127.0.0.1", c.login, "");
    const std::int64_t start = m_clock.NowMs();
    const int nResult = Connect();
    if (c.result == kLostConnection) {
      EXPECT_TRUE(IsLostConnection(nResult)) << nResult;
    } else {
      EXPECT_EQ(nResult, c.result);
    }
    EXPECT_GE(m_clock.NowMs() - start, c.minClockMs);
    EXPECT_LE(m_clock.NowMs() - start, c.maxClockMs);
    if (c.result == ERR_NO_ROUTER_REPLY) {
      EXPECT_EQ(m_console.GetExpiredWaitMs(), static_cast<UINT>(c.minClockMs));
    }
    ExpectNoConnectionLeft();
    EXPECT_TRUE(m_owner.m_shown.empty());
    if (sim) {
      EXPECT_EQ(sim->Transcript(), c.transcript);
    }
  }
}

// The "show tftp" reply cut by the router's pager, in each console language:
// the command line's session answers each pager prompt with a space and
// reads the setting; the window program's sends nothing to the pager, and
// the pager swallows the setting's line (none).
TEST_F(RouterScript, APagedShowTftpIsReadWholeByTheCommandLineOnly) {
  struct Case {
    const char* lang;
    std::string host;  // the router's setting
    bool bWhole;
    int mode;
    std::string address;
  };
  const std::vector<Case> cases = {
      {"english", "any", true, TFTP_HOST_ANY, ""},
      {"sjis", "any", true, TFTP_HOST_ANY, ""},
      {"euc", "any", true, TFTP_HOST_ANY, ""},
      {"english", "10.1.2.3", true, TFTP_HOST_ADDRESS, "10.1.2.3"},
      {"euc", "10.1.2.3", true, TFTP_HOST_ADDRESS, "10.1.2.3"},
      {"english", "any", false, TFTP_HOST_NONE, ""},
      {"sjis", "any", false, TFTP_HOST_NONE, ""},
      {"euc", "10.1.2.3", false, TFTP_HOST_NONE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + " " + c.host + (c.bWhole ? ", read whole" : ", window program"));
    m_console.SetOptions(c.bWhole ? CommandLineOptions(2000) : ConsoleSessionOptions{});
    CSimRouter sim({"--lang", c.lang, "--tftp-host", c.host, "--page-lines", "2", "--reply-size", "400"});
    ASSERT_TRUE(sim.Ready());
    SetParams("127.0.0.1", "", "");
    ASSERT_EQ(Connect(), 0);
    int mode = -2;
    std::string address = "x";
    ASSERT_EQ(m_console.ReadTftpHost(mode, address), 0);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(address, c.address);
    // Read whole, the session is in step with the console: the next command
    // is answered as its own (the window program's goes to the pager).
    std::string local;
    m_console.GetLocalAddress(local);
    const int nSet = m_console.SetTftpHost(TFTP_HOST_ADDRESS, local);
    if (c.bWhole) {
      EXPECT_EQ(nSet, 0);
      EXPECT_NE(std::string(m_console.GetReply()).find("tftp host 127.0.0.1\r\nmyrouter# "), std::string::npos);
    }
    m_console.Disconnect();
    // What the console was typed: the pager answered with spaces, or not at all.
    const std::string typed = sim.Transcript();
    const std::string before = ConnectBytes("", "") + "show tftp\r";
    ASSERT_EQ(typed.compare(0, before.size(), before), 0) << typed;
    const std::string rest = typed.substr(before.size());
    const std::size_t nSpaces = rest.find_first_not_of(' ');
    if (c.bWhole) {
      EXPECT_GE(nSpaces, 1u) << rest;
    } else {
      EXPECT_EQ(nSpaces, 0u) << rest;
    }
    EXPECT_EQ(rest.substr(nSpaces), "tftp host 127.0.0.1\r");
  }
  m_console.SetOptions(ConsoleSessionOptions{});
}

// A "show tftp" reply the command line's session cannot read whole gives an
// unknown setting, never none: a reply without the setting's line, and one
// longer than the reply buffer (read to its prompt all the same, so that the
// next command is answered as its own). The window program's session reads
// none from the first, and fails the second as too long, or reads none up
// to the first pager prompt.
TEST_F(RouterScript, AShowTftpReplyThatCannotBeReadWholeIsUnknown) {
  const std::string dummyError = "Error: unknown command\r\nr> ";
  for (bool bWhole : {true, false}) {
    SCOPED_TRACE(bWhole ? "read whole" : "window program");
    m_console.SetOptions(bWhole ? CommandLineOptions(2000) : ConsoleSessionOptions{});
    // No label: a scripted router.
    CTestPeer peer;
    peer.Run(PreparedRouter(dummyError, "no such setting\r\nr# "));
    m_console.SetConsolePort(peer.Port());
    SetParams("127.0.0.1", "pw", "ad");
    ASSERT_EQ(Connect(), 0);
    int mode = -2;
    std::string address = "x";
    EXPECT_EQ(m_console.ReadTftpHost(mode, address), 0);
    EXPECT_EQ(mode, bWhole ? TFTP_HOST_UNKNOWN : TFTP_HOST_NONE);
    EXPECT_EQ(address, "");
    EXPECT_EQ(m_console.SetTftpHost(TFTP_HOST_ADDRESS, "127.0.0.1"), 0);
    m_console.Disconnect();
    EXPECT_TRUE(PumpUntil([&] { return peer.Finished(); }, 2000)) << peer.Error();
    m_console.SetConsolePort(CONSOLE_TELNET_PORT);

    // Too long, with and without the pager.
    for (const std::vector<std::string>& pager : {std::vector<std::string>{}, {"--page-lines", "2"}}) {
      SCOPED_TRACE(pager.empty() ? "no pager" : "paged");
      std::vector<std::string> args = {"--tftp-host", "any", "--reply-size", "3000"};
      args.insert(args.end(), pager.begin(), pager.end());
      CSimRouter sim(args);
      ASSERT_TRUE(sim.Ready());
      SetParams("127.0.0.1", "", "");
      ASSERT_EQ(Connect(), 0);
      mode = -2;
      address = "x";
      if (!bWhole) {
        EXPECT_EQ(m_console.ReadTftpHost(mode, address), pager.empty() ? ERR_OTHER : 0);
        EXPECT_EQ(mode, pager.empty() ? -2 : TFTP_HOST_NONE);
        m_console.Disconnect();
        continue;
      }
      EXPECT_EQ(m_console.ReadTftpHost(mode, address), 0);
      EXPECT_EQ(mode, TFTP_HOST_UNKNOWN);
      EXPECT_EQ(address, "");
      EXPECT_EQ(m_console.SetTftpHost(TFTP_HOST_ADDRESS, "127.0.0.1"), 0);
      EXPECT_NE(std::string(m_console.GetReply()).find("tftp host 127.0.0.1"), std::string::npos);
      m_console.Disconnect();
      EXPECT_TRUE(sim.Transcript().ends_with("tftp host 127.0.0.1\r")) << sim.Transcript();
    }
  }
  m_console.SetOptions(ConsoleSessionOptions{});
}

// The "show tftp" replies, parsed in each language.
TEST(TftpHostParse, Replies) {
  struct Case {
    int language;
    std::string reply;
    int mode;
    std::string address;
  };
  const std::string echo = "show tftp\r\n";
  const std::vector<Case> cases = {
      {CONSOLE_LANG_ENGLISH, echo + "Permitted host: NONE\r\nr> ", TFTP_HOST_NONE, ""},
      {CONSOLE_LANG_ENGLISH, echo + "Permitted host: ANY\r\nr> ", TFTP_HOST_ANY, ""},
      {CONSOLE_LANG_ENGLISH, echo + "Permitted host: 192.168.0.2\r\nr> ", TFTP_HOST_ADDRESS, "192.168.0.2"},
      {CONSOLE_LANG_ENGLISH, echo + "Permitted host: \t\v\f\r\n 10.0.0.9\tx\r\nr> ", TFTP_HOST_ADDRESS, "10.0.0.9"},
      {CONSOLE_LANG_ENGLISH, echo + "no such label\r\nr> ", TFTP_HOST_NONE, ""},
      // The words count anywhere in the rest of the reply.
      {CONSOLE_LANG_ENGLISH, echo + "Permitted host: 192.168.0.2\r\nmode ANY\r\nr> ", TFTP_HOST_ANY, ""},
      {CONSOLE_LANG_ENGLISH, echo + "Permitted host: any\r\nr> ", TFTP_HOST_ADDRESS, "any"},
      {CONSOLE_LANG_ENGLISH, echo + kSjisLabel + "ANY\r\nr> ", TFTP_HOST_NONE, ""},
      {CONSOLE_LANG_SJIS, echo + kSjisLabel + "ANY\r\nr> ", TFTP_HOST_ANY, ""},
      {CONSOLE_LANG_SJIS, echo + kSjisLabel + "172.16.1.1\r\nr> ", TFTP_HOST_ADDRESS, "172.16.1.1"},
      {CONSOLE_LANG_EUC, echo + kEucLabel + "172.16.1.1\r\nr> ", TFTP_HOST_ADDRESS, "172.16.1.1"},
      {CONSOLE_LANG_EUC, echo + kSjisLabel + "172.16.1.1\r\nr> ", TFTP_HOST_NONE, ""},
      {CONSOLE_LANG_ENGLISH, "Permitted host: " + std::string(400, 'a'), TFTP_HOST_ADDRESS, std::string(255, 'a')},
      {CONSOLE_LANG_ENGLISH, "Permitted host: ", TFTP_HOST_ADDRESS, ""},
  };
  for (const Case& c : cases) {
    CBareConsole console;
    console.SetLanguage(c.language);
    console.SetReply(c.reply);
    int mode = -1;
    std::string address = "x";
    console.ParseTftpHost(mode, address);
    EXPECT_EQ(mode, c.mode) << c.reply;
    EXPECT_EQ(address, c.address) << c.reply;
  }
}

}  // namespace
