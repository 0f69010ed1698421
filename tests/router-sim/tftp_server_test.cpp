// router-sim's TFTP server driven over loopback: scripted exchanges for the
// protocol and every fault, a whole firmware-sized write, reads, and
// uploads by real clients (tftp-hpa, curl).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sim_harness.h"

using namespace simtest;

namespace {

constexpr size_t IMAGE_SIZE = 983040;  // 1,920 full blocks; the write ends with an empty block

// One move of a scripted exchange. The kind decides which fields count: SEND and EXPECT use
// strBytes and leave n at 0, while EXPECT_ERROR and SILENT leave strBytes empty and give n a
// different meaning each.
struct Step {
  enum Kind { SEND, EXPECT, EXPECT_ERROR, SILENT } kind;
  std::string strBytes;  // SEND, EXPECT: the datagram
  int n = 0;             // EXPECT_ERROR: error code; SILENT: milliseconds
};

Step Send(std::string s) { return {Step::SEND, std::move(s)}; }
Step Expect(std::string s) { return {Step::EXPECT, std::move(s)}; }
Step ExpectError(int nCode) { return {Step::EXPECT_ERROR, "", nCode}; }
// A passing silence waits out its whole time, so each Silent() adds a tenth of a second to its
// case unless told otherwise.
Step Silent(int nMs = 100) { return {Step::SILENT, "", nMs}; }

// One row of the table below. vecArgs holds just the options peculiar to the case, as the test
// supplies the common ones. With bStored false, exec must not exist at the end and strStored is
// not looked at.
struct ScriptCase {
  const char* szName;
  std::vector<std::string> vecArgs;
  std::vector<Step> steps;
  bool bStored;           // DIR/exec exists afterwards
  std::string strStored;  // and holds these bytes
};

std::string Bytes(size_t n, char c) { return std::string(n, c); }

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ScriptCase. A failing case is then shown by its name instead of as a dump of the object.
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.szName; }

class TftpScript : public ::testing::TestWithParam<ScriptCase> {};

// Starts a fresh simulator and store directory for each case, plays the steps in order through one
// client, then checks what was stored and how the process ended. A missing reply ends the case at
// that step, since the later steps depend on it; a reply with wrong bytes is reported and the
// script goes on.
TEST_P(TftpScript, ExchangesAsScripted) {
  const ScriptCase& c = GetParam();
  CTempDir dir;
  CSimProcess sim;
  // Port 0 makes the system choose a free port, so runs side by side don't collide. The real
  // number is known once Start has succeeded, which is why the steps ask sim.TftpPort().
  std::vector<std::string> vecArgs = {"--no-telnet", "--tftp-port", "0", "--store-dir", dir.Path(), "--log",
                                      dir.File("log")};
  vecArgs.insert(vecArgs.end(), c.vecArgs.begin(), c.vecArgs.end());
  ASSERT_TRUE(sim.Start(vecArgs));
  CUdpClient client;
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& s = c.steps[i];
    // Adds the step's index to any failure message inside this turn of the loop; without it, one
    // Expect in a long script looks like another.
    SCOPED_TRACE("step " + std::to_string(i));
    if (s.kind == Step::SEND) {
      client.SendTo(sim.TftpPort(), s.strBytes);
    } else if (s.kind == Step::SILENT) {
      std::optional<Datagram> d = client.Receive(s.n);
      // The streamed text is evaluated only when the expectation fails, that is when d holds a
      // datagram, so reading d-> here never touches an empty optional.
      EXPECT_FALSE(d.has_value()) << "unexpected datagram of " << d->strBytes.size() << " bytes";
    } else {
      // Two seconds is the limit for a reply to turn up, generous enough for a loaded machine and
      // for the delayed final ACK in one of the cases.
      std::optional<Datagram> d = client.Receive(2000);
      ASSERT_TRUE(d.has_value());
      EXPECT_EQ(d->nFromPort, sim.TftpPort());
      EXPECT_EQ(d->strFromAddr, "127.0.0.1");
      if (s.kind == Step::EXPECT) {
        EXPECT_EQ(d->strBytes, s.strBytes);
      } else {
        // The shortest error packet has two bytes of opcode, two of code and the closing NUL, five
        // in all. The size has to be asserted first because substr and back below rely on it.
        ASSERT_GE(d->strBytes.size(), 5u);
        // Only opcode and code are compared, leaving the server free in its wording:
        // ExpectError(4) wants 00 05 00 04, then any text. Scripts that care about the text use
        // Expect(ErrorPacket(...)) instead.
        EXPECT_EQ(d->strBytes.substr(0, 4), ErrorPacket(static_cast<uint16_t>(s.n), "").substr(0, 4));
        EXPECT_EQ(d->strBytes.back(), '\0');
      }
    }
  }
  // The store is examined while the simulator is still running. In a case that ends on the final
  // ACK, the file must therefore be complete under its own name by the time that ACK is out, not
  // merely at shutdown.
  EXPECT_EQ(FileExists(dir.File("exec")), c.bStored);
  if (c.bStored) {
    EXPECT_EQ(ReadFileBytes(dir.File("exec")), c.strStored);
  }
  // Holds for every case, stored or not: a finished, failed, restarted or abandoned transfer must
  // leave no partial file behind.
  EXPECT_FALSE(FileExists(dir.File("exec.partial")));
  // Stop gives a wait status, not a plain exit code, so WIFEXITED is needed to tell a normal exit
  // from death by a signal.
  int nStatus = sim.Stop();
  EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << nStatus;
}

// A fills a block exactly, so the transfer goes on after it; B is shorter than 512 bytes and so
// ends it. A followed by B stores 522 bytes.
const std::string A = Bytes(512, 'A');
const std::string B = Bytes(10, 'B');

// Strings with embedded NULs are given explicit lengths, or they would stop at the first one. The
// option list counts 21: 6 for tsize, 2 for its value, 8 for blksize, 5 for 1428, each with its
// NUL. Its literal is split before the 5 because \05 would read as a single octal escape. Drop
// options read block:count, so "2:2" swallows two ACKs of block 2 and the third copy is answered.
// In the last case the second upload completes with B, and the third, given up by the client's
// error, must leave that file untouched.
INSTANTIATE_TEST_SUITE_P(
    Cases, TftpScript,
    ::testing::Values(
        ScriptCase{"LockStepRepeatsAndOutOfOrder",
                   {},
                   {Send(Wrq("exec", "octet")), Expect(AckPacket(0)), Send(DataPacket(1, A)), Expect(AckPacket(1)),
                    Send(DataPacket(1, A)), Expect(AckPacket(1)), Send(DataPacket(3, A)), Silent(),
                    Send(DataPacket(2, B)), Expect(AckPacket(2)), Send(DataPacket(2, B)), Expect(AckPacket(2))},
                   true,
                   A + B},
        ScriptCase{"ModeIsCaseInsensitiveAndOptionsIgnored",
                   {},
                   {Send(Wrq("exec", "OcTeT") + std::string("tsize\0" "5\0blksize\0" "1428\0", 21)),
                    Expect(AckPacket(0)), Send(DataPacket(1, "hello")), Expect(AckPacket(1))},
                   true,
                   "hello"},
        ScriptCase{"DropAckOfABlockTwice",
                   {"--tftp-drop-ack", "2:2"},
                   {Send(Wrq("exec", "octet")), Expect(AckPacket(0)), Send(DataPacket(1, A)), Expect(AckPacket(1)),
                    Send(DataPacket(2, B)), Silent(), Send(DataPacket(2, B)), Silent(), Send(DataPacket(2, B)),
                    Expect(AckPacket(2))},
                   true,
                   A + B},
        ScriptCase{"DroppedFinalBlockStillWaitsForTheFlash",
                   {"--tftp-drop-ack", "1:1", "--tftp-delay-final-ack", "200"},
                   {Send(Wrq("exec", "octet")), Expect(AckPacket(0)), Send(DataPacket(1, B)), Silent(),
                    Send(DataPacket(1, B)), Silent(100), Expect(AckPacket(1)), Silent(50)},
                   true,
                   B},
        ScriptCase{"DropAnswerToTheRequest",
                   {"--tftp-drop-ack", "0:1"},
                   {Send(Wrq("exec", "octet")), Silent(), Send(Wrq("exec", "octet")), Expect(AckPacket(0)),
                    Send(DataPacket(1, "")), Expect(AckPacket(1))},
                   true,
                   ""},
        ScriptCase{"ErrorAtABlockEndsTheTransfer",
                   {"--tftp-error-at", "2:Flash busy"},
                   {Send(Wrq("exec", "octet")), Expect(AckPacket(0)), Send(DataPacket(1, A)), Expect(AckPacket(1)),
                    Send(DataPacket(2, A)), Expect(ErrorPacket(0, "Flash busy")), Send(DataPacket(2, A)), Silent()},
                   false,
                   ""},
        ScriptCase{"ErrorAtTheRequest",
                   {"--tftp-error-at", "0:No room"},
                   {Send(Wrq("exec", "octet")), Expect(ErrorPacket(0, "No room")), Send(DataPacket(1, "x")), Silent()},
                   false,
                   ""},
        ScriptCase{"DuplicateAcks",
                   {"--tftp-duplicate-acks"},
                   {Send(Wrq("exec", "octet")), Expect(AckPacket(0)), Expect(AckPacket(0)), Send(DataPacket(1, B)),
                    Expect(AckPacket(1)), Expect(AckPacket(1)), Silent()},
                   true,
                   B},
        ScriptCase{"SilentServerStoresNothing",
                   {"--tftp-silent"},
                   {Send(Wrq("exec", "octet")), Silent(200), Send(DataPacket(1, B)), Silent()},
                   false,
                   ""},
        ScriptCase{"RawRepliesInsteadOfAck0",
                   {"--tftp-raw-reply", "0004 0000", "--tftp-raw-reply", "00 06 ff"},
                   {Send(Wrq("exec", "octet")), Expect(AckPacket(0)), Expect(std::string("\0\6\xff", 3)),
                    Send(DataPacket(1, B)), Expect(AckPacket(1))},
                   true,
                   B},
        ScriptCase{"BadRequestsAndGarbage",
                   {},
                   {Send(Wrq("firmware", "octet")), ExpectError(1), Send(Wrq("exec", "netascii")), ExpectError(4),
                    Send(Wrq("config", "octet")), ExpectError(4), Send(Wrq("config/../x", "netascii")), ExpectError(4),
                    Send(std::string("\0\2exec", 6)), ExpectError(4), Send(std::string("\x01", 1)), Silent(50),
                    Send(std::string("\0\x09junk", 6)), Silent(50), Send(DataPacket(1, "x")), Silent(50),
                    Send(AckPacket(1)), Silent(50), Send(Wrq("exec", "octet")), Expect(AckPacket(0)),
                    Send(DataPacket(1, "ok")), Expect(AckPacket(1))},
                   true,
                   "ok"},
        ScriptCase{"NewRequestRestartsAndClientErrorAbandons",
                   {},
                   {Send(Wrq("exec", "octet")), Expect(AckPacket(0)), Send(DataPacket(1, A)), Expect(AckPacket(1)),
                    Send(Wrq("exec", "octet")), Expect(AckPacket(0)), Send(DataPacket(1, B)), Expect(AckPacket(1)),
                    Send(Wrq("exec", "octet")), Expect(AckPacket(0)), Send(DataPacket(1, A)), Expect(AckPacket(1)),
                    Send(ErrorPacket(0, "Client Error!!")), Send(DataPacket(2, B)), Silent()},
                   true,
                   B}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.szName); });

// Checks the long transfer from three sides: the replies the client saw, the stored bytes and the
// simulator's own log. The counts are exact, so even one repeated datagram fails the test.
TEST(TftpServer, FirmwareSizedWriteArrivesByteExactFromTheListeningPort) {
  CTempDir dir;
  CSimProcess sim;
  ASSERT_TRUE(sim.Start({"--no-telnet", "--tftp-port", "0", "--store-dir", dir.Path(), "--log", dir.File("log")}));
  const std::string strImage = TestPattern(IMAGE_SIZE);
  TftpPutResult r = TftpPut(sim.TftpPort(), "exec", "octet", strImage);
  ASSERT_TRUE(r.bOk) << r.strError;
  // 983040 / 512 gives 1,920 full blocks, the empty closing block is number 1921, and the answer
  // to the request adds ACK 0, making 1,922 replies.
  EXPECT_EQ(r.vecReplies.size(), 1922u);  // ACK 0 .. ACK 1921
  for (const Datagram& d : r.vecReplies) ASSERT_EQ(d.nFromPort, sim.TftpPort());
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both images, nearly a megabyte each,
  // on a mismatch.
  EXPECT_TRUE(ReadFileBytes(dir.File("exec")) == strImage);
  // The simulator is stopped before the log is read, so that no line is still waiting to be
  // written when the counting starts.
  EXPECT_EQ(sim.Stop(), 0);
  // One log line per datagram each way, each stamped with milliseconds.
  std::ifstream log(dir.File("log"));
  std::string strLine;
  int nRecv = 0, nSend = 0;
  while (std::getline(log, strLine)) {
    // Asserted, not expected, because the next line indexes character 19, the dot in front of the
    // milliseconds.
    ASSERT_GE(strLine.size(), 25u);
    EXPECT_EQ(strLine[19], '.') << strLine;
    if (strLine.find(" tftp recv ") != std::string::npos) ++nRecv;
    if (strLine.find(" tftp send ") != std::string::npos) ++nSend;
  }
  // Received are the request and 1,921 data blocks; sent are ACK 0 to ACK 1921.
  EXPECT_EQ(nRecv, 1922);
  EXPECT_EQ(nSend, 1922);
}

TEST(TftpServer, DelayedFinalAckIgnoresRepeatsWhileWaiting) {
  CTempDir dir;
  CSimProcess sim;
  ASSERT_TRUE(sim.Start({"--no-telnet", "--tftp-port", "0", "--store-dir", dir.Path(), "--tftp-delay-final-ack", "300"}));
  CUdpClient client;
  client.SendTo(sim.TftpPort(), Wrq("exec", "octet"));
  ASSERT_TRUE(client.Receive(2000));
  client.SendTo(sim.TftpPort(), DataPacket(1, A));
  std::optional<Datagram> d = client.Receive(2000);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->strBytes, AckPacket(1));  // only the final block waits
  // The clock starts before the final block goes out, so the measured time can't come out shorter
  // than the server's delay.
  auto tStart = std::chrono::steady_clock::now();
  client.SendTo(sim.TftpPort(), DataPacket(2, B));
  // Uses up about 100 of the 300 ms, which puts the repeat below well inside the wait.
  EXPECT_FALSE(client.Receive(100));
  client.SendTo(sim.TftpPort(), DataPacket(2, B));  // a repeat while the flash is written: no answer
  d = client.Receive(2000);
  auto nElapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tStart);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->strBytes, AckPacket(2));
  // Allows 10 ms below the requested 300 for timer granularity and for the cast, which cuts off
  // fractions of a millisecond.
  EXPECT_GE(nElapsed.count(), 290);
  EXPECT_FALSE(client.Receive(100));  // exactly one ACK for the two copies
  client.SendTo(sim.TftpPort(), DataPacket(2, B));  // after the wait, repeats are answered again
  d = client.Receive(2000);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->strBytes, AckPacket(2));
  EXPECT_EQ(ReadFileBytes(dir.File("exec")), A + B);
}

// Runs the same one-byte upload against two simulators, one answering the request from another
// port and one from another loopback address. Both the strange origin of ACK 0 and the completion
// of the write are checked.
TEST(TftpServer, AnswersFromAnotherPortOrAddressAsAFault) {
  struct Case {
    std::vector<std::string> vecArgs;
    std::string strAddr;
    int nPort;  // 0 = the listening port
  };
  // Picked before the table is built because the number is needed twice: as the option's value and
  // as the port expected in the reply.
  int nOtherPort = FreeUdpPort();
  const std::vector<Case> cases = {
      {{"--tftp-reply-from-port", std::to_string(nOtherPort)}, "127.0.0.1", nOtherPort},
      {{"--tftp-reply-from-addr", "127.0.0.2"}, "127.0.0.2", 0},
  };
  for (const Case& c : cases) {
    CTempDir dir;
    CSimProcess sim;
    std::vector<std::string> vecArgs = {"--no-telnet", "--tftp-port", "0", "--store-dir", dir.Path()};
    vecArgs.insert(vecArgs.end(), c.vecArgs.begin(), c.vecArgs.end());
    ASSERT_TRUE(sim.Start(vecArgs)) << c.vecArgs[0];
    CUdpClient client;
    client.SendTo(sim.TftpPort(), Wrq("exec", "octet"));
    std::optional<Datagram> d = client.Receive(2000);
    ASSERT_TRUE(d) << c.vecArgs[0];
    EXPECT_EQ(d->strBytes, AckPacket(0));
    EXPECT_EQ(d->strFromAddr, c.strAddr);
    // The listening port is unknown until the simulator has started, so the table can't hold it
    // and uses 0 in its place.
    EXPECT_EQ(d->nFromPort, c.nPort ? c.nPort : sim.TftpPort());
    // The transfer itself still works through the listening port.
    client.SendTo(sim.TftpPort(), DataPacket(1, "z"));
    d = client.Receive(2000);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->strBytes, AckPacket(1));
    EXPECT_EQ(ReadFileBytes(dir.File("exec")), "z");
  }
}

// The second client sends a well-formed block 1, exactly the block that is due, so its sender is
// the only thing wrong with it. It must get error 5, and the real client's block 1 must still be
// taken as new.
TEST(TftpServer, StrangerDuringATransferGetsUnknownTransferId) {
  CTempDir dir;
  CSimProcess sim;
  ASSERT_TRUE(sim.Start({"--no-telnet", "--tftp-port", "0", "--store-dir", dir.Path()}));
  CUdpClient client, stranger;
  client.SendTo(sim.TftpPort(), Wrq("exec", "octet"));
  ASSERT_TRUE(client.Receive(2000));
  stranger.SendTo(sim.TftpPort(), DataPacket(1, "evil"));
  std::optional<Datagram> d = stranger.Receive(2000);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->strBytes.substr(0, 4), std::string("\0\5\0\5", 4));
  client.SendTo(sim.TftpPort(), DataPacket(1, "good"));
  d = client.Receive(2000);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->strBytes, AckPacket(1));
  // Had the stranger's block been accepted, the file would hold "evil" and the client's block
  // would have passed for a repeat.
  EXPECT_EQ(ReadFileBytes(dir.File("exec")), "good");
}

// Writes a configuration with CR LF line ends, expects it stored with bare LF, then reads it back
// and expects the wire form again. The second round turns option replies off, so the read starts
// with block 1 at once.
TEST(TftpServer, ConfigWriteAndReadInNetasciiWithAndWithoutOack) {
  // 600 local bytes become more than one block on the wire.
  std::string strLocal;
  // Each line is 10 bytes with its newline, 600 in all. Every newline gains a CR on the wire,
  // giving 660 bytes: one full block and a last one of 148.
  for (int i = 0; i < 60; ++i) strLocal += "line " + std::to_string(1000 + i) + "\n";
  std::string strWire;
  for (char ch : strLocal) strWire += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  ASSERT_GT(strWire.size(), 512u);

  for (bool bOack : {true, false}) {
    CTempDir dir;
    CSimProcess sim;
    std::vector<std::string> vecArgs = {"--no-telnet", "--tftp-port", "0", "--store-dir", dir.Path()};
    if (!bOack) vecArgs.push_back("--no-tftp-oack");
    ASSERT_TRUE(sim.Start(vecArgs));
    TftpPutResult r = TftpPut(sim.TftpPort(), "config/backup1", "netascii", strWire);
    ASSERT_TRUE(r.bOk) << r.strError;
    // Whatever follows "config/" in the request, the data lands in the file config.
    EXPECT_EQ(ReadFileBytes(dir.File("config")), strLocal);

    CUdpClient client;
    client.SendTo(sim.TftpPort(), Rrq("config", "netascii", true));
    std::optional<Datagram> d = client.Receive(2000);
    ASSERT_TRUE(d);
    if (bOack) {
      // The size announced is that of the converted data, 660, not the 600 bytes on disk. The
      // client has to confirm the option reply with ACK 0 before block 1 comes.
      EXPECT_EQ(d->strBytes, std::string("\0\6tsize\0", 8) + std::to_string(strWire.size()) + std::string(1, '\0'));
      client.SendTo(sim.TftpPort(), AckPacket(0));
      d = client.Receive(2000);
      ASSERT_TRUE(d);
    }
    // Without option replies, d still holds the first answer, which is already block 1, so both
    // rounds meet here.
    EXPECT_EQ(d->strBytes, DataPacket(1, strWire.substr(0, 512)));
    // Block 1 is outstanding in both rounds, so ACK 0 is behind. Answering it would send every
    // following block twice. The silence also needs the default retransmission time to be longer
    // than 100 ms.
    client.SendTo(sim.TftpPort(), AckPacket(0));  // an old ACK is not answered
    EXPECT_FALSE(client.Receive(100));
    client.SendTo(sim.TftpPort(), AckPacket(1));
    d = client.Receive(2000);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->strBytes, DataPacket(2, strWire.substr(512)));
    client.SendTo(sim.TftpPort(), AckPacket(2));
    // Block 2 was short, so its ACK ends the read and nothing may follow.
    EXPECT_FALSE(client.Receive(100));
  }
}

// The failed read comes first, to show that the same simulator goes on serving afterwards. The
// second read is never acknowledged, which makes the server run through all its retransmissions.
TEST(TftpServer, ReadRetransmitsAndMissingFileIsAnError) {
  CTempDir dir;
  CSimProcess sim;
  ASSERT_TRUE(sim.Start({"--no-telnet", "--tftp-port", "0", "--store-dir", dir.Path(), "--tftp-retransmit-ms", "50",
                         "--tftp-max-retransmits", "2"}));
  CUdpClient client;
  client.SendTo(sim.TftpPort(), Rrq("config", "netascii"));
  std::optional<Datagram> d = client.Receive(2000);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->strBytes.substr(0, 4), std::string("\0\5\0\1", 4));
  {
    // The inner scope closes the stream, so the bytes are in the file before the request goes out.
    // The file appears while the simulator runs and must be found at request time.
    std::ofstream out(dir.File("exec"), std::ios::binary);
    out << "abc";
  }
  client.SendTo(sim.TftpPort(), Rrq("exec", "octet"));
  int nCopies = 0;
  // Ends after 300 ms without a datagram, six times the retransmission interval of 50 ms, so a
  // slow copy isn't mistaken for the end.
  while ((d = client.Receive(300))) {
    EXPECT_EQ(d->strBytes, DataPacket(1, "abc"));
    ++nCopies;
  }
  EXPECT_EQ(nCopies, 3);  // the first sending and two retransmissions
}

TEST(TftpServer, RealClientsUploadTheImage) {
  struct Tool {
    const char* szName;
    // A shell command that exits with 0 when the tool can be used. For curl it searches the
    // protocol list, since curl can be built without TFTP.
    const char* szProbe;
    // A plain function pointer is enough because the lambdas below capture nothing.
    std::string (*command)(int nPort, const std::string& strFile);
  };
  const std::vector<Tool> tools = {
      {"tftp-hpa", "command -v tftp >/dev/null 2>&1",
       [](int nPort, const std::string& strFile) {
         return "tftp -m binary 127.0.0.1 " + std::to_string(nPort) + " -c put '" + strFile + "' exec";
       }},
      {"curl", "curl --version 2>/dev/null | grep -q tftp",
       [](int nPort, const std::string& strFile) {
         return "curl -s -S --max-time 30 -T '" + strFile + "' tftp://127.0.0.1:" + std::to_string(nPort) + "/exec";
       }},
  };
  const std::string strImage = TestPattern(IMAGE_SIZE, 7);
  int nRan = 0;
  for (const Tool& tool : tools) {
    if (std::system(tool.szProbe) != 0) continue;
    ++nRan;
    CTempDir dir;
    {
      std::ofstream out(dir.File("image.bin"), std::ios::binary);
      out.write(strImage.data(), static_cast<std::streamsize>(strImage.size()));
    }
    CSimProcess sim;
    ASSERT_TRUE(sim.Start({"--no-telnet", "--tftp-port", "0", "--store-dir", dir.Path()}));
    // Runs the client to its end; the stored file is then compared at once, so it must be complete
    // when the client has its last ACK.
    int nStatus = std::system(tool.command(sim.TftpPort(), dir.File("image.bin")).c_str());
    EXPECT_EQ(nStatus, 0) << tool.szName;
    std::string strStored = ReadFileBytes(dir.File("exec"));
    EXPECT_EQ(strStored.size(), strImage.size()) << tool.szName;
    EXPECT_TRUE(strStored == strImage) << tool.szName;
  }
  // One installed client is enough for the test to count; it is skipped only if the loop ran none.
  if (nRan == 0) GTEST_SKIP() << "neither tftp-hpa nor curl with TFTP is installed";
}

// Passes no port options, so the simulator takes its defaults, 23 and 69. Those ports are fixed
// and privileged, hence the namespace.
TEST(TftpServer, ServesTheWellKnownPortsInsideTheNamespace) {
  // Only the presence of the variable matters, not its value.
  if (getenv("FIRMCAST_IN_NETNS") == nullptr) GTEST_SKIP() << "needs the private network namespace";
  CTempDir dir;
  CSimProcess sim;
  ASSERT_TRUE(sim.Start({"--store-dir", dir.Path()}));
  EXPECT_EQ(sim.ReadyLine(), "READY telnet=23 tftp=69");
  // 5,000 bytes are nine full blocks and a last one of 392, so this write ends with a short block
  // instead of an empty one.
  TftpPutResult r = TftpPut(69, "exec", "octet", TestPattern(5000));
  ASSERT_TRUE(r.bOk) << r.strError;
  EXPECT_EQ(ReadFileBytes(dir.File("exec")), TestPattern(5000));
  CConsoleClient console;
  ASSERT_TRUE(console.Connect(23));
  EXPECT_TRUE(console.ReadUntil("Password:"));
}

}  // namespace
