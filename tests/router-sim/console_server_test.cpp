// router-sim's TELNET console driven over loopback: the program's login and
// preparation dialogue in each language with the transcript compared byte
// for byte, refusals, connection faults, hostile output, and the process
// life cycle.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <vector>

#include "sim_harness.h"

using namespace simtest;

namespace {

const std::string IAC = "\xff";
// Builds a three-byte TELNET option command: Cmd(WILL, 1) gives ff fb 01.
std::string Cmd(unsigned char c, unsigned char o) { return IAC + static_cast<char>(c) + static_cast<char>(o); }
constexpr unsigned char WILL = 251, WONT = 252, DO = 253;

// The greeting begins with the CR LF that ends the password line, because the password itself is
// not echoed.
std::string Banner(const std::string& strPrompt = "myrouter> ") {
  return "\r\nQUARNE ZBN30e Rev. 3.01.07\r\n\r\n" + strPrompt;
}

// Connects, answers the login prompt with an empty password and waits for
// the user prompt; what arrived so far is taken away.
bool LogInWithEmptyPassword(CConsoleClient& client, const CSimProcess& sim) {
  // Needs a sim that has no login password and keeps the standard prompt. If the password prompt
  // does not come, nothing is sent and the caller gets false.
  if (!client.Connect(sim.TelnetPort()) || !client.ReadUntil("Password:")) return false;
  client.Send("\r");
  if (!client.ReadUntil("myrouter> ")) return false;
  client.Take();
  return true;
}

// One piece of typed input and its answer, echo included. An empty strReply states that nothing
// may come back.
struct Exchange {
  std::string strSend;
  std::string strReply;  // the whole text that answers it
};

// Sends each line and checks the whole answer, read up to its last byte.
void RunExchanges(CConsoleClient& client, const std::vector<Exchange>& exchanges) {
  for (const Exchange& e : exchanges) {
    client.Send(e.strSend);
    // Waits for at most the last 10 bytes: of "\r\nmyrouter# ", which has 12, that is "myrouter#
    // ". The min keeps the subtraction from wrapping when the reply is shorter. An empty reply
    // gives an empty tail, so there the read of 20 ms below is what catches a stray answer.
    const std::string strTail = e.strReply.substr(e.strReply.size() - std::min<size_t>(e.strReply.size(), 10));
    EXPECT_TRUE(client.ReadUntil(strTail)) << "after " << e.strSend;
    client.ReadFor(20);  // nothing more may follow
    // Take also empties the buffer, so the next exchange is compared on its own. A reply left
    // behind would turn up in front of the following one.
    EXPECT_EQ(client.Take(), e.strReply) << "after " << e.strSend;
  }
}

// Both texts are raw bytes in the encoding of the language, so they are compared byte by byte.
// strLabel includes the closing colon and space because the host word follows it directly.
struct LanguageCase {
  const char* szLang;
  std::string strUnknown;  // error text for an unknown command
  std::string strLabel;    // show tftp label
};

class ConsoleLanguage : public ::testing::TestWithParam<LanguageCase> {};

// Runs one full session through option negotiation, login, administrator level and the TFTP host
// settings, then opens a second session on the same process to see what lasts. Both passwords are
// set, so each level has to ask for its own.
TEST_P(ConsoleLanguage, PreparationDialogueAndTranscript) {
  const LanguageCase& c = GetParam();
  CTempDir dir;
  CSimProcess sim;
  // Port 0 lets the sim pick a free port, which TelnetPort() then reports.
  ASSERT_TRUE(sim.Start({"--no-tftp", "--telnet-port", "0", "--lang", c.szLang, "--login-password", "secret",
                         "--admin-password", "adm", "--transcript", dir.File("typed"), "--log", dir.File("log")}));
  CConsoleClient client;
  ASSERT_TRUE(client.Connect(sim.TelnetPort()));
  ASSERT_TRUE(client.ReadUntil("Password:"));
  EXPECT_EQ(client.Take(), "\r\nPassword:");
  // The opening requests are WILL ECHO, WILL SGA, DO TTYPE and DO NAWS, in that order. The client
  // keeps them apart from the text, which is why the Take above sees the prompt alone.
  const std::vector<std::string> vecOpening = {Cmd(WILL, 1), Cmd(WILL, 3), Cmd(DO, 24), Cmd(DO, 31)};
  EXPECT_EQ(client.Commands(), vecOpening);
  // What the program answers: DO SGA first, then DO ECHO, WONT TTYPE, WONT NAWS.
  client.Send(Cmd(DO, 3) + Cmd(DO, 1) + Cmd(WONT, 24) + Cmd(WONT, 31));

  // Banner().substr(2) drops the leading CR LF that is put back in front of it, so the expected
  // text is the whole banner. Commands are echoed before their answer, but for both passwords only
  // the line end comes back.
  RunExchanges(client, {
                           {"secret\r", "\r\n" + Banner().substr(2)},
                           {"zbdummy\r", "zbdummy\r\n" + c.strUnknown + "\r\nmyrouter> "},
                           {"administrator\r", "administrator\r\nPassword:"},
                           {"adm\r", "\r\nmyrouter# "},
                           {"console info off\r", "console info off\r\nmyrouter# "},
                           {"show tftp\r", "show tftp\r\n" + c.strLabel + "NONE\r\nmyrouter# "},
                           {"tftp host 127.0.0.1\r", "tftp host 127.0.0.1\r\nmyrouter# "},
                           {"show tftp\r", "show tftp\r\n" + c.strLabel + "127.0.0.1\r\nmyrouter# "},
                           {"tftp host any\r", "tftp host any\r\nmyrouter# "},
                           {"show tftp\r", "show tftp\r\n" + c.strLabel + "ANY\r\nmyrouter# "},
                       });
  // The answers to the opening requests were taken as acknowledgements.
  EXPECT_EQ(client.Commands(), vecOpening);
  client.Close();
  // The transcript holds what was typed and nothing else: the bare CRs as sent, the passwords
  // included, and none of the TELNET answers sent before the login.
  EXPECT_EQ(ReadFileBytes(dir.File("typed")),
            "secret\rzbdummy\radministrator\radm\rconsole info off\rshow tftp\rtftp host 127.0.0.1\rshow tftp\r"
            "tftp host any\rshow tftp\r");
  // The router keeps its TFTP host setting for the next session.
  CConsoleClient next;
  ASSERT_TRUE(next.Connect(sim.TelnetPort()));
  ASSERT_TRUE(next.ReadUntil("Password:"));
  next.Take();
  // The prompt ends in "> " again: the administrator level ended with the first session, while the
  // ANY setting outlived it.
  RunExchanges(next, {{"secret\r", "\r\n" + Banner().substr(2)},
                      {"show tftp\r", "show tftp\r\n" + c.strLabel + "ANY\r\nmyrouter> "}});
  // Passwords stay out of the log.
  std::string strLog = ReadFileBytes(dir.File("log"));
  // Finding this line first shows that the log was written at all; with an empty log the password
  // check below would pass without proving anything.
  EXPECT_NE(strLog.find("console accepted 127.0.0.1:"), std::string::npos);
  EXPECT_EQ(strLog.find("secret"), std::string::npos);
}

// szLang serves both as the --lang argument and as the test name, so a new entry needs a value
// that is unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Languages, ConsoleLanguage,
    ::testing::Values(
        LanguageCase{"english", "Error: Unknown command", "Permitted host: "},
        // エラー: コマンドが見つかりません / アクセス許可: in Shift_JIS
        LanguageCase{"sjis",
                     "\x83\x47\x83\x89\x81\x5b\x3a\x20\x83\x52\x83\x7d\x83\x93\x83\x68\x82\xaa\x8c\xa9\x82\xc2\x82"
                     "\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1",
                     "\x83\x41\x83\x4e\x83\x5a\x83\x58\x8b\x96\x89\xc2\x3a\x20"},
        // the same texts in EUC-JP
        LanguageCase{"euc",
                     "\xa5\xa8\xa5\xe9\xa1\xbc\x3a\x20\xa5\xb3\xa5\xde\xa5\xf3\xa5\xc9\xa4\xac\xb8\xab\xa4\xc4\xa4"
                     "\xab\xa4\xea\xa4\xde\xa4\xbb\xa4\xf3",
                     "\xa5\xa2\xa5\xaf\xa5\xbb\xa5\xb9\xb5\xf6\xb2\xc4\x3a\x20"}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.szLang); });

// One session against a sim started with the extra arguments; after login
// with the empty password unless the case logs in itself.
struct DialogueCase {
  // Becomes the gtest name, so it must be unique among the cases and hold no spaces or
  // punctuation.
  const char* szName;
  std::vector<std::string> vecArgs;
  // Everything the sim sends before the first input, compared whole.
  std::string strGreeting;
  std::vector<Exchange> exchanges;
  // True when the sim must end the connection after the last exchange; false requires the line to
  // stay open.
  bool bClosedAtEnd;
};

// gtest finds this through the namespace of DialogueCase, so it has to stay beside the struct.
// Without it a failure would print the bytes of the struct instead of the case name.
void PrintTo(const DialogueCase& c, std::ostream* os) { *os << c.szName; }

class ConsoleDialogue : public ::testing::TestWithParam<DialogueCase> {};

TEST_P(ConsoleDialogue, AnswersAsExpected) {
  const DialogueCase& c = GetParam();
  CSimProcess sim;
  std::vector<std::string> vecArgs = {"--no-tftp", "--telnet-port", "0"};
  vecArgs.insert(vecArgs.end(), c.vecArgs.begin(), c.vecArgs.end());
  ASSERT_TRUE(sim.Start(vecArgs));
  CConsoleClient client;
  ASSERT_TRUE(client.Connect(sim.TelnetPort()));
  // Nine bytes are the length of "Password:". A greeting that ends in the prompt is awaited by
  // "yrouter> ", and the full comparison follows below.
  const std::string strTail = c.strGreeting.substr(c.strGreeting.size() - std::min<size_t>(c.strGreeting.size(), 9));
  EXPECT_TRUE(client.ReadUntil(strTail));
  EXPECT_EQ(client.Take(), c.strGreeting);
  RunExchanges(client, c.exchanges);
  // An expected close gets up to a second to arrive; where none may come, the line is watched for
  // 50 ms.
  client.ReadFor(c.bClosedAtEnd ? 1000 : 50);
  EXPECT_EQ(client.PeerClosed(), c.bClosedAtEnd);
  // Holds for both outcomes: an orderly close leaves 0 here, as does a line still open, whereas a
  // reset would leave ECONNRESET.
  EXPECT_EQ(client.CloseError(), 0);
}

// Login passwords are compared exactly, so "pw " with a space fails, and the third wrong one
// closes the line. --close-after 4 counts the CR of the login as the first byte, so z, b and d are
// the other three and the echo stops at "zbd". CR LF yields one prompt, not two. With one line to
// a page, "---more---" follows the first line, and q returns to the prompt. --refuse matches the
// command word by word: extra spaces do not get around it, and the refused command leaves the
// earlier host in force.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleDialogue,
    ::testing::Values(
        DialogueCase{"WrongLoginPasswordGetsAFreshPromptThenTheLineCloses",
                     {"--login-password", "pw"},
                     "\r\nPassword:",
                     {{"x\r", "\r\nPassword:"}, {"pw \r", "\r\nPassword:"}, {"\r", "\r\n"}},
                     true},
        DialogueCase{"AdministratorBusy",
                     {"--admin-busy"},
                     "\r\nPassword:",
                     {{"\r", Banner()},
                      {"administrator\r",
                       "administrator\r\nError: Another administrator is already logged in\r\nmyrouter> "}},
                     false},
        DialogueCase{"WrongAdministratorPassword",
                     {"--admin-password", "adm", "--prompt", "rt1> "},
                     "\r\nPassword:",
                     {{"\r", Banner("rt1> ")},
                      {"administrator\r", "administrator\r\nPassword:"},
                      {"nope\r", "\r\nError: Password is incorrect\r\nrt1> "},
                      {"tftp host any\r", "tftp host any\r\nError: Administrator privileges are required\r\nrt1> "},
                      {"exit\r", "exit\r\n"}},
                     true},
        DialogueCase{"NoLoginPromptTreatsThePasswordLineAsACommand",
                     {"--no-login-prompt", "--model", "ZBX99"},
                     "\r\nQUARNE ZBX99 Rev. 3.01.07\r\n\r\nmyrouter> ",
                     {{"\r", "\r\nmyrouter> "}, {"\r\n", "\r\nmyrouter> "}},
                     false},
        DialogueCase{"SilentAfterLogin",
                     {"--silent-after-login"},
                     "\r\nPassword:",
                     {{"\r", Banner()}, {"zbdummy\r", ""}},
                     false},
        DialogueCase{"CloseAfterCountsConsoleBytes",
                     {"--close-after", "4"},
                     "\r\nPassword:",
                     {{"\r", Banner()}, {"zbdummy\r", "zbd"}},
                     true},
        DialogueCase{"RevisionWithoutASpace",
                     {"--revision", "3.01.09", "--revision-no-space"},
                     "\r\nPassword:",
                     {{"\r", "\r\nQUARNE ZBN30e Rev.3.01.09\r\n\r\nmyrouter> "}},
                     false},
        DialogueCase{"NoRevisionShown",
                     {"--no-revision", "--page-lines", "1"},
                     "\r\nPassword:",
                     {{"\r", "\r\nQUARNE ZBN30e\r\n\r\nmyrouter> "},
                      {"show config\r", "show config\r\n# ZBN30e\r\n---more---"},
                      {"q", "\r\nmyrouter> "}},
                     false},
        DialogueCase{"RefusedCleanUpKeepsTheTftpHost",
                     {"--refuse", "tftp host none"},
                     "\r\nPassword:",
                     {{"\r", Banner()},
                      {"administrator\r", "administrator\r\nPassword:"},
                      {"\r", "\r\nmyrouter# "},
                      {"tftp host 127.0.0.1\r", "tftp host 127.0.0.1\r\nmyrouter# "},
                      {"tftp  host   none\r", "tftp  host   none\r\nError: Invalid parameter\r\nmyrouter# "},
                      {"show tftp\r", "show tftp\r\nPermitted host: 127.0.0.1\r\nmyrouter# "},
                      {"tftp host any\r", "tftp host any\r\nmyrouter# "}},
                     false},
        DialogueCase{"InitialTftpHostSetting",
                     {"--tftp-host", "10.1.2.3", "--tftp-host-word-size", "0"},
                     "\r\nPassword:",
                     {{"\r", Banner()}, {"show tftp\r", "show tftp\r\nPermitted host: 10.1.2.3\r\nmyrouter> "}},
                     false}),
    [](const ::testing::TestParamInfo<DialogueCase>& info) { return std::string(info.param.szName); });

TEST(ConsoleFaults, ResetAndImmediateClose) {
  struct Case {
    std::vector<std::string> vecArgs;
    std::string strInput;
    // The typed bytes that must have been recorded up to the fault.
    std::string strTranscript;
    int nErrno;  // 0 = orderly close
  };
  // With a limit of 4 the bytes counted are CR, z, b and d, so the transcript ends at "\rzbd"
  // although the whole input was sent in one piece. A limit of 0 strikes without any input.
  const std::vector<Case> cases = {
      {{"--reset-after", "4"}, "\rzbdummy\r", "\rzbd", ECONNRESET},
      {{"--reset-after", "0"}, "", "", ECONNRESET},
      {{"--close-after", "0"}, "", "", 0},
  };
  for (const Case& c : cases) {
    CTempDir dir;
    CSimProcess sim;
    std::vector<std::string> vecArgs = {"--no-tftp", "--telnet-port", "0", "--transcript", dir.File("typed")};
    vecArgs.insert(vecArgs.end(), c.vecArgs.begin(), c.vecArgs.end());
    ASSERT_TRUE(sim.Start(vecArgs));
    CConsoleClient client;
    ASSERT_TRUE(client.Connect(sim.TelnetPort()));
    // Cases without input must not wait for the prompt, since the connection may end before one is
    // sent.
    if (!c.strInput.empty()) {
      ASSERT_TRUE(client.ReadUntil("Password:"));
      client.Send(c.strInput);
    }
    client.ReadFor(2000);
    EXPECT_TRUE(client.PeerClosed()) << c.vecArgs[0];
    EXPECT_EQ(client.CloseError(), c.nErrno) << c.vecArgs[0];
    EXPECT_EQ(ReadFileBytes(dir.File("typed")), c.strTranscript) << c.vecArgs[0];
  }
}

TEST(ConsoleFaults, SilentConsoleSaysNothingButRecordsInput) {
  CTempDir dir;
  CSimProcess sim;
  ASSERT_TRUE(sim.Start({"--no-tftp", "--telnet-port", "0", "--console-silent", "--transcript", dir.File("typed")}));
  CConsoleClient client;
  ASSERT_TRUE(client.Connect(sim.TelnetPort()));
  EXPECT_EQ(client.ReadFor(150), 0u);
  client.Send(Cmd(DO, 1) + "hello\r");
  // The DO ECHO gets no reply either, yet it is still taken out of the input: the transcript below
  // holds "hello\r" alone.
  EXPECT_EQ(client.ReadFor(150), 0u);
  EXPECT_FALSE(client.PeerClosed());
  EXPECT_EQ(ReadFileBytes(dir.File("typed")), "hello\r");
}

// --split-telnet sends just the option commands byte by byte, while --trickle does so with the
// text as well. The sizes of the single reads tell the two apart.
TEST(ConsoleFaults, SplitTelnetAndTrickleSendOneBytePerSegment) {
  for (const char* szMode : {"--split-telnet", "--trickle"}) {
    CSimProcess sim;
    // TCP keeps no message borders, so bytes sent close together could arrive in one read. The 40
    // ms gap keeps them apart, and the size checks below depend on that.
    ASSERT_TRUE(sim.Start({"--no-tftp", "--telnet-port", "0", szMode, "--write-gap-ms", "40"}));
    CConsoleClient client;
    ASSERT_TRUE(client.Connect(sim.TelnetPort()));
    ASSERT_TRUE(client.ReadUntil("Password:"));
    EXPECT_EQ(client.Commands().size(), 4u) << szMode;
    const std::vector<size_t>& sizes = client.ReadSizes();
    // The 12 bytes of the four commands each came alone; with trickle, every byte did.
    ASSERT_GE(sizes.size(), 12u) << szMode;
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(sizes[i], 1u) << szMode << " read " << i;
    if (std::string(szMode) == "--trickle") {
      // "\r\nPassword:" has 11 bytes, which makes 23 reads in all, against 13 when the text comes
      // in one piece.
      EXPECT_EQ(sizes.size(), 12u + 11u);
    } else {
      EXPECT_EQ(sizes.size(), 13u);  // the text in one piece
    }
    EXPECT_EQ(client.Text(), "\r\nPassword:");
  }
}

TEST(ConsoleFaults, TrickleKeepsItsPaceOfOneByteEveryGap) {
  // A console that trickles one byte every 250 ms: within the first second
  // at most five bytes may arrive (at 0, 250, 500, 750 and 1000 ms).
  CSimProcess sim;
  ASSERT_TRUE(sim.Start({"--no-tftp", "--telnet-port", "0", "--trickle", "--write-gap-ms", "250"}));
  CConsoleClient client;
  ASSERT_TRUE(client.Connect(sim.TelnetPort()));
  // The count is of raw bytes: the first 12 on the line are the opening TELNET commands, so no
  // prompt text can have arrived yet. At the set pace 950 ms has room for four bytes, at 0, 250,
  // 500 and 750 ms, and the limit of five leaves one to spare.
  size_t nBytes = client.ReadFor(950);
  EXPECT_GE(nBytes, 1u);
  EXPECT_LE(nBytes, 5u);
  for (size_t nSize : client.ReadSizes()) EXPECT_EQ(nSize, 1u);
}

TEST(ConsoleFaults, ReplySizeMakesTheShowTftpAnswerExactlyThatLong) {
  for (int nSize : {2047, 2048, 300}) {
    CSimProcess sim;
    // The gap of 0 asks for single bytes without a pause, so that even 2048 of them arrive within
    // the wait.
    ASSERT_TRUE(sim.Start({"--no-tftp", "--telnet-port", "0", "--reply-size", std::to_string(nSize), "--trickle",
                           "--write-gap-ms", "0"}));
    CConsoleClient client;
    ASSERT_TRUE(LogInWithEmptyPassword(client, sim));
    client.Send("show tftp\r");
    ASSERT_TRUE(client.ReadUntil("NONE\r\nmyrouter> "));
    client.ReadFor(30);
    // The login helper emptied the buffer, so the size covers everything after the command was
    // sent: echo, answer and the next prompt. --reply-size therefore sets the length of all three
    // together.
    EXPECT_EQ(client.Take().size(), static_cast<size_t>(nSize));
  }
}

TEST(ConsoleInput, TelnetCommandsInTheInputAreAnsweredAndRemoved) {
  CTempDir dir;
  CSimProcess sim;
  ASSERT_TRUE(sim.Start({"--no-tftp", "--telnet-port", "0", "--transcript", dir.File("typed")}));
  CConsoleClient client;
  ASSERT_TRUE(LogInWithEmptyPassword(client, sim));
  // A refused option request split over two segments, a subnegotiation, and the data byte 255.
  client.Send("\xff\xfd");
  // The pause lets IAC DO travel alone, so the sim has to keep the unfinished command until its
  // option byte, the "c", arrives with the next segment.
  client.ReadFor(30);
  // The length 17 is given because the text contains a NUL, at which a plain C string would end;
  // it must be changed together with the text. The literal is split before "ab" because a and b
  // are hex digits and would otherwise be read as part of the \xf0 escape.
  client.Send(std::string("c\xff\xfa\x18\x00xterm\xff\xf0" "ab\xff\xff\r", 17));
  ASSERT_TRUE(client.ReadUntil("myrouter> "));
  // Four opening requests and one refusal: the terminal type subnegotiation draws no answer.
  ASSERT_EQ(client.Commands().size(), 5u);
  EXPECT_EQ(client.Commands()[4], Cmd(WONT, 'c'));
  // The first CR is the empty password from the login helper, and the doubled 0xff counts as one
  // typed byte.
  EXPECT_EQ(ReadFileBytes(dir.File("typed")), "\rab\xff\r");
}

TEST(ConsoleHostileOutput, GarbageModesStillLeadToThePasswordPrompt) {
  struct Case {
    std::vector<std::string> vecArgs;
    // A lower bound, not an exact count, on the option commands that the client must recognise.
    size_t nMinCommands;
    std::string strInRaw;  // must appear in the raw bytes received
  };
  // The endless subnegotiation asks for no commands at all: no IAC SE stands between its filler
  // and the WILL ECHO after it, so a client may take what follows as more subnegotiation data. The
  // NUL string is built with an explicit length, so the search covers all 4096 zeros.
  const std::vector<Case> cases = {
      {{"--garbage", "iac-flood"}, 2000 + 1024 + 4, "\r\nPassword:"},
      {{"--garbage", "endless-sb"}, 0, std::string(100, 'x') + "\xff\xfb\x01"},
      {{"--garbage", "nul-flood"}, 4, std::string(4096, '\0') + "\r\nPassword:"},
      {{"--garbage", "long-line"}, 4, std::string(10000, 'z') + "\r\nPassword:"},
  };
  for (const Case& c : cases) {
    CSimProcess sim;
    std::vector<std::string> vecArgs = {"--no-tftp", "--telnet-port", "0"};
    vecArgs.insert(vecArgs.end(), c.vecArgs.begin(), c.vecArgs.end());
    ASSERT_TRUE(sim.Start(vecArgs));
    CConsoleClient client;
    ASSERT_TRUE(client.Connect(sim.TelnetPort()));
    client.ReadFor(300);
    EXPECT_GE(client.Commands().size(), c.nMinCommands) << c.vecArgs[1];
    // Searches the raw bytes because the parsed text may lack what the client took for TELNET
    // data.
    EXPECT_NE(client.Raw().find(c.strInRaw), std::string::npos) << c.vecArgs[1];
    EXPECT_NE(client.Raw().find("Password:"), std::string::npos) << c.vecArgs[1];
  }
}

TEST(ConsoleHostileOutput, BadShiftJisAndHugeHostWord) {
  CSimProcess sim;
  ASSERT_TRUE(sim.Start({"--no-tftp", "--telnet-port", "0", "--lang", "sjis", "--garbage", "bad-sjis",
                         "--tftp-host-word-size", "10000"}));
  CConsoleClient client;
  ASSERT_TRUE(LogInWithEmptyPassword(client, sim));
  // The malformed bytes stand in for the error text, so an unknown command brings them out; login
  // and prompt still work as usual.
  client.Send("zbdummy\r");
  ASSERT_TRUE(client.ReadUntil("myrouter> "));
  // 0xFF goes out doubled on the wire and arrives as one data byte.
  EXPECT_NE(client.Take().find("\r\n\x83\x7f\xf0\x40\xfd\xfe\xff\x82\r\nmyrouter> "), std::string::npos);
  // The raw stream shows the doubling that the parsed text above no longer has.
  EXPECT_NE(client.Raw().find("\xfe\xff\xff\x82"), std::string::npos);
  client.Send("show tftp\r");
  ASSERT_TRUE(client.ReadUntil("myrouter> "));
  // Matches from the colon and space that end the label, so the host word of 10000 bytes must come
  // back uncut up to its line end.
  EXPECT_NE(client.Take().find("\x3a\x20" + std::string(10000, '9') + "\r\n"), std::string::npos);
}

// Goes through three ways to end the process, each with status 0, and then a refused start with
// status 2.
TEST(SimProcess, StartsAndStopsCleanly) {
  // SIGTERM.
  {
    CSimProcess sim;
    ASSERT_TRUE(sim.Start({"--telnet-port", "0", "--tftp-port", "0"}));
    EXPECT_NE(sim.TelnetPort(), 0);
    EXPECT_NE(sim.TftpPort(), 0);
    int nStatus = sim.Stop();
    // WIFEXITED means that the sim handled SIGTERM and ended by itself; the default action of the
    // signal would count as killed.
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << nStatus;
  }
  // End of standard input.
  {
    CSimProcess sim;
    ASSERT_TRUE(sim.Start({"--telnet-port", "0", "--no-tftp", "--exit-on-stdin-eof"}));
    // With TFTP switched off the line still names it, with port 0.
    EXPECT_EQ(sim.ReadyLine(), "READY telnet=" + std::to_string(sim.TelnetPort()) + " tftp=0");
    sim.CloseStdin();
    std::optional<int> status = sim.WaitExit(3000);
    // WaitExit gives no value while the process is still running, so this has to hold before
    // status is read.
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  }
  // After the last allowed console session.
  {
    CSimProcess sim;
    ASSERT_TRUE(sim.Start({"--telnet-port", "0", "--no-tftp", "--max-sessions", "1"}));
    {
      CConsoleClient client;
      ASSERT_TRUE(client.Connect(sim.TelnetPort()));
      ASSERT_TRUE(client.ReadUntil("Password:"));
    }
    // The client was destroyed with the inner block, which ended its session. A session counts
    // towards the limit even though nobody logged in.
    std::optional<int> status = sim.WaitExit(3000);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  }
  // Never outside loopback.
  for (const char* szAddress : {"0.0.0.0", "192.168.0.1"}) {
    std::string strOut;
    // The empty output shows that the start was refused before any READY line was given.
    int nStatus = RunSimToExit({"--bind", szAddress, "--telnet-port", "0", "--tftp-port", "0"}, strOut);
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 2) << szAddress;
    EXPECT_EQ(strOut, "") << szAddress;
  }
}

}  // namespace
