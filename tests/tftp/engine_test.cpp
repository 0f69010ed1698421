// The transfer engine driven as the main dialog drives it, against a router
// stand-in on loopback. Every protocol wait runs on the manual clock.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "scripted_router.h"
#include "sha256.h"
#include "test_owner.h"
#include "device/zbn30e_image.h"
#include "tftp/tftp_client.h"

namespace {

TftpRequest WriteExec(const std::string& address = "127.0.0.1") {
  TftpRequest r;
  r.direction = TFTP_WRITE;
  r.fileKind = TFTP_FILE_EXEC;
  r.serverAddress = address;
  return r;
}

Bytes Pattern(int count, int start) {
  Bytes v(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) v[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(start + 13 * i);
  return v;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const std::vector<std::int64_t> kFiveSecondsApart = {5000, 5000, 5000, 5000};

class TftpEngineTest : public ::testing::Test {
 protected:
  TftpEngineTest() {
    loop.SetAutoAdvance(true, 2);
    client.SetServerPort(router.Port());
  }

  // Times (ms) between successive arrivals of the given datagrams.
  static std::vector<std::int64_t> Gaps(const std::vector<RouterDatagram>& d) {
    std::vector<std::int64_t> out;
    for (std::size_t i = 1; i < d.size(); ++i) out.push_back(d[i].atMs - d[i - 1].atMs);
    return out;
  }

  // After a request the router never answered: it went out five times, five
  // seconds apart, and the transfer failed 25 s after the first one.
  void ExpectTheRequestSentFiveTimesUnanswered(WORD op) {
    const auto requests = router.Got(op);
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(router.m_received.size(), 5u);
    EXPECT_EQ(Gaps(requests), kFiveSecondsApart);
    EXPECT_EQ(owner.FirstIn(TFTP_FAILED)->atMs - requests.front().atMs, 25000);
    EXPECT_EQ(owner.States(), (std::vector<std::int16_t>{1, 2, 3, 7, 8, 9, 0}));
  }

  platform::ManualClock clock;
  platform::MessageLoop loop{&clock};
  CScriptedRouter router;
  CTftpClient client;
  CTestOwner owner{client};
};

}  // namespace

TEST_F(TftpEngineTest, WritesTheBuiltInImageBlockByBlock) {
  Bytes image;
  router.SetScript([&](CScriptedRouter& r, const Bytes& b) { AnswerWrite(r, b, &image); });
  const std::int64_t start = clock.NowMs();
  ASSERT_EQ(owner.Run(WriteExec()), 0);

  EXPECT_EQ(router.m_received.front().bytes,
            Bytes({0, 2, 0x65, 0x78, 0x65, 0x63, 0, 0x6F, 0x63, 0x74, 0x65, 0x74, 0}));
  EXPECT_EQ(router.Got(TFTP_OP_DATA).size(), 1921u);
  EXPECT_EQ(router.m_received.size(), 1922u);
  EXPECT_EQ(router.m_received.back().bytes, Bytes({0, 3, 0x07, 0x81}));  // the empty last block
  ASSERT_EQ(image.size(), static_cast<std::size_t>(IMAGE_SIZE));
  EXPECT_EQ(Sha256Hex(image.data(), image.size()), FIRMWARE_IMAGE_SHA256);
  EXPECT_EQ(owner.States(), (std::vector<std::int16_t>{1, 2, 3, 4, 8, 9, 0}));
  EXPECT_EQ(clock.NowMs(), start);  // no timer ever expired

  // The percentage reaches 100 with the acknowledgement of block 1,920,
  // before the empty block is sent, and never goes back.
  int last = 0;
  bool hundredBeforeFinal = false;
  for (const TftpTracePoint& p : owner.m_trace) {
    EXPECT_GE(p.percent, last);
    last = p.percent;
    if (p.state == TFTP_SENDING && p.percent == 100 && p.subState == TFTP_SUB_SEND_DATA) hundredBeforeFinal = true;
  }
  EXPECT_TRUE(hundredBeforeFinal);
  EXPECT_EQ(client.GetPercent(), 100);
  EXPECT_EQ(client.GetBlockNumber(), 1922);
}

TEST_F(TftpEngineTest, FinalBlockAnsweredAfterTheFlashWriteEndsInSuccess) {
  router.SetScript([](CScriptedRouter& r, const Bytes& b) {
    if (Opcode(b) == TFTP_OP_DATA && BlockOf(b) == IMAGE_BLOCKS) {
      if (r.Copies(TFTP_OP_DATA, IMAGE_BLOCKS) == 1) r.ReplyAfter(30000, AckPacket(IMAGE_BLOCKS));
      return;
    }
    AnswerWrite(r, b);
  });
  ASSERT_EQ(owner.Run(WriteExec()), 0);
  auto finals = router.Got(TFTP_OP_DATA, IMAGE_BLOCKS);
  ASSERT_EQ(finals.size(), 5u);
  EXPECT_EQ(Gaps(finals), kFiveSecondsApart);
  const TftpTracePoint* flash = owner.FirstIn(TFTP_WRITING_FLASH);
  ASSERT_NE(flash, nullptr);
  EXPECT_EQ(flash->subState, TFTP_SUB_WAIT_FINAL_ACK);
  EXPECT_EQ(flash->atMs - finals.front().atMs, 25000);
  EXPECT_EQ(owner.FirstIn(TFTP_FINISH)->atMs - finals.front().atMs, 30000);
  EXPECT_EQ(owner.States(), (std::vector<std::int16_t>{1, 2, 3, 4, 6, 8, 9, 0}));
}

TEST_F(TftpEngineTest, NoFinalAcknowledgementWithinTheFlashWaitTimesOut) {
  router.SetScript([](CScriptedRouter& r, const Bytes& b) {
    if (!(Opcode(b) == TFTP_OP_DATA && BlockOf(b) == IMAGE_BLOCKS)) AnswerWrite(r, b);
  });
  int flashSteps = 0;
  owner.m_afterStep = [&] { flashSteps += client.GetState() == TFTP_WRITING_FLASH ? 1 : 0; };
  ASSERT_EQ(owner.Run(WriteExec()), ERR_TFTP_TIMEOUT);
  auto finals = router.Got(TFTP_OP_DATA, IMAGE_BLOCKS);
  ASSERT_EQ(finals.size(), 5u);  // not sent again during the flash wait
  EXPECT_EQ(owner.FirstIn(TFTP_FAILED)->atMs - finals.front().atMs, 25000 + 180000);
  EXPECT_EQ(owner.States(), (std::vector<std::int16_t>{1, 2, 3, 4, 6, 7, 8, 9, 0}));
  // The 180-second wait is one blocking wait, not a spin: the step that
  // enters it and the one that finds the timer expired.
  EXPECT_LE(flashSteps, 2);
}

TEST_F(TftpEngineTest, NoAnswerAtAllEndsAfterFiveSendingsOfTheRequest) {
  const std::uint64_t waitsBefore = loop.WaitCount();
  ASSERT_EQ(owner.Run(WriteExec()), ERR_TFTP_TIMEOUT);
  ASSERT_NO_FATAL_FAILURE(ExpectTheRequestSentFiveTimesUnanswered(TFTP_OP_WRQ));
  // Waiting does not spin: a 25-second wait costs a few steps and a few
  // blocking waits per timer period (each auto-advance is one wait). A
  // paced wait ends on the timer, or early once per sending when the
  // router stand-in on this same loop receives the request.
  EXPECT_LE(owner.m_nSteps, 20);
  EXPECT_GE(owner.m_nPacedWaits, 5);
  EXPECT_LE(owner.m_nPacedWaits, 10);
  EXPECT_LE(loop.WaitCount() - waitsBefore, 15u);
}

TEST_F(TftpEngineTest, DroppedDatagramsAreIgnoredAndTheBlockIsSentAgainOnExpiry) {
  // Each junk datagram answers the first copy of one DATA block instead of
  // its ACK. The engine must drop it without answering, keep its timer, and
  // send the block again 5 s later.
  std::vector<std::function<void(CScriptedRouter&, int)>> junk = {
      [](CScriptedRouter& r, int n) { r.Reply(AckPacket(n - 1)); },  // duplicate ACK of the previous block
      [](CScriptedRouter& r, int n) { r.Reply(AckPacket(n + 1)); },
      [](CScriptedRouter& r, int n) {
        Bytes b = AckPacket(n);
        b.push_back(0);
        r.Reply(b);  // ACK of 5 bytes
      },
      [](CScriptedRouter& r, int) { r.Reply(Bytes{4}); },             // 1 byte
      [](CScriptedRouter& r, int) { r.Reply(Bytes{0, 4, 0}); },       // 3 bytes
      [](CScriptedRouter& r, int) { r.Reply(Bytes{}); },              // empty
      [](CScriptedRouter& r, int n) {                                 // 1,024 bytes
        Bytes b(1024, 0);
        b[1] = 4;
        b[3] = static_cast<std::uint8_t>(n);
        r.Reply(b);
      },
      [](CScriptedRouter& r, int n) { r.Reply(Bytes(1500, static_cast<std::uint8_t>(n))); },  // over-long
      [](CScriptedRouter& r, int) { r.Reply(Bytes{0, 5, 0, 1}); },    // ERROR without text
      [](CScriptedRouter& r, int n) { r.Reply(DataPacket(n, Bytes(10, 1))); },
      [](CScriptedRouter& r, int) { r.Reply(Bytes{0, 6, 't', 's', 'i', 'z', 'e', 0, '9', 0}); },  // OACK
      [](CScriptedRouter& r, int) { r.Reply(Bytes{0, 2, 'e', 'x', 'e', 'c', 0, 'o', 'c', 't', 'e', 't', 0}); },
      [](CScriptedRouter& r, int n) { r.SendFrom("127.0.0.1", 0, AckPacket(n)); },           // other port
      [](CScriptedRouter& r, int n) { r.SendFrom("127.0.0.2", r.Port(), AckPacket(n)); },    // other host
      [](CScriptedRouter& r, int) { r.SendFrom("127.0.0.2", r.Port(), ErrorPacket(0, "x")); },
  };
  const int firstJunkBlock = 2;
  Bytes image;
  router.SetScript([&](CScriptedRouter& r, const Bytes& b) {
    int n = BlockOf(b);
    int k = n - firstJunkBlock;
    if (Opcode(b) == TFTP_OP_DATA && k >= 0 && k < static_cast<int>(junk.size()) &&
        r.Copies(TFTP_OP_DATA, n) == 1) {
      image.insert(image.end(), b.begin() + 4, b.end());
      junk[static_cast<std::size_t>(k)](r, n);
      return;
    }
    AnswerWrite(r, b, &image);
  });
  ASSERT_EQ(owner.Run(WriteExec()), 0);
  for (std::size_t k = 0; k < junk.size(); ++k) {
    const int n = firstJunkBlock + static_cast<int>(k);
    auto copies = router.Got(TFTP_OP_DATA, n);
    ASSERT_EQ(copies.size(), 2u) << "junk " << k;
    EXPECT_EQ(copies[1].atMs - copies[0].atMs, 5000) << "junk " << k;
    EXPECT_EQ(copies[1].bytes, copies[0].bytes);
  }
  EXPECT_EQ(router.Got(TFTP_OP_DATA).size(), 1921u + junk.size());
  EXPECT_EQ(router.m_received.size(), 1922u + junk.size());  // nothing but requests and DATA, never an ERROR
  ASSERT_EQ(image.size(), static_cast<std::size_t>(IMAGE_SIZE));
  EXPECT_EQ(Sha256Hex(image.data(), image.size()), FIRMWARE_IMAGE_SHA256);
}

struct PeerErrorCase {
  const char* what;
  int afterBlock;  // -1: answers the request; IMAGE_BLOCKS: during the flash wait
  Bytes error;
  std::string text;
  std::int16_t stateBefore;
};

TEST_F(TftpEngineTest, AnErrorFromTheRouterEndsTheTransferWithItsText) {
  const std::vector<PeerErrorCase> cases = {
      {"request", -1, ErrorPacket(2, "Access violation"), "Access violation", TFTP_WAIT_REPLY},
      {"block 5, code 0, no zero", 5, ErrorPacket(0, "Disk full", false), "Disk full", TFTP_SENDING},
      {"flash wait", IMAGE_BLOCKS, ErrorPacket(3, "Flash write failed"), "Flash write failed", TFTP_WRITING_FLASH},
  };
  for (const PeerErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    CScriptedRouter r;
    CTftpClient engine;
    CTestOwner own(engine);
    engine.SetServerPort(r.Port());
    r.SetScript([&](CScriptedRouter& rt, const Bytes& b) {
      const int n = Opcode(b) == TFTP_OP_WRQ ? -1 : BlockOf(b);
      if (n == c.afterBlock) {
        if (c.afterBlock == IMAGE_BLOCKS) {
          if (rt.Copies(TFTP_OP_DATA, n) == 1) rt.ReplyAfter(27000, c.error);
        } else {
          rt.Reply(c.error);
        }
        return;
      }
      AnswerWrite(rt, b);
    });
    ASSERT_EQ(own.Run(WriteExec()), ERR_TFTP_PEER_ERROR);
    EXPECT_EQ(engine.GetPeerErrorText(), c.text);
    const std::vector<std::int16_t> states = own.States();
    auto failed = std::find(states.begin(), states.end(), TFTP_FAILED);
    ASSERT_NE(failed, states.end());
    EXPECT_EQ(*(failed - 1), c.stateBefore);
    EXPECT_EQ(Opcode(r.m_received.back().bytes), c.afterBlock < 0 ? TFTP_OP_WRQ : TFTP_OP_DATA);
    EXPECT_TRUE(r.Got(TFTP_OP_ERROR).empty());
  }
}

TEST_F(TftpEngineTest, SocketFailureDuringTheFlashWaitFailsAtOnce) {
  router.SetScript([](CScriptedRouter& r, const Bytes& b) {
    if (!(Opcode(b) == TFTP_OP_DATA && BlockOf(b) == IMAGE_BLOCKS)) AnswerWrite(r, b);
  });
  bool sent = false;
  std::int64_t failedAt = 0;
  owner.m_afterStep = [&] {
    if (client.GetState() == TFTP_WRITING_FLASH && !sent) {
      sent = true;
      ::SendMessage(owner.GetSafeHwnd(), WM_TFTP_SOCKET_EVENT, 2, ERR_TFTP_DEVICE);
      EXPECT_EQ(client.GetState(), TFTP_FAILED);
      EXPECT_EQ(client.GetSubState(), TFTP_SUB_NONE);
      failedAt = clock.NowMs();
    }
  };
  ASSERT_EQ(owner.Run(WriteExec()), ERR_TFTP_DEVICE);
  EXPECT_TRUE(sent);
  EXPECT_EQ(owner.States(), (std::vector<std::int16_t>{1, 2, 3, 4, 6, 7, 8, 9, 0}));
  EXPECT_EQ(owner.FirstIn(TFTP_IDLE) != nullptr, true);
  EXPECT_EQ(clock.NowMs(), failedAt);  // no further wait
}

TEST_F(TftpEngineTest, StartWhileTheSocketIsStillOpenIsRefused) {
  router.SetScript([](CScriptedRouter& r, const Bytes& b) { AnswerWrite(r, b); });
  ASSERT_EQ(client.Start(WriteExec(), owner.GetSafeHwnd()), 0);
  client.Step();  // opens the socket
  ASSERT_EQ(client.GetState(), TFTP_PREPARE);
  TftpRequest read;
  read.direction = TFTP_READ;
  read.fileKind = TFTP_FILE_CONFIG;
  read.serverAddress = "127.0.0.2";
  EXPECT_EQ(client.Start(read, owner.GetSafeHwnd()), ERR_TFTP_OPEN);
  EXPECT_EQ(client.GetState(), TFTP_PREPARE);
  EXPECT_EQ(client.GetResult(), 0);
  // The first transfer goes on unchanged.
  ASSERT_EQ(owner.RunToIdle(), 0);
  EXPECT_EQ(router.Got(TFTP_OP_DATA).size(), 1921u);
  // Once state 9 has closed the socket, a new transfer may start.
  EXPECT_EQ(owner.Run(WriteExec()), 0);
}

class TftpReadTest : public TftpEngineTest {
 protected:
  TftpReadTest() {
    char tmpl[] = "/tmp/tftp-read-XXXXXX";
    dir = ::mkdtemp(tmpl);
    savePath = dir + "/config";
    client.SetSavePath(savePath);
  }
  ~TftpReadTest() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  static TftpRequest ReadConfig() {
    TftpRequest r;
    r.direction = TFTP_READ;
    r.fileKind = TFTP_FILE_CONFIG;
    r.serverAddress = "127.0.0.1";
    r.configSuffix = "abc";
    return r;
  }
  // Serves file as DATA blocks: block 1 for the request, block n+1 for ACK n.
  void Serve(const Bytes& file) {
    router.SetScript([file](CScriptedRouter& r, const Bytes& b) {
      int next = Opcode(b) == TFTP_OP_RRQ ? 1 : (Opcode(b) == TFTP_OP_ACK ? BlockOf(b) + 1 : -1);
      std::size_t from = static_cast<std::size_t>(next - 1) * 512;
      if (next < 1 || from > file.size()) return;
      if (from == file.size() && next > 1 && file.size() % 512 != 0) return;  // the short block was the last
      std::size_t size = std::min<std::size_t>(512, file.size() - from);
      r.Reply(DataPacket(next, Bytes(file.begin() + static_cast<long>(from), file.begin() + static_cast<long>(from + size))));
    });
  }
  std::string dir;
  std::string savePath;
};

TEST_F(TftpReadTest, ReadsAThousandByteFileAndSavesIt) {
  const Bytes file = Pattern(1000, 3);
  Serve(file);
  ASSERT_EQ(owner.Run(ReadConfig()), 0);
  ASSERT_EQ(router.m_received.size(), 3u);
  Bytes rrq = {0, 1};
  for (const char* s : {"config/abc", "netascii", "tsize", "0"}) {
    rrq.insert(rrq.end(), s, s + std::strlen(s));
    rrq.push_back(0);
  }
  EXPECT_EQ(router.m_received[0].bytes, rrq);
  EXPECT_EQ(rrq.size(), 30u);
  EXPECT_EQ(router.m_received[1].bytes, AckPacket(1));
  EXPECT_EQ(router.m_received[2].bytes, AckPacket(2));  // sent once, not repeated
  EXPECT_EQ(ReadFile(savePath), std::string(file.begin(), file.end()));
  EXPECT_EQ(client.GetPercent(), 100);
  EXPECT_EQ(owner.States(), (std::vector<std::int16_t>{1, 2, 3, 5, 8, 9, 0}));
  for (const TftpTracePoint& p : owner.m_trace)
    if (p.state == TFTP_RECEIVING) {
      EXPECT_EQ(p.percent, 0);  // the size is not known while reading
    }
  EXPECT_EQ(client.GetReceivedBlocks().Count(), 0u);        // freed after saving
}

TEST_F(TftpReadTest, AFileOfWholeBlocksEndsWithAnEmptyBlock) {
  const Bytes file = Pattern(1024, 5);
  router.SetScript([&](CScriptedRouter& r, const Bytes& b) {
    if (Opcode(b) == TFTP_OP_RRQ) r.Reply(DataPacket(1, Bytes(file.begin(), file.begin() + 512)));
    if (Opcode(b) == TFTP_OP_ACK && BlockOf(b) == 1) r.Reply(DataPacket(2, Bytes(file.begin() + 512, file.end())));
    if (Opcode(b) == TFTP_OP_ACK && BlockOf(b) == 2) r.Reply(DataPacket(3, Bytes{}));
  });
  ASSERT_EQ(owner.Run(ReadConfig()), 0);
  EXPECT_EQ(ReadFile(savePath), std::string(file.begin(), file.end()));
  EXPECT_EQ(router.Got(TFTP_OP_ACK).size(), 3u);
}

TEST_F(TftpReadTest, NoMemoryForABlockSendsAnErrorAndSavesNothing) {
  { std::ofstream(savePath, std::ios::binary) << "old"; }
  client.GetReceivedBlocks().SetBlockLimit(1);
  Serve(Pattern(1000, 7));
  ASSERT_EQ(owner.Run(ReadConfig()), ERR_TFTP_NO_MEMORY);
  ASSERT_EQ(router.m_received.size(), 3u);
  EXPECT_EQ(router.m_received[1].bytes, AckPacket(1));
  Bytes error = {0, 5, 0x82, 0x15};
  for (char c : std::string("Client Error!!")) error.push_back(static_cast<std::uint8_t>(c));
  error.push_back(0);
  EXPECT_EQ(router.m_received[2].bytes, error);
  EXPECT_EQ(error.size(), 19u);
  EXPECT_EQ(ReadFile(savePath), "old");
  EXPECT_EQ(owner.States(), (std::vector<std::int16_t>{1, 2, 3, 5, 7, 8, 9, 0}));
  EXPECT_EQ(client.GetReceivedBlocks().Count(), 0u);
}

TEST_F(TftpReadTest, AnOptionAcknowledgementIsIgnoredAndTheRequestSentAgain) {
  const Bytes file = Pattern(100, 9);
  router.SetScript([&](CScriptedRouter& r, const Bytes& b) {
    if (Opcode(b) != TFTP_OP_RRQ) return;
    if (r.Copies(TFTP_OP_RRQ, -1) == 1) {
      r.Reply(Bytes{0, 6, 't', 's', 'i', 'z', 'e', 0, '1', '0', '0', 0});
    } else {
      r.Reply(DataPacket(1, file));
    }
  });
  ASSERT_EQ(owner.Run(ReadConfig()), 0);
  auto requests = router.Got(TFTP_OP_RRQ);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].atMs - requests[0].atMs, 5000);
  EXPECT_EQ(ReadFile(savePath), std::string(file.begin(), file.end()));
}

TEST_F(TftpReadTest, ASaveFailureEndsTheReadWithItsCode) {
  client.SetSavePath(dir + "/missing/config");
  Serve(Pattern(600, 1));
  ASSERT_EQ(owner.Run(ReadConfig()), ERR_FILE_OPEN);
  EXPECT_EQ(owner.States(), (std::vector<std::int16_t>{1, 2, 3, 5, 8, 7, 8, 9, 0}));
  EXPECT_EQ(client.GetReceivedBlocks().Count(), 0u);
}

TEST_F(TftpReadTest, NoAnswerToTheReadRequestEndsAfterFiveSendings) {
  { std::ofstream(savePath, std::ios::binary) << "old"; }
  ASSERT_EQ(owner.Run(ReadConfig()), ERR_TFTP_TIMEOUT);
  ASSERT_NO_FATAL_FAILURE(ExpectTheRequestSentFiveTimesUnanswered(TFTP_OP_RRQ));
  EXPECT_EQ(ReadFile(savePath), "old");
}

TEST_F(TftpReadTest, AnErrorDuringTheReadEndsItAndNothingIsSentBack) {
  { std::ofstream(savePath, std::ios::binary) << "old"; }
  router.SetScript([](CScriptedRouter& r, const Bytes& b) {
    if (Opcode(b) == TFTP_OP_RRQ) r.Reply(DataPacket(1, Pattern(512, 2)));
    if (Opcode(b) == TFTP_OP_ACK && BlockOf(b) == 1) r.Reply(ErrorPacket(3, "Disk full"));
  });
  ASSERT_EQ(owner.Run(ReadConfig()), ERR_TFTP_PEER_ERROR);
  EXPECT_EQ(client.GetPeerErrorText(), "Disk full");
  // The ERROR is neither answered nor followed by a resend: the request and
  // the ACK of block 1 are all the router ever gets.
  ASSERT_EQ(router.m_received.size(), 2u);
  EXPECT_EQ(router.m_received[1].bytes, AckPacket(1));
  EXPECT_EQ(owner.States(), (std::vector<std::int16_t>{1, 2, 3, 5, 7, 8, 9, 0}));
  EXPECT_EQ(ReadFile(savePath), "old");
  EXPECT_EQ(client.GetReceivedBlocks().Count(), 0u);
}

TEST_F(TftpReadTest, ALostDataBlockCostsOneResendOfTheAcknowledgement) {
  const Bytes file = Pattern(700, 4);
  router.SetScript([&](CScriptedRouter& r, const Bytes& b) {
    if (Opcode(b) == TFTP_OP_RRQ) r.Reply(DataPacket(1, Bytes(file.begin(), file.begin() + 512)));
    // The first answer to ACK 1 is lost on the way.
    if (Opcode(b) == TFTP_OP_ACK && BlockOf(b) == 1 && r.Copies(TFTP_OP_ACK, 1) == 2)
      r.Reply(DataPacket(2, Bytes(file.begin() + 512, file.end())));
  });
  ASSERT_EQ(owner.Run(ReadConfig()), 0);
  auto firstAcks = router.Got(TFTP_OP_ACK, 1);
  ASSERT_EQ(firstAcks.size(), 2u);
  EXPECT_EQ(firstAcks[1].atMs - firstAcks[0].atMs, 5000);
  EXPECT_EQ(router.Got(TFTP_OP_ACK, 2).size(), 1u);
  EXPECT_EQ(router.m_received.size(), 4u);
  EXPECT_EQ(ReadFile(savePath), std::string(file.begin(), file.end()));
}

TEST_F(TftpReadTest, ADuplicateDataBlockIsIgnored) {
  const Bytes file = Pattern(700, 6);
  const Bytes block1(file.begin(), file.begin() + 512);
  router.SetScript([&](CScriptedRouter& r, const Bytes& b) {
    if (Opcode(b) == TFTP_OP_RRQ) {
      r.Reply(DataPacket(1, block1));
      r.Reply(DataPacket(1, block1));
    }
    if (Opcode(b) == TFTP_OP_ACK && BlockOf(b) == 1) {
      r.Reply(DataPacket(2, Bytes(file.begin() + 512, file.end())));
      r.Reply(DataPacket(1, block1));  // a late copy after the next block
    }
  });
  const std::int64_t start = clock.NowMs();
  ASSERT_EQ(owner.Run(ReadConfig()), 0);
  // Each block is acknowledged once and stored once; no timer expired.
  EXPECT_EQ(router.Got(TFTP_OP_ACK, 1).size(), 1u);
  EXPECT_EQ(router.Got(TFTP_OP_ACK, 2).size(), 1u);
  EXPECT_EQ(router.m_received.size(), 3u);
  EXPECT_EQ(clock.NowMs(), start);
  EXPECT_EQ(ReadFile(savePath), std::string(file.begin(), file.end()));
}

// Makes every later send of the engine fail: its UDP descriptor is replaced
// by an IPv6-only socket, from which an IPv4 destination is unreachable.
// Nothing ever arrives on that socket, so no other event gets in the way.
bool BreakEngineSends(int routerFd) {
  for (int fd = 3; fd < 1024; ++fd) {
    if (fd == routerFd) continue;
    sockaddr_storage addr{};
    socklen_t addrLength = sizeof addr;
    int type = 0;
    socklen_t typeLength = sizeof type;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &addrLength) != 0 ||
        addr.ss_family != AF_INET)
      continue;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_DGRAM) continue;
    const int v6 = ::socket(AF_INET6, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    if (v6 < 0 || ::setsockopt(v6, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one) != 0) return false;
    const bool swapped = ::dup2(v6, fd) == fd;
    ::close(v6);
    return swapped;
  }
  return false;
}

struct LateSendFailureCase {
  const char* name;
  bool read;
  std::int16_t breakAtSubState;  // the sends fail from the step after this one
  std::size_t datagramsReceived;
  std::vector<std::int16_t> states;
};

// A send that fails once the transfer is under way ends it with the send's
// code, whichever packet it was.
TEST_F(TftpEngineTest, ASendThatFailsAfterTheStartEndsTheTransfer) {
  char tmpl[] = "/tmp/tftp-late-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  const LateSendFailureCase cases[] = {
      // DATA 1 to 3 went out; DATA 4 cannot.
      {"DATA", false, TFTP_SUB_SEND_DATA, 4, {1, 2, 3, 4, 7, 8, 9, 0}},
      // DATA 3 is not answered; its resend cannot go out.
      {"resend", false, TFTP_SUB_RESEND, 4, {1, 2, 3, 4, 7, 8, 9, 0}},
      // No memory for DATA 2; the ERROR that reports it cannot go out.
      {"ERROR packet", true, TFTP_SUB_SEND_ERROR, 2, {1, 2, 3, 5, 7, 8, 9, 0}},
  };
  for (const LateSendFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    router.m_received.clear();
    owner.m_trace.clear();
    TftpRequest request = WriteExec();
    if (c.read) {
      request.direction = TFTP_READ;
      request.fileKind = TFTP_FILE_CONFIG;
      request.configSuffix = "abc";
      client.SetSavePath(dir + "/config");
      client.GetReceivedBlocks().SetBlockLimit(1);
      router.SetScript([](CScriptedRouter& r, const Bytes& b) {
        if (Opcode(b) == TFTP_OP_RRQ) r.Reply(DataPacket(1, Pattern(512, 1)));
        if (Opcode(b) == TFTP_OP_ACK) r.Reply(DataPacket(BlockOf(b) + 1, Pattern(100, 2)));
      });
    } else {
      const bool leaveBlock3Unanswered = c.breakAtSubState == TFTP_SUB_RESEND;
      router.SetScript([leaveBlock3Unanswered](CScriptedRouter& r, const Bytes& b) {
        if (leaveBlock3Unanswered && Opcode(b) == TFTP_OP_DATA && BlockOf(b) == 3) return;
        AnswerWrite(r, b);
      });
    }
    bool broken = false;
    owner.m_afterStep = [&] {
      const bool due = c.breakAtSubState == TFTP_SUB_SEND_DATA
                           ? router.Copies(TFTP_OP_DATA, -1) == 3
                           : true;
      if (!broken && due && client.GetSubState() == c.breakAtSubState) {
        broken = true;
        ASSERT_TRUE(BreakEngineSends(router.GetDescriptor()));
      }
    };
    EXPECT_EQ(owner.Run(request), ERR_TFTP_DEVICE);
    EXPECT_TRUE(broken);
    EXPECT_EQ(router.m_received.size(), c.datagramsReceived);
    EXPECT_TRUE(router.Got(TFTP_OP_ERROR).empty());
    EXPECT_EQ(owner.States(), c.states);
    EXPECT_EQ(client.GetState(), TFTP_IDLE);
    EXPECT_EQ(client.GetReceivedBlocks().Count(), 0u);
    client.GetReceivedBlocks().SetBlockLimit(std::numeric_limits<std::size_t>::max());
  }
  EXPECT_EQ(::access((dir + "/config").c_str(), F_OK), -1);
  ::rmdir(dir.c_str());
}

struct LocalFailureCase {
  const char* address;
  int code;
};

TEST_F(TftpEngineTest, LocalFailuresEndTheTransferWithTheirCodes) {
  const LocalFailureCase cases[] = {
      {"localhost", ERR_BAD_ADDRESS},
      {"192.168.0.300", ERR_BAD_ADDRESS},
      {"255.255.255.255", ERR_TFTP_DEVICE},  // refused by the kernel: no broadcast permission
  };
  for (const LocalFailureCase& c : cases) {
    EXPECT_EQ(owner.Run(WriteExec(c.address)), c.code) << c.address;
    EXPECT_EQ(client.GetState(), TFTP_IDLE);
  }
  EXPECT_TRUE(router.m_received.empty());

  // No socket can be made: state 1 fails with the open code.
  ASSERT_EQ(client.Start(WriteExec(), owner.GetSafeHwnd()), 0);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit none = saved;
  none.rlim_cur = 0;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
  int code = client.Step();
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(code, ERR_TFTP_OPEN);
  EXPECT_EQ(client.GetState(), TFTP_FAILED);
  EXPECT_EQ(owner.RunToIdle(), ERR_TFTP_OPEN);
}
