// The firmware write over a faulty link: the engine sends to 127.0.0.1:69,
// where a relay on the test's loop loses, duplicates, reorders or holds
// datagrams on their way to and from the simulated router on 127.0.0.2:69,
// or slips in datagrams of its own. Every wait runs on the manual clock: the
// clock jumps to the next timer as soon as no answer from the router is
// outstanding. Each case must end exactly as stated (success with the whole
// image stored, or the right code), with the engine back at idle and its
// socket closed, never a hang or a wrong success.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "router_sim_process.h"
#include "sha256.h"
#include "test_owner.h"
#include "device/zbn30e_image.h"
#include "tftp/tftp_client.h"
#include "udp_relay.h"

namespace {

using faults::CUdpRelay;
using faults::Direction;
using faults::RelayAction;
using faults::RelayRecord;

constexpr int kFinalBlock = IMAGE_BLOCKS;  // 1,921: the empty block
constexpr int kMiddleBlock = 960;

// The block a datagram belongs to: 0 for the write request.
int PacketBlock(const Bytes& b) { return Opcode(b) == TFTP_OP_WRQ ? 0 : BlockOf(b); }

// Loss key of one datagram: direction, block and which copy of it this is.
std::uint64_t LossKey(Direction dir, int block, int copy) {
  return (static_cast<std::uint64_t>(dir == Direction::TO_ROUTER ? 1 : 2) << 40) |
         (static_cast<std::uint64_t>(block) << 8) | static_cast<std::uint64_t>(copy);
}

// What a loss pattern does to the write, worked out from the same keys: every
// lost datagram costs one retransmission, and five losses of one packet in a
// row end the transfer with a time-out (for the final block after the flash
// wait).
struct LossPlan {
  int drops = 0;
  int failedBlock = -1;
};
LossPlan PlanLoss(Direction dir, int permille) {
  LossPlan plan;
  for (int block = 0; block <= kFinalBlock; ++block) {
    int lost = 0;
    while (lost < TFTP_MAX_RESENDS + 1 && faults::PseudoRandomHit(LossKey(dir, block, lost + 1), permille)) ++lost;
    plan.drops += lost;
    if (lost == TFTP_MAX_RESENDS + 1) {
      plan.failedBlock = block;
      break;
    }
  }
  return plan;
}

// Loop time when the engine's datagram of that block (the copy-th one) reached
// the relay.
std::int64_t SentAt(const CUdpRelay& relay, int block, int copy) {
  for (const RelayRecord& r : relay.Records())
    if (r.dir == Direction::TO_ROUTER && PacketBlock(r.bytes) == block && r.copy == copy) return r.atMs;
  ADD_FAILURE() << "no copy " << copy << " of block " << block;
  return 0;
}

// The answer to the copy-th sending of `block` is let through `afterMs`
// after that sending (earlier answers are lost, later ones too).
CUdpRelay::Rule AnswerOnlyCopyAt(int block, int copy, std::int64_t afterMs) {
  return [=](CUdpRelay& relay, const RelayRecord& r) {
    if (r.dir != Direction::TO_ENGINE || Opcode(r.bytes) != TFTP_OP_ACK || BlockOf(r.bytes) != block)
      return RelayAction::Forward();
    if (r.copy != copy) return RelayAction::Drop();
    return RelayAction::HoldUntil(SentAt(relay, block, copy) + afterMs);
  };
}

struct Outcome {
  int result = -1;
  std::string peerText;
  std::vector<std::int16_t> states;
  std::int64_t clockMs = 0;  // loop time from start to idle
  bool storedImage = false;
  bool storedAnything = false;
};

class TftpFaultTest : public ::testing::Test {
 protected:
  // Runs one firmware write through the relay with the given rule.
  Outcome Write(CUdpRelay::Rule rule, const std::vector<std::string>& simArgs = {},
                const std::function<void(CUdpRelay&)>& prepare = {}) {
    Outcome out;
    std::vector<std::string> args = {"--bind", "127.0.0.2"};
    args.insert(args.end(), simArgs.begin(), simArgs.end());
    RouterSimProcess sim(TFTP_SERVER_PORT, args, false);
    if (!sim.Ready()) {
      ADD_FAILURE() << "the simulated router did not start";
      return out;
    }
    relay.reset();  // the relay of an earlier write gives up port 69 first
    relay = std::make_unique<CUdpRelay>();
    if (!relay->Ok()) {
      ADD_FAILURE() << "the relay cannot own 127.0.0.1:69";
      return out;
    }
    relay->SetRule(std::move(rule));
    if (prepare) prepare(*relay);

    CTftpClient client;  // talks to port 69, as in the program
    CTestOwner owner(client);
    TftpRequest request;
    request.direction = TFTP_WRITE;
    request.fileKind = TFTP_FILE_EXEC;
    request.serverAddress = "127.0.0.1";
    const std::int64_t start = clock.NowMs();
    out.result = owner.Run(request);
    out.clockMs = clock.NowMs() - start;
    out.peerText = client.GetPeerErrorText();
    out.states = owner.States();
    EXPECT_EQ(client.GetState(), TFTP_IDLE);
    // The socket was closed: a new transfer is accepted.
    TftpRequest again = request;
    EXPECT_EQ(client.Start(again, owner.GetSafeHwnd()), 0) << "socket left open";
    client.Fail(ERR_TFTP_DEVICE);
    owner.RunToIdle();

    const std::string stored = sim.ReadStored("exec");
    out.storedAnything = !stored.empty();
    out.storedImage = stored.size() == static_cast<std::size_t>(IMAGE_SIZE) &&
                      Sha256Hex(stored.data(), stored.size()) == FIRMWARE_IMAGE_SHA256;
    return out;
  }

  // Datagrams the engine sent (requests and DATA), retransmissions included.
  int EngineSends() const { return relay->Count(Direction::TO_ROUTER, TFTP_OP_WRQ) + relay->Count(Direction::TO_ROUTER, TFTP_OP_DATA); }
  int DataSends(int block) const { return relay->Count(Direction::TO_ROUTER, TFTP_OP_DATA, block); }

  static void ExpectSuccess(const Outcome& o) {
    EXPECT_EQ(o.result, 0);
    EXPECT_TRUE(o.storedImage) << "the router does not hold the image";
    EXPECT_EQ(o.states.back(), TFTP_IDLE);
    EXPECT_FALSE(std::find(o.states.begin(), o.states.end(), TFTP_FAILED) != o.states.end());
  }
  static void ExpectFailure(const Outcome& o, int code) {
    EXPECT_EQ(o.result, code);
    // Failure, then the finishing and closing steps, then idle.
    ASSERT_GE(o.states.size(), 4u);
    EXPECT_EQ(std::vector<std::int16_t>(o.states.end() - 4, o.states.end()),
              (std::vector<std::int16_t>{TFTP_FAILED, TFTP_FINISH, TFTP_CLOSE, TFTP_IDLE}));
  }

  void SetUp() override {
    // The clock jumps to the next timer after 3 ms of real quiet, but never
    // while the router still owes an answer to a datagram it was given.
    loop.SetAutoAdvance(true, 3);
    loop.SetIdleHandler([this](std::optional<std::int64_t> next) {
      if (relay && relay->AwaitingRouter()) return false;
      if (!next || *next <= 0) return false;
      clock.Advance(*next);
      return true;
    });
  }

  platform::ManualClock clock;
  platform::MessageLoop loop{&clock};
  std::unique_ptr<CUdpRelay> relay;
};

// --- loss, duplication, reordering -------------------------------------------------------

struct LossCase {
  const char* name;
  Direction dir;
  int permille;
};

class TftpLossTest : public TftpFaultTest, public ::testing::WithParamInterface<LossCase> {};

TEST_P(TftpLossTest, EveryLostDatagramCostsOneRetransmission) {
  const LossCase& c = GetParam();
  const LossPlan plan = PlanLoss(c.dir, c.permille);
  Outcome o = Write([&](CUdpRelay&, const RelayRecord& r) {
    if (r.dir == c.dir && faults::PseudoRandomHit(LossKey(r.dir, PacketBlock(r.bytes), r.copy), c.permille))
      return RelayAction::Drop();
    return RelayAction::Forward();
  });
  ASSERT_GT(plan.drops, 0) << "the pattern loses nothing";
  if (plan.failedBlock < 0) {
    ExpectSuccess(o);
    EXPECT_EQ(EngineSends(), 1 + kFinalBlock + plan.drops);
    // Each retransmission waited its 5 s on the clock, nothing longer.
    EXPECT_EQ(o.clockMs, std::int64_t{TFTP_WAIT_MS} * plan.drops);
  } else {
    ExpectFailure(o, ERR_TFTP_TIMEOUT);
  }
  RecordProperty("drops", plan.drops);
}

INSTANTIATE_TEST_SUITE_P(Links, TftpLossTest,
                         ::testing::Values(LossCase{"OnePercentToRouter", Direction::TO_ROUTER, 10},
                                           LossCase{"TenPercentToRouter", Direction::TO_ROUTER, 100},
                                           LossCase{"OnePercentToEngine", Direction::TO_ENGINE, 10},
                                           LossCase{"TenPercentToEngine", Direction::TO_ENGINE, 100}),
                         [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

TEST_F(TftpFaultTest, EveryDatagramTwiceInBothDirectionsNeedsNoRetransmission) {
  Outcome o = Write([](CUdpRelay&, const RelayRecord&) { return RelayAction::Duplicate(); });
  ExpectSuccess(o);
  EXPECT_EQ(EngineSends(), 1 + kFinalBlock);
  EXPECT_EQ(o.clockMs, 0);
}

TEST_F(TftpFaultTest, ReorderedAnswersAreTakenInTheirNewOrder) {
  // Every DATA reaches the router twice, so two ACKs come back for each
  // block; for every seventh block the first ACK is held back until the
  // second has passed. Neither order may cost a retransmission.
  Outcome o = Write([](CUdpRelay&, const RelayRecord& r) {
    if (r.dir == Direction::TO_ROUTER) return RelayAction::Duplicate();
    if (Opcode(r.bytes) == TFTP_OP_ACK && BlockOf(r.bytes) % 7 == 0 && r.copy == 1) return RelayAction::HoldForNext();
    return RelayAction::Forward();
  });
  ExpectSuccess(o);
  EXPECT_EQ(EngineSends(), 1 + kFinalBlock);
}

TEST_F(TftpFaultTest, AnswerHeldBackUntilTheNextSendingCostsOneRetransmission) {
  // Every tenth ACK overtaken: it is held until the router's answer to the
  // retransmission has passed it.
  Outcome o = Write([](CUdpRelay&, const RelayRecord& r) {
    if (r.dir == Direction::TO_ENGINE && BlockOf(r.bytes) % 10 == 5 && r.copy == 1) return RelayAction::HoldForNext();
    return RelayAction::Forward();
  });
  ExpectSuccess(o);
  const int held = (kFinalBlock + 5) / 10;  // blocks 5, 15, ... 1915
  EXPECT_EQ(EngineSends(), 1 + kFinalBlock + held);
}

// --- acknowledgements around the 5 s and 180 s limits ------------------------------------------

struct TimingCase {
  const char* name;
  int block;
  int copy;              // which sending is answered (the earlier ones are not)
  std::int64_t afterMs;  // how long after that sending the answer arrives
  int result;
  int sends;  // sendings of the block
  bool flashWait;
};

class TftpTimingTest : public TftpFaultTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(TftpTimingTest, AnswerAroundTheLimit) {
  const TimingCase& c = GetParam();
  Outcome o = Write(AnswerOnlyCopyAt(c.block, c.copy, c.afterMs));
  if (c.result == 0) {
    ExpectSuccess(o);
  } else {
    ExpectFailure(o, c.result);
    // The router got every block; only its final answer came too late. It
    // holds the image exactly when the final block reached it.
    EXPECT_EQ(o.storedImage, c.block == kFinalBlock);
  }
  EXPECT_EQ(DataSends(c.block), c.sends);
  EXPECT_EQ(std::find(o.states.begin(), o.states.end(), TFTP_WRITING_FLASH) != o.states.end(), c.flashWait);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, TftpTimingTest,
    ::testing::Values(
        // First sending answered 1 ms before, or 1 ms after, its 5 s.
        TimingCase{"JustBeforeTheFirstExpiry", kMiddleBlock, 1, TFTP_WAIT_MS - 1, 0, 1, false},
        TimingCase{"JustAfterTheFirstExpiry", kMiddleBlock, 1, TFTP_WAIT_MS + 1, 0, 2, false},
        // Fifth and last sending answered just before or just after its 5 s.
        TimingCase{"JustBeforeTheLastExpiry", kMiddleBlock, 5, TFTP_WAIT_MS - 1, 0, 5, false},
        TimingCase{"JustAfterTheLastExpiry", kMiddleBlock, 5, TFTP_WAIT_MS + 1, ERR_TFTP_TIMEOUT, 5, false},
        // The final block: after five sendings the flash wait of 180 s.
        TimingCase{"FinalBlockJustAfterTheLastExpiry", kFinalBlock, 5, TFTP_WAIT_MS + 1, 0, 5, true},
        TimingCase{"FinalBlockJustBeforeTheFlashWaitEnds", kFinalBlock, 5,
                   std::int64_t{TFTP_WAIT_MS} + TFTP_FLASH_WAIT_MS - 1, 0, 5, true},
        TimingCase{"FinalBlockJustAfterTheFlashWaitEnds", kFinalBlock, 5,
                   std::int64_t{TFTP_WAIT_MS} + TFTP_FLASH_WAIT_MS + 1, ERR_TFTP_TIMEOUT, 5, true}),
    [](const ::testing::TestParamInfo<TimingCase>& info) { return std::string(info.param.name); });

TEST_F(TftpFaultTest, ErrorDuringTheFlashWaitEndsItAtOnce) {
  // The final block goes unanswered five times; a minute into the flash
  // wait the router reports an error instead of acknowledging it.
  constexpr std::int64_t kIntoFlashWaitMs = 60000;
  Outcome o = Write([](CUdpRelay& relay, const RelayRecord& r) {
    if (r.dir != Direction::TO_ENGINE || BlockOf(r.bytes) != kFinalBlock) return RelayAction::Forward();
    if (r.copy == TFTP_MAX_RESENDS + 1)
      relay.SendToEngineAt(SentAt(relay, kFinalBlock, r.copy) + TFTP_WAIT_MS + kIntoFlashWaitMs,
                           ErrorPacket(0, "Flash failed"));
    return RelayAction::Drop();
  });
  ExpectFailure(o, ERR_TFTP_PEER_ERROR);
  EXPECT_EQ(o.peerText, "Flash failed");
  EXPECT_NE(std::find(o.states.begin(), o.states.end(), TFTP_WRITING_FLASH), o.states.end());
  EXPECT_EQ(DataSends(kFinalBlock), TFTP_MAX_RESENDS + 1);
  EXPECT_EQ(o.clockMs, std::int64_t{TFTP_WAIT_MS} * (TFTP_MAX_RESENDS + 1) + kIntoFlashWaitMs);
}

// --- router errors -------------------------------------------------------------------------

struct ErrorCase {
  const char* name;
  int block;
};

class TftpRouterErrorTest : public TftpFaultTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(TftpRouterErrorTest, EndsWithThePeerErrorAndItsText) {
  const int block = GetParam().block;
  Outcome o = Write({}, {"--tftp-error-at", std::to_string(block) + ":Flash write error"});
  ExpectFailure(o, ERR_TFTP_PEER_ERROR);
  EXPECT_EQ(o.peerText, "Flash write error");
  EXPECT_FALSE(o.storedAnything);
  // Nothing was sent after the ERROR, and no ERROR was sent back.
  EXPECT_EQ(EngineSends(), 1 + block);
  EXPECT_EQ(relay->Count(Direction::TO_ROUTER, TFTP_OP_ERROR), 0);
}

INSTANTIATE_TEST_SUITE_P(Blocks, TftpRouterErrorTest,
                         ::testing::Values(ErrorCase{"AtTheRequest", 0}, ErrorCase{"AtTheFirstBlock", 1},
                                           ErrorCase{"AtAMiddleBlock", kMiddleBlock},
                                           ErrorCase{"AtTheLastBlock", kFinalBlock}),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// --- answers from elsewhere ----------------------------------------------------------------------

TEST_F(TftpFaultTest, AnswersFromAnotherPortOrAddressAreNeverTaken) {
  struct Source {
    const char* address;
    UINT port;
  };
  for (Source s : {Source{"127.0.0.1", 6969}, Source{"127.0.0.3", 69}}) {
    SCOPED_TRACE(std::string(s.address) + ":" + std::to_string(s.port));
    Outcome o = Write({}, {}, [&](CUdpRelay& r) { r.AnswerFrom(s.address, s.port); });
    ExpectFailure(o, ERR_TFTP_TIMEOUT);
    EXPECT_FALSE(o.storedAnything);
    // The request went out five times, 5 s apart, and no DATA followed.
    EXPECT_EQ(relay->Count(Direction::TO_ROUTER, TFTP_OP_WRQ), TFTP_MAX_RESENDS + 1);
    EXPECT_EQ(relay->Count(Direction::TO_ROUTER, TFTP_OP_DATA), 0);
    EXPECT_EQ(o.clockMs, std::int64_t{TFTP_WAIT_MS} * (TFTP_MAX_RESENDS + 1));
  }
}

TEST_F(TftpFaultTest, ForgedAcknowledgementsFromElsewhereDoNotCompleteTheWrite) {
  // From block 100 on the router's answers are lost, and a stranger
  // acknowledges every block at once, from the router's address on another
  // port and from another address on port 69.
  constexpr int kLostFrom = 100;
  Outcome o = Write([](CUdpRelay& relay, const RelayRecord& r) {
    if (r.dir == Direction::TO_ROUTER && Opcode(r.bytes) == TFTP_OP_DATA && BlockOf(r.bytes) >= kLostFrom) {
      relay.SendToEngineFrom("127.0.0.1", 6969, AckPacket(BlockOf(r.bytes)));
      relay.SendToEngineFrom("127.0.0.3", 69, AckPacket(BlockOf(r.bytes)));
    }
    if (r.dir == Direction::TO_ENGINE && BlockOf(r.bytes) >= kLostFrom) return RelayAction::Drop();
    return RelayAction::Forward();
  });
  ExpectFailure(o, ERR_TFTP_TIMEOUT);
  EXPECT_FALSE(o.storedAnything);
  EXPECT_EQ(DataSends(kLostFrom), TFTP_MAX_RESENDS + 1);
  EXPECT_EQ(DataSends(kLostFrom + 1), 0);
}

// --- hostile datagrams -----------------------------------------------------------------------

Bytes Filled(std::initializer_list<std::uint8_t> head, std::size_t size, std::uint8_t fill) {
  Bytes b(head);
  b.resize(size, fill);
  return b;
}

// Datagrams of every awkward size from the router's own address and port,
// none of which may count as the acknowledgement of block b.
std::vector<Bytes> HostileDatagrams(int b) {
  const std::uint8_t hi = static_cast<std::uint8_t>(b >> 8), lo = static_cast<std::uint8_t>(b);
  return {
      Bytes{},                                     // 0 bytes
      Bytes{0x00},                                 // 1 byte
      Bytes{0x00, 0x04, hi},                       // 3: an ACK cut short
      AckPacket(b + 1),                            // 4: the next block's ACK
      AckPacket(b - 1),                            // 4: the previous block's ACK
      Bytes{0x00, 0x04, hi, lo, 0x00},             // 5: the right ACK with a byte too many
      Filled({0x00, 0x03, hi, lo}, 516, 0xA5),     // 516: a whole DATA block
      Filled({0x00, 0x05, 0x00, 0x01}, 517, 'E'),  // 517: an ERROR too long for a packet
      Filled({0x00, 0x04, hi, lo}, 1024, 0xFF),    // 1,024: the right ACK, padded
      Filled({0x00, 0x04, hi, lo}, 1500, 0x00),    // longer than any datagram the engine takes
      Bytes{0x00, 0x09, hi, lo},                   // an unknown opcode
      Bytes{0x00, 0x06, 't', 0x00, '1', 0x00},     // an option acknowledgement
  };
}

TEST_F(TftpFaultTest, MalformedDatagramsFromTheRouterAreIgnored) {
  // The first answer to the request and to DATA 960 is replaced by the
  // hostile datagrams: the packet goes out again and the write goes on.
  for (int b : {0, kMiddleBlock}) {
    SCOPED_TRACE(b);
    Outcome o = Write([&](CUdpRelay& relay, const RelayRecord& r) {
      if (r.dir == Direction::TO_ENGINE && Opcode(r.bytes) == TFTP_OP_ACK && BlockOf(r.bytes) == b && r.copy == 1) {
        for (const Bytes& h : HostileDatagrams(b)) relay.SendToEngine(h);
        return RelayAction::Drop();
      }
      return RelayAction::Forward();
    });
    ExpectSuccess(o);
    EXPECT_EQ(relay->Count(Direction::TO_ROUTER, b == 0 ? TFTP_OP_WRQ : TFTP_OP_DATA, b == 0 ? -1 : b), 2);
    EXPECT_EQ(o.clockMs, TFTP_WAIT_MS);
  }
}

TEST_F(TftpFaultTest, MalformedDatagramsDuringTheFlashWaitAreIgnored) {
  // The final block goes unanswered five times; 10 s into the flash wait the
  // hostile datagrams arrive, 20 s into it the real acknowledgement.
  Outcome o = Write([](CUdpRelay& relay, const RelayRecord& r) {
    if (r.dir != Direction::TO_ENGINE || BlockOf(r.bytes) != kFinalBlock) return RelayAction::Forward();
    if (r.copy == TFTP_MAX_RESENDS + 1) {
      const std::int64_t flashWaitFrom = SentAt(relay, kFinalBlock, r.copy) + TFTP_WAIT_MS;
      for (const Bytes& h : HostileDatagrams(kFinalBlock)) relay.SendToEngineAt(flashWaitFrom + 10000, h);
      relay.SendToEngineAt(flashWaitFrom + 20000, r.bytes);
    }
    return RelayAction::Drop();
  });
  ExpectSuccess(o);
  EXPECT_EQ(DataSends(kFinalBlock), TFTP_MAX_RESENDS + 1);
  EXPECT_EQ(o.clockMs, std::int64_t{TFTP_WAIT_MS} * (TFTP_MAX_RESENDS + 1) + 20000);
}

TEST_F(TftpFaultTest, ErrorWithoutItsTerminatingZeroEndsTheWriteWithTheTextToTheEnd) {
  struct Case {
    Bytes packet;
    std::string text;
  };
  const std::vector<Case> cases = {
      {Filled({0x00, 0x05, 0x00, 0x00}, 5, 'X'), "X"},
      {Filled({0x00, 0x05, 0x00, 0x03}, 516, 'E'), std::string(512, 'E')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packet.size());
    Outcome o = Write([&](CUdpRelay& relay, const RelayRecord& r) {
      if (r.dir == Direction::TO_ENGINE && BlockOf(r.bytes) == kMiddleBlock) {
        relay.SendToEngine(c.packet);
        return RelayAction::Drop();
      }
      return RelayAction::Forward();
    });
    ExpectFailure(o, ERR_TFTP_PEER_ERROR);
    EXPECT_EQ(o.peerText, c.text);
    EXPECT_FALSE(o.storedImage);
  }
}

}  // namespace
