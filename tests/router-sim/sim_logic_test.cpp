// The simulated router's byte logic on its own: TELNET negotiation and
// decoding, the console interpreter, TFTP request parsing, netascii, and the
// command line (loopback only).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/router-sim/console_interpreter.h"
#include "tools/router-sim/sim_options.h"
#include "tools/router-sim/telnet_codec.h"
#include "tools/router-sim/tftp_wire.h"

using namespace routersim;

namespace {

std::string Seq(uint8_t c, uint8_t o) { return CTelnetCodec::Sequence(c, o); }

// Joining the replies compares their bytes and order, not how the codec divides them among vector
// entries.
std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += x;
  return s;
}

}  // namespace

// One codec goes through the whole table, so a step relies on the option state the earlier ones
// left. Moving or inserting a step can change what the later ones should expect.
TEST(TelnetNegotiation, AnswersOnlyRequestsThatChangeAnOption) {
  struct Step {
    std::string strIn;
    std::string strReplies;
  };
  // Runs after the console's own opening requests.
  const std::vector<Step> steps = {
      // The client's answers to the opening requests acknowledge them: no reply.
      {Seq(TEL_DO, TELOPT_SGA) + Seq(TEL_DO, TELOPT_ECHO) + Seq(TEL_WONT, TELOPT_TTYPE) + Seq(TEL_WONT, TELOPT_NAWS), ""},
      // Asking again for what is already on is not answered (no loop).
      {Seq(TEL_DO, TELOPT_ECHO), ""},
      {Seq(TEL_DO, TELOPT_SGA), ""},
      // Options the console does not perform are refused every time.
      {Seq(TEL_DO, 99), Seq(TEL_WONT, 99)},
      {Seq(TEL_WILL, TELOPT_ECHO), Seq(TEL_DONT, TELOPT_ECHO)},
      // Options it accepts from the client.
      {Seq(TEL_WILL, TELOPT_SGA), Seq(TEL_DO, TELOPT_SGA)},
      {Seq(TEL_WILL, TELOPT_SGA), ""},
      {Seq(TEL_WONT, TELOPT_SGA), Seq(TEL_DONT, TELOPT_SGA)},
      {Seq(TEL_WONT, TELOPT_SGA), ""},
      // Switching off an option that is on is acknowledged once.
      {Seq(TEL_DONT, TELOPT_ECHO), Seq(TEL_WONT, TELOPT_ECHO)},
      {Seq(TEL_DONT, TELOPT_ECHO), ""},
      {Seq(TEL_DO, TELOPT_ECHO), Seq(TEL_WILL, TELOPT_ECHO)},
      {Seq(TEL_DONT, 200) + Seq(TEL_WONT, 200), ""},
  };
  CTelnetCodec codec;
  // These four requests are what the first step answers. Without them the same DO ECHO would be a
  // new request and would need a reply.
  EXPECT_EQ(Joined(codec.OpeningRequests(true)),
            Seq(TEL_WILL, TELOPT_ECHO) + Seq(TEL_WILL, TELOPT_SGA) + Seq(TEL_DO, TELOPT_TTYPE) + Seq(TEL_DO, TELOPT_NAWS));
  for (size_t i = 0; i < steps.size(); ++i) {
    std::string strData;
    std::vector<std::string> vecReplies;
    codec.Decode(steps[i].strIn, strData, vecReplies);
    EXPECT_EQ(Joined(vecReplies), steps[i].strReplies) << "step " << i;
    // Negotiation bytes must not leak into the data handed to the console.
    EXPECT_EQ(strData, "") << "step " << i;
  }
  // ECHO was switched off in step 9 and on again in step 11, so it ends enabled; the client
  // refused TTYPE in step 0.
  EXPECT_TRUE(codec.IsLocalEnabled(TELOPT_ECHO));
  EXPECT_FALSE(codec.IsRemoteEnabled(TELOPT_TTYPE));
}

// A DONT that answers the console's own WILL settles the matter; replying to it could start an
// endless exchange. WILL TTYPE accepts a request already made, so it turns the option on without a
// reply.
TEST(TelnetNegotiation, RefusalOfAnOpeningRequestIsNotAnswered) {
  CTelnetCodec codec;
  codec.OpeningRequests(false);
  std::string strData;
  std::vector<std::string> vecReplies;
  codec.Decode(Seq(TEL_DONT, TELOPT_ECHO) + Seq(TEL_DONT, TELOPT_SGA) + Seq(TEL_WILL, TELOPT_TTYPE), strData,
               vecReplies);
  EXPECT_TRUE(vecReplies.empty());
  EXPECT_FALSE(codec.IsLocalEnabled(TELOPT_ECHO));
  EXPECT_TRUE(codec.IsRemoteEnabled(TELOPT_TTYPE));
}

TEST(TelnetDecoding, SameResultWhateverTheSegmentBoundaries) {
  // data, IAC IAC, a negotiation, a subnegotiation holding IAC IAC, NOP, data.
  const std::string strIn = std::string("ab\xff\xff" "c") + Seq(TEL_WILL, TELOPT_ECHO) +
                            "d\xff\xfa\x18\x01\xff\xff\x41\xff\xf0" "e\xff\xf1" "f\r\0";
  // The eight bytes are a, b, one 0xFF from the doubled pair, c, d, e, f and CR. The literal is
  // broken after \xff because the following c is a hex digit and would join the escape.
  const std::string strData = std::string("ab\xff" "cdef\r\0", 8);
  // Cuts the input at each position, including both ends, where one of the two calls gets an empty
  // string. This covers a cut inside the doubled 255, the negotiation and the subnegotiation.
  for (size_t nSplit = 0; nSplit <= strIn.size(); ++nSplit) {
    CTelnetCodec codec;
    std::string strOut;
    std::vector<std::string> vecReplies;
    codec.Decode(std::string_view(strIn).substr(0, nSplit), strOut, vecReplies);
    codec.Decode(std::string_view(strIn).substr(nSplit), strOut, vecReplies);
    EXPECT_EQ(strOut, strData) << "split at " << nSplit;
    // No opening requests were sent here, so the client's WILL ECHO is a fresh offer and is
    // refused, exactly once wherever the cut falls.
    EXPECT_EQ(Joined(vecReplies), Seq(TEL_DONT, TELOPT_ECHO)) << "split at " << nSplit;
  }
  CTelnetCodec codec;
  std::string strOut;
  std::vector<std::string> vecReplies;
  // One byte per call puts a boundary at all positions at once, so the decoder must carry its
  // state through several calls in a row.
  for (char c : strIn) codec.Decode(std::string_view(&c, 1), strOut, vecReplies);
  EXPECT_EQ(strOut, strData);
}

TEST(TelnetDecoding, UnendedSubnegotiationSwallowsEverythingAndDataByte255IsDoubled) {
  CTelnetCodec codec;
  std::string strOut;
  std::vector<std::string> vecReplies;
  // The 255 of the later DO does not end the subnegotiation, as it is not followed by 240. The DO
  // must therefore go unanswered, and none of the 100000 filler bytes may come out as data.
  codec.Decode(std::string("x\xff\xfa\x18") + std::string(100000, 'y') + Seq(TEL_DO, 5), strOut, vecReplies);
  EXPECT_EQ(strOut, "x");
  EXPECT_TRUE(vecReplies.empty());
  // Five bytes become eight: each of the three 0xFF bytes is doubled, also when two stand side by
  // side.
  EXPECT_EQ(CTelnetCodec::EscapeData("a\xff" "b\xff\xff"), "a\xff\xff" "b\xff\xff\xff\xff");
}

// Tests change m_options first and then call Make, which replaces the interpreter with a fresh
// one. m_router outlives that replacement, and commands change it directly, so a test can read the
// effect of a command from it.
class ConsoleInterpreterTest : public ::testing::Test {
 protected:
  // Returns the greeting together with the answer to the password, so the banner can be checked as
  // one string.
  std::string Login() {
    std::string s = m_pConsole->Greeting();
    s += m_pConsole->Feed(m_options.strLoginPassword + "\r");
    return s;
  }
  void Make() { m_pConsole = std::make_unique<CConsoleInterpreter>(m_options, m_router); }
  SimOptions m_options;
  // No permitted TFTP host and revision 3.01.07, the values the expected replies and banners below
  // are built on.
  RouterState m_router{"none", "3.01.07", {}};
  std::unique_ptr<CConsoleInterpreter> m_pConsole;
};

// Two commands go in with a single Feed, so an LF or NUL left over from the first line end would
// show up as an extra empty command and prompt.
TEST_F(ConsoleInterpreterTest, EveryLineEndFormGivesTheSameAnswer) {
  // The CR NUL form needs its explicit length, because a string built from a plain literal would
  // stop at the NUL.
  for (std::string strEnd : {std::string("\r"), std::string("\r\n"), std::string("\r\0", 2), std::string("\n")}) {
    Make();
    Login();
    std::string strOut = m_pConsole->Feed("show tftp" + strEnd + "show tftp" + strEnd);
    EXPECT_EQ(strOut, "show tftp\r\nPermitted host: NONE\r\nmyrouter> show tftp\r\nPermitted host: NONE\r\nmyrouter> ")
        << "line end of " << strEnd.size() << " bytes";
  }
}

TEST_F(ConsoleInterpreterTest, BackspaceEditsTheLine) {
  Make();
  Login();
  // Both 0x08 and 0x7F delete. "shox" loses its x and becomes "show tftp" with the next
  // characters, then the last p is deleted and typed again. The echo for a deletion is back,
  // space, back, which wipes the character on the screen.
  EXPECT_EQ(m_pConsole->Feed("shox\bw tftp\x7f" "p\r"), "shox\b \bw tftp\b \bp\r\nPermitted host: NONE\r\nmyrouter> ");
}

// Three wrong passwords close the session, and an empty line counts as one of them. "pw2" begins
// with the right password, so a prefix match must not be enough. What is typed at the prompt is
// not echoed.
TEST_F(ConsoleInterpreterTest, LoginAttemptsThenClose) {
  m_options.strLoginPassword = "pw";
  Make();
  EXPECT_EQ(m_pConsole->Greeting(), "\r\nPassword:");
  EXPECT_EQ(m_pConsole->Feed("x\r"), "\r\nPassword:");
  EXPECT_EQ(m_pConsole->Feed("pw2\r"), "\r\nPassword:");
  EXPECT_FALSE(m_pConsole->WantsClose());
  EXPECT_EQ(m_pConsole->Feed("\r"), "\r\n");
  EXPECT_TRUE(m_pConsole->WantsClose());
}

// The right to change the host is checked before its value: a valid "any" is refused without
// administrator mode.
TEST_F(ConsoleInterpreterTest, TftpHostNeedsAdministratorAndAValidValue) {
  m_options.strAdminPassword = "adm";
  Make();
  Login();
  EXPECT_EQ(m_pConsole->Feed("tftp host any\r"),
            "tftp host any\r\nError: Administrator privileges are required\r\nmyrouter> ");
  EXPECT_EQ(m_pConsole->Feed("administrator\r"), "administrator\r\nPassword:");
  EXPECT_EQ(m_pConsole->Feed("adm\r"), "\r\nmyrouter# ");
  // Three parts, a part above 255, five parts, text after a valid word, no value, and a surplus
  // argument.
  for (const char* szBad : {"tftp host 1.2.3", "tftp host 1.2.3.256", "tftp host 1.2.3.4.5", "tftp host anyx",
                            "tftp host", "tftp host 1.2.3.4 5"}) {
    EXPECT_EQ(m_pConsole->Feed(std::string(szBad) + "\r"),
              std::string(szBad) + "\r\nError: Invalid parameter\r\nmyrouter# ");
  }
  // The refused commands must have left the old value in place.
  EXPECT_EQ(m_router.strTftpHost, "none");
  m_pConsole->Feed("tftp host 10.0.0.7\r");
  EXPECT_EQ(m_router.strTftpHost, "10.0.0.7");
  // In administrator mode, exit returns to the user prompt instead of ending the session.
  EXPECT_EQ(m_pConsole->Feed("exit\r"), "exit\r\nmyrouter> ");
  EXPECT_FALSE(m_pConsole->IsAdmin());
}

// The reply size is a minimum for echo, body and prompt together. The unpadded reply has 43 bytes,
// so 0, 10 and 43 must leave it as it is, neither padded nor cut.
TEST_F(ConsoleInterpreterTest, ReplySizeCountsEchoBodyAndPrompt) {
  const std::string strUnpadded = "show tftp\r\nPermitted host: NONE\r\nmyrouter> ";
  // The sizes 44, 45 and 46 ask for one, two and three bytes of padding: less than a CR LF,
  // exactly one, and one byte more. A padding routine that works in whole lines would miss some of
  // them.
  for (int nSize : {0, 10, static_cast<int>(strUnpadded.size()), static_cast<int>(strUnpadded.size()) + 1,
                    static_cast<int>(strUnpadded.size()) + 2, static_cast<int>(strUnpadded.size()) + 3, 100, 129,
                    2047, 2048}) {
    m_options.nReplySize = nSize;
    Make();
    Login();
    std::string strOut = m_pConsole->Feed("show tftp\r");
    size_t nExpected = std::max<size_t>(static_cast<size_t>(nSize), strUnpadded.size());
    EXPECT_EQ(strOut.size(), nExpected) << "reply size " << nSize;
    EXPECT_NE(strOut.find("\r\nPermitted host: NONE"), std::string::npos) << nSize;
    EXPECT_EQ(strOut.substr(0, 11), "show tftp\r\n");
    // Twelve bytes are the CR LF and the ten characters of the prompt; padding has to go before
    // them, not after.
    EXPECT_EQ(strOut.substr(strOut.size() - 12), "\r\nmyrouter> ");
  }
}

// With 20 lines to a page, "show config" has to stop twice and finish on the third piece. A change
// to its length or to nPageLines can break the steps below.
TEST_F(ConsoleInterpreterTest, PagerStopsAndContinues) {
  m_options.nPageLines = 20;
  m_options.language = ConsoleLanguage::SJIS;
  Make();
  Login();
  std::string strPage = m_pConsole->Feed("show config\r");
  const std::string strMore = "---\x82\xc2\x82\xc3\x82\xad---";
  // Stops the test here if the page is too short, since the subtraction in the next substr would
  // wrap around and throw.
  ASSERT_GE(strPage.size(), strMore.size());
  EXPECT_EQ(strPage.substr(strPage.size() - strMore.size()), strMore);
  EXPECT_EQ(m_pConsole->GetState(), CConsoleInterpreter::State::PAGER);
  std::string strNext = m_pConsole->Feed(" ");
  EXPECT_EQ(strNext.substr(strNext.size() - strMore.size()), strMore);
  std::string strLast = m_pConsole->Feed("\r\n");  // CR continues, the LF after it is swallowed
  EXPECT_EQ(strLast.substr(strLast.size() - 10), "myrouter> ");
  EXPECT_EQ(m_pConsole->GetState(), CConsoleInterpreter::State::COMMAND);
  m_pConsole->Feed("show config\r");
  // q drops the rest of the output and goes straight back to the prompt.
  EXPECT_EQ(m_pConsole->Feed("q"), "\r\nmyrouter> ");
}

// The table covers the revision after a space, directly after "Rev." and left out altogether.
TEST_F(ConsoleInterpreterTest, TheGreetingShowsTheRevisionTheRouterRunsInItsForm) {
  struct Case {
    bool bShow;
    bool bSpace;
    const char* szRevision;
    const char* szBanner;
  };
  for (const Case& c : {Case{true, true, "3.01.07", "QUARNE ZBN30e Rev. 3.01.07\r\n\r\nmyrouter> "},
                        Case{true, false, "3.02.15", "QUARNE ZBN30e Rev.3.02.15\r\n\r\nmyrouter> "},
                        Case{false, true, "3.02.15", "QUARNE ZBN30e\r\n\r\nmyrouter> "}}) {
    m_options.bShowRevision = c.bShow;
    m_options.bRevisionSpace = c.bSpace;
    m_router.strRevision = c.szRevision;  // what the router runs, not what it started with
    Make();
    EXPECT_EQ(Login(), std::string("\r\nPassword:\r\n") + c.szBanner);
  }
}

// Silence starts after the banner and prompt: a command then gets not even its echo. Without the
// login prompt the greeting already contains the banner, and the console takes commands at once.
TEST_F(ConsoleInterpreterTest, SilentAfterLoginAndNoLoginPrompt) {
  m_options.bSilentAfterLogin = true;
  Make();
  EXPECT_EQ(Login(), "\r\nPassword:\r\nQUARNE ZBN30e Rev. 3.01.07\r\n\r\nmyrouter> ");
  EXPECT_EQ(m_pConsole->Feed("zbdummy\r"), "");
  m_options.bSilentAfterLogin = false;
  m_options.bLoginPrompt = false;
  Make();
  EXPECT_EQ(m_pConsole->Greeting(), "\r\nQUARNE ZBN30e Rev. 3.01.07\r\n\r\nmyrouter> ");
  EXPECT_EQ(m_pConsole->Feed("\r"), "\r\nmyrouter> ");
}

TEST(TftpRequestParsing, WellFormedAndMalformed) {
  struct Case {
    std::string strPacket;
    bool bOk;
  };
  // Lengths are given because the packets contain NULs. The bad ones are, in order: mode without
  // its NUL, no mode, empty file name, empty mode, option without a value, an opcode that is not a
  // request, a single byte, half a request with nothing after the opcode replaced by a
  // 600-character name.
  const std::vector<Case> cases = {
      {std::string("\0\2exec\0octet\0", 13), true},
      {std::string("\0\1config/a\0netascii\0tsize\0" "0\0", 28), true},
      {std::string("\0\2exec\0octet", 12), false},
      {std::string("\0\2exec", 6), false},
      {std::string("\0\2\0octet\0", 9), false},
      {std::string("\0\2exec\0\0", 8), false},
      {std::string("\0\2exec\0octet\0tsize\0", 19), false},
      {std::string("\0\3exec\0octet\0", 13), false},
      {std::string("\0", 1), false},
      {std::string("\0\2", 2) + std::string(600, 'a') + std::string("\0octet\0", 7), false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    TftpRequestPacket request;
    std::string strWhy;
    // Compares the verdict alone, so the wording of the reason may change freely.
    EXPECT_EQ(ParseTftpRequest(cases[i].strPacket, request, strWhy), cases[i].bOk) << "case " << i;
  }
  TftpRequestPacket request;
  std::string strWhy;
  ASSERT_TRUE(ParseTftpRequest(cases[1].strPacket, request, strWhy));
  EXPECT_EQ(request.strFile, "config/a");
  EXPECT_EQ(request.strMode, "netascii");
  // An ASSERT, because the next line indexes the vector.
  ASSERT_EQ(request.vecOptions.size(), 1u);
  EXPECT_EQ(request.vecOptions[0].first, "tsize");
}

TEST(Netascii, RoundTripWithCarriageReturnSplitAcrossBlocks) {
  const std::string strLocal = std::string("a\nb\rc\r\n\n", 8);
  const std::string strWire = EncodeNetascii(strLocal);
  // An LF becomes CR LF and a lone CR becomes CR NUL. The local pair CR LF therefore turns into CR
  // NUL CR LF, which keeps it distinct from a plain line end and brings the 8 bytes to 13.
  EXPECT_EQ(strWire, std::string("a\r\nb\r\0c\r\0\r\n\r\n", 13));
  // When the cut falls right after a CR, the decoder cannot know its meaning until the next call
  // brings LF or NUL, so it has to remember the CR.
  for (size_t nSplit = 0; nSplit <= strWire.size(); ++nSplit) {
    CNetasciiDecoder decoder;
    std::string strOut;
    decoder.Decode(std::string_view(strWire).substr(0, nSplit), strOut);
    decoder.Decode(std::string_view(strWire).substr(nSplit), strOut);
    decoder.Finish(strOut);
    EXPECT_EQ(strOut, strLocal) << "split at " << nSplit;
  }
}

TEST(SimCommandLine, AcceptsAndRefuses) {
  struct Case {
    std::vector<std::string> vecArgs;
    bool bOk;
  };
  const std::vector<Case> cases = {
      {{}, true},
      {{"--bind", "127.3.4.5"}, true},
      {{"--bind=127.0.0.1", "--telnet-port=0"}, true},
      {{"--bind", "10.0.0.1"}, false},
      {{"--bind", "0.0.0.0"}, false},
      {{"--bind", "127.0.0.256"}, false},
      {{"--bind", "127.1"}, false},
      {{"--bind", "localhost"}, false},
      {{"--tftp-reply-from-addr", "192.168.0.1"}, false},
      {{"--tftp-reply-from-addr", "127.0.0.2"}, true},
      {{"--telnet-port", "65536"}, false},
      {{"--tftp-drop-ack", "5"}, false},
      {{"--tftp-raw-reply", "0004 000"}, false},
      {{"--tftp-raw-reply", "zz"}, false},
      {{"--lang", "klingon"}, false},
      {{"--no-telnet", "--no-tftp"}, false},
      {{"--prompt"}, false},
      {{"--no-tftp=1"}, false},
      {{"--bogus"}, false},
      {{"--garbage", "iac-flood", "--garbage", "bad-sjis"}, true},
      {{"--restart-after-flash", "never", "--revision-after-flash", "3.02.16", "--down-mode", "silent"}, true},
      {{"--restart-after-flash", "-1"}, false},
      {{"--restart-after-flash", "soon"}, false},
      {{"--revision-after-flash", ""}, false},
      {{"--down-mode", "drop"}, false},
      {{"--offline-connects", "-2"}, false},
      {{"--offline-for", "x"}, false},
      {{"--no-revision=1"}, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // The pointers refer to strings in cases, which outlive the call. The list has no closing
    // null, so the parser must go by the count.
    std::vector<const char*> argv = {"router-sim"};
    for (const auto& s : cases[i].vecArgs) argv.push_back(s.c_str());
    // Fresh options for each case, so that one command line cannot influence the next.
    SimOptions options;
    std::string strError;
    bool bHelp = false;
    EXPECT_EQ(ParseSimOptions(static_cast<int>(argv.size()), argv.data(), options, strError, bHelp), cases[i].bOk)
        << "case " << i << ": " << strError;
  }
  // A repeated option adds an entry instead of replacing the last. The error text is split off at
  // the first colon, so "7:Flash: busy" gives block 7 and "Flash: busy". Raw bytes may be written
  // with colons, spaces or no separator.
  const char* argv[] = {"router-sim",      "--tftp-drop-ack", "3:2", "--tftp-drop-ack", "0:1", "--tftp-error-at",
                        "7:Flash: busy", "--tftp-raw-reply", "00:04 00 00", "--tftp-raw-reply", "0005", "--lang", "euc",
                        "--login-password", ""};
  SimOptions options;
  std::string strError;
  bool bHelp = false;
  ASSERT_TRUE(ParseSimOptions(static_cast<int>(std::size(argv)), argv, options, strError, bHelp)) << strError;
  // The key is the block and the value the count, so 3:2 is stored as 2 under 3. at() throws on an
  // absent key instead of adding one.
  EXPECT_EQ(options.mapDropAck.at(3), 2);
  EXPECT_EQ(options.mapDropAck.at(0), 1);
  EXPECT_EQ(options.mapErrorAt.at(7), "Flash: busy");
  ASSERT_EQ(options.vecRawReplies.size(), 2u);
  EXPECT_EQ(options.vecRawReplies[0], std::string("\0\4\0\0", 4));
  EXPECT_EQ(options.language, ConsoleLanguage::EUC);
  // An empty password is a valid setting, unlike the empty revision refused above.
  EXPECT_EQ(options.strLoginPassword, "");

  // Router down and revisions: the defaults are a router that never restarts.
  SimOptions defaults;
  EXPECT_EQ(defaults.nRestartAfterFlashMs, -1);
  EXPECT_EQ(defaults.strRevisionAfterFlash, "3.02.15");
  EXPECT_TRUE(defaults.bDownRefuses);
  const char* argvDown[] = {"router-sim", "--restart-after-flash", "never", "--offline-connects", "3", "--offline-for",
                            "250", "--down-mode", "silent", "--keep-revision-after-flash", "--no-revision",
                            "--revision-no-space", "--state", "/s/state"};
  SimOptions down;
  ASSERT_TRUE(ParseSimOptions(static_cast<int>(std::size(argvDown)), argvDown, down, strError, bHelp)) << strError;
  EXPECT_EQ(down.nRestartAfterFlashMs, kNever);
  EXPECT_EQ(down.nOfflineConnects, 3);
  EXPECT_EQ(down.nOfflineForMs, 250);
  EXPECT_FALSE(down.bDownRefuses);
  EXPECT_TRUE(down.bKeepRevisionAfterFlash);
  EXPECT_FALSE(down.bShowRevision);
  EXPECT_FALSE(down.bRevisionSpace);
  EXPECT_EQ(down.strStateFile, "/s/state");
}

TEST(SimFleetCommandLine, RoutersAddressesAndTheirOwnOptions) {
  // cmd is passed in by the caller and used again for later parses, so a parse has to replace the
  // router list: the fleet below must have four entries, not five.
  auto parse = [](std::vector<std::string> vecArgs, SimCommandLine& cmd, std::string& strError) {
    std::vector<const char*> argv = {"router-sim"};
    for (const auto& s : vecArgs) argv.push_back(s.c_str());
    bool bHelp = false;
    return ParseSimCommandLine(static_cast<int>(argv.size()), argv.data(), cmd, strError, bHelp);
  };
  SimCommandLine cmd;
  std::string strError;

  // The plain form is one router, as ParseSimOptions reads it.
  ASSERT_TRUE(parse({"--bind", "127.0.0.7", "--exit-on-stdin-eof", "--store-dir", "/s"}, cmd, strError)) << strError;
  EXPECT_FALSE(cmd.bFleet);
  // Leaving on EOF concerns the whole process, so it is kept beside the list of routers and not in
  // one router's options.
  EXPECT_TRUE(cmd.bExitOnStdinEof);
  ASSERT_EQ(cmd.vecRouters.size(), 1u);
  EXPECT_EQ(cmd.vecRouters[0].strBind, "127.0.0.7");
  EXPECT_EQ(cmd.vecRouters[0].strStoreDir, "/s");

  // --fleet with options for all; --router groups change one router or add one.
  ASSERT_TRUE(parse({"--login-password", "pw", "--store-dir", "/s", "--fleet", "3", "--tftp-error-at", "9:late",
                     "--transcript", "/t/{addr}.typed", "--log", "/l/log", "--exit-on-stdin-eof", "--router",
                     "127.0.1.2", "--login-password", "other", "--tftp-error-at", "5:Boom", "--router=127.0.2.9",
                     "--console-silent", "--store-dir", "/x/{addr}/y", "--state", "/st/{addr}"},
                    cmd, strError))
      << strError;
  EXPECT_TRUE(cmd.bFleet);
  EXPECT_TRUE(cmd.bExitOnStdinEof);
  ASSERT_EQ(cmd.vecRouters.size(), 4u);
  const std::vector<std::string> vecAddresses = {"127.0.1.1", "127.0.1.2", "127.0.1.3", "127.0.2.9"};
  for (size_t i = 0; i < 4; ++i) {
    const SimOptions& r = cmd.vecRouters[i];
    EXPECT_EQ(r.strBind, vecAddresses[i]);
    EXPECT_EQ(r.strTranscript, "/t/" + vecAddresses[i] + ".typed");
    EXPECT_EQ(r.strLog, "/l/log");
    // Options before the first --router apply to all four, the added router included, whether they
    // stand before or after --fleet. A group overrides them for its own router.
    EXPECT_EQ(r.strLoginPassword, i == 1 ? "other" : "pw");
    EXPECT_EQ(r.mapErrorAt.at(9), "late");
    // Error entries are merged: the second router keeps the common block 9 and gains block 5,
    // which must not spread to the others.
    EXPECT_EQ(r.mapErrorAt.count(5), i == 1 ? 1u : 0u);
    EXPECT_EQ(r.bConsoleSilent, i == 3);
    EXPECT_EQ(r.strStateFile, i == 3 ? "/st/127.0.2.9" : "");
    // A store directory without {addr} gets the address added as a subdirectory; with {addr} the
    // address is put in its place. The log path above stays the same for all of them.
    EXPECT_EQ(r.strStoreDir, i == 3 ? "/x/127.0.2.9/y" : "/s/" + vecAddresses[i]);
  }

  struct Refused {
    std::vector<std::string> vecArgs;
    const char* szWhy;
  };
  // A fleet size of 0 or 255 is out of range. Process-wide options are not allowed inside a
  // --router group, and transcripts or state files without {addr} are refused because routers
  // would share them. The last two cases show that a group's own options are checked as well.
  const std::vector<Refused> refused = {
      {{"--fleet", "0"}, "--fleet needs a number"},
      {{"--fleet", "255"}, "--fleet needs a number"},
      {{"--fleet", "x"}, "--fleet needs a number"},
      {{"--fleet"}, "--fleet needs a number"},
      {{"--router"}, "--router needs an address"},
      {{"--router", "10.0.0.1"}, "only addresses in 127.0.0.0/8"},
      {{"--router", "127.0.1.2", "--router", "127.0.1.2"}, "given twice"},
      {{"--router", "127.0.1.2", "--bind", "127.0.0.1"}, "not an option of one router"},
      {{"--router", "127.0.1.2", "--exit-on-stdin-eof"}, "not an option of one router"},
      {{"--bind", "127.0.0.5", "--fleet", "2"}, "--bind does not go with a fleet"},
      {{"--router", "127.0.1.1", "--fleet", "2"}, "before the first --router"},
      {{"--fleet", "2", "--transcript", "/t/typed"}, "would share the transcript"},
      {{"--fleet", "2", "--state", "/t/state"}, "would share the state file"},
      {{"--fleet", "2", "--router", "127.0.1.1", "--no-telnet", "--no-tftp"}, "both servers are disabled"},
      {{"--fleet", "2", "--router", "127.0.1.1", "--tftp-drop-ack", "x"}, "bad value"},
  };
  for (const Refused& r : refused) {
    // Cleared so that a message left by the previous case cannot satisfy the search below.
    strError.clear();
    EXPECT_FALSE(parse(r.vecArgs, cmd, strError)) << r.vecArgs[0];
    EXPECT_NE(strError.find(r.szWhy), std::string::npos) << strError;
  }
}
