// Every packet the engine builds, byte for byte, and how incoming datagrams
// are classified, including malformed ones.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/zbn30e_image.h"
#include "tftp/tftp_packets.h"

namespace {
using Bytes = std::vector<std::uint8_t>;

// Each int is cut to its low 8 bits, so a value above 255 in a test case would change without
// notice.
Bytes B(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
  return b;
}
// Takes the bytes by value and returns them, so calls nest from the inside out: Cat(Cat(B({0, 1}),
// "exec"), "octet") gives 0 1 exec 0 octet 0. Passing false for zero leaves the field
// unterminated.
Bytes Cat(Bytes a, const std::string& s, bool zero = true) {
  a.insert(a.end(), s.begin(), s.end());
  if (zero) a.push_back(0);
  return a;
}
// Copies exactly the built length, so stale bytes after the packet do not enter a comparison. The
// length must not be negative; 0 gives an empty vector.
Bytes Built(const std::uint8_t* buf, int len) { return Bytes(buf, buf + len); }
}  // namespace

struct RequestCase {
  std::int16_t direction;
  std::int16_t fileKind;
  std::string suffix;
  Bytes wire;
};

// The cases pin down that exec goes with octet and config with netascii, and that only a config
// read asks for tsize.
TEST(TftpPackets, RequestsOnTheWire) {
  const std::vector<RequestCase> cases = {
      {TFTP_WRITE, TFTP_FILE_EXEC, "", B({0, 2, 0x65, 0x78, 0x65, 0x63, 0, 0x6F, 0x63, 0x74, 0x65, 0x74, 0})},
      {TFTP_READ, TFTP_FILE_EXEC, "", Cat(Cat(B({0, 1}), "exec"), "octet")},
      // The suffix is never used with "exec".
      {TFTP_WRITE, TFTP_FILE_EXEC, "abc", Cat(Cat(B({0, 2}), "exec"), "octet")},
      {TFTP_WRITE, TFTP_FILE_CONFIG, "", Cat(Cat(B({0, 2}), "config"), "netascii")},
      {TFTP_WRITE, TFTP_FILE_CONFIG, "abc", Cat(Cat(B({0, 2}), "config/abc"), "netascii")},
      {TFTP_READ, TFTP_FILE_CONFIG, "", Cat(Cat(Cat(Cat(B({0, 1}), "config"), "netascii"), "tsize"), "0")},
      {TFTP_READ, TFTP_FILE_CONFIG, "abc", Cat(Cat(Cat(Cat(B({0, 1}), "config/abc"), "netascii"), "tsize"), "0")},
  };
  // Counted by hand as a second check on the expected bytes. A plain config write is 2 + 7 + 9 =
  // 18, the suffix "/abc" adds 4, and "tsize" and "0" with their zeros add 8, giving 22, 26 and
  // 30.
  const std::vector<std::size_t> lengths = {13, 13, 13, 18, 22, 26, 30};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const RequestCase& c = cases[i];
    std::uint8_t buf[TFTP_PACKET_BUFFER_SIZE];
    int len = BuildRequestPacket(buf, c.direction, c.fileKind, c.suffix);
    EXPECT_EQ(Built(buf, len), c.wire) << "case " << i;
    EXPECT_EQ(static_cast<std::size_t>(len), lengths[i]) << "case " << i;
  }
}

TEST(TftpPackets, ARequestThatCannotFitOneDatagramIsNotBuilt) {
  // The 64 extra bytes filled with 0xEE make a write past the packet buffer visible.
  std::vector<std::uint8_t> buf(TFTP_PACKET_BUFFER_SIZE + 64, 0xEE);
  // 2 + "config/" + suffix + 0 + "netascii" + 0 + "tsize" 0 "0" 0 = 27 + suffix.
  EXPECT_EQ(BuildRequestPacket(buf.data(), TFTP_READ, TFTP_FILE_CONFIG, std::string(997, 'x')), 1024);
  // The successful build above wrote into the buffer, so the fill is renewed before the failing
  // calls.
  std::fill(buf.begin(), buf.end(), 0xEE);
  // One more suffix byte makes 27 + 998 = 1025, just over the limit; 0 means that no packet was
  // built.
  EXPECT_EQ(BuildRequestPacket(buf.data(), TFTP_READ, TFTP_FILE_CONFIG, std::string(998, 'x')), 0);
  EXPECT_EQ(BuildRequestPacket(buf.data(), TFTP_WRITE, TFTP_FILE_CONFIG, std::string(5000, 'x')), 0);
  // A refused request must leave every byte alone, so the size has to be checked before anything
  // is written.
  for (std::size_t i = 0; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE) << i;
}

TEST(TftpPackets, DataAckAndErrorOnTheWire) {
  std::uint8_t buf[TFTP_PACKET_BUFFER_SIZE];
  const TftpBlock* first = GetImageBlock(1);
  int len = BuildDataPacket(buf, 1, first->data, first->length);
  // 2 bytes of opcode, 2 of block number and 512 of data. Stopping here on a wrong length keeps
  // the comparisons below meaningful.
  ASSERT_EQ(len, 516);
  EXPECT_EQ(Built(buf, 4), B({0, 3, 0, 1}));
  EXPECT_EQ(0, std::memcmp(buf + 4, first->data, 512));

  const TftpBlock* last = GetImageBlock(IMAGE_BLOCKS);
  len = BuildDataPacket(buf, IMAGE_BLOCKS, last->data, last->length);
  EXPECT_EQ(Built(buf, len), B({0, 3, 0x07, 0x81}));  // block 1,921, no data

  // Two different bytes, both above 0x7F, would reveal a swapped byte order.
  len = BuildAckPacket(buf, 0xABCD);
  EXPECT_EQ(Built(buf, len), B({0, 4, 0xAB, 0xCD}));

  // 33301 is 0x8215 and does not fit a signed 16-bit value. The length is 4 header bytes, 14 of
  // text and the closing zero, 19 in all.
  len = BuildErrorPacket(buf, 33301);
  EXPECT_EQ(len, 19);
  EXPECT_EQ(Built(buf, len), Cat(B({0, 5, 0x82, 0x15}), "Client Error!!"));
}

// The block is the number the caller is waiting for. ACK and DATA must carry it, while an ERROR is
// accepted whatever its code is.
struct ClassifyCase {
  const char* what;
  Bytes datagram;
  WORD block;
  TftpPacketKind kind;
};

TEST(TftpPackets, ClassifiesOnlyWellFormedPacketsForTheCurrentBlock) {
  Bytes data512 = B({0, 3, 0, 5});
  // Growing to 516 keeps the 4 header bytes and adds 512 payload bytes, the longest DATA accepted;
  // one more byte in data513 must be refused.
  data512.resize(516, 0x5A);
  Bytes data513 = data512;
  data513.push_back(0x5A);
  // The block field stays 0 and the case waits for block 0, so length is the only reason left to
  // refuse this packet.
  Bytes huge(1024, 0x00);
  huge[1] = 4;  // an "ACK" of 1,024 bytes
  Bytes hugeError(1024, 'E');
  hugeError[0] = 0;
  hugeError[1] = 5;
  // Cases sit on both sides of each length limit: an ACK has exactly 4 bytes, an ERROR needs at
  // least 5. Opcode 0x0104 has the low byte of an ACK and a matching block, so it is refused only
  // if both opcode bytes are examined.
  const std::vector<ClassifyCase> cases = {
      {"empty", {}, 0, TftpPacketKind::None},
      {"one byte", B({0}), 0, TftpPacketKind::None},
      {"opcode only", B({0, 4}), 0, TftpPacketKind::None},
      {"three bytes of ACK", B({0, 4, 0}), 0, TftpPacketKind::None},
      {"ACK current", B({0, 4, 0, 7}), 7, TftpPacketKind::Ack},
      {"ACK previous", B({0, 4, 0, 6}), 7, TftpPacketKind::None},
      {"ACK of 5 bytes", B({0, 4, 0, 7, 0}), 7, TftpPacketKind::None},
      {"ACK of 1,024 bytes", huge, 0, TftpPacketKind::None},
      {"DATA empty", B({0, 3, 0, 5}), 5, TftpPacketKind::Data},
      {"DATA 512", data512, 5, TftpPacketKind::Data},
      {"DATA 513", data513, 5, TftpPacketKind::None},
      {"DATA other block", data512, 4, TftpPacketKind::None},
      {"ERROR without text", B({0, 5, 0, 1}), 0, TftpPacketKind::None},
      {"ERROR code 0, one text byte", B({0, 5, 0, 0, 'x'}), 0, TftpPacketKind::Error},
      {"ERROR of 1,024 bytes", hugeError, 0, TftpPacketKind::None},
      {"RRQ", Cat(Cat(B({0, 1}), "exec"), "octet"), 0, TftpPacketKind::None},
      {"WRQ", Cat(Cat(B({0, 2}), "exec"), "octet"), 0, TftpPacketKind::None},
      {"OACK", Cat(Cat(B({0, 6}), "tsize"), "1000"), 0, TftpPacketKind::None},
      {"opcode 0x0104", B({1, 4, 0, 0}), 0, TftpPacketKind::None},
  };
  for (const ClassifyCase& c : cases) {
    // Copy into an exactly sized heap buffer so that a read past the end
    // shows up under AddressSanitizer.
    std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[c.datagram.size() + (c.datagram.empty() ? 1 : 0)]);
    // An empty vector may return a null data pointer, which must not be passed to memcpy.
    if (!c.datagram.empty()) std::memcpy(buf.get(), c.datagram.data(), c.datagram.size());
    TftpIncoming in = ClassifyPacket(buf.get(), static_cast<int>(c.datagram.size()), c.block);
    EXPECT_EQ(in.kind, c.kind) << c.what;
    if (in.kind == TftpPacketKind::Data) {
      // The payload points into the caller's buffer just after the header, so it is usable only
      // while that buffer lives and is not refilled.
      EXPECT_EQ(in.payload, buf.get() + 4) << c.what;
      EXPECT_EQ(in.payloadLength, static_cast<int>(c.datagram.size()) - 4) << c.what;
    }
  }
}

// The text starts after the 4 header bytes. Without a zero the datagram length is the only bound,
// and the exactly sized heap buffer lets a memory checker notice a read beyond it. A lone zero
// gives an empty text but still counts as an ERROR.
TEST(TftpPackets, ErrorTextEndsAtTheFirstZeroOrTheEnd) {
  struct {
    Bytes datagram;
    std::string text;
  } cases[] = {
      {Cat(B({0, 5, 0, 1}), "File not found"), "File not found"},
      {Cat(B({0, 5, 0, 0}), "Disk full", false), "Disk full"},  // no terminating zero
      {Cat(Cat(B({0, 5, 0x12, 0x34}), "first"), "second"), "first"},
      {B({0, 5, 0, 0, 0}), ""},
  };
  for (const auto& c : cases) {
    std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[c.datagram.size()]);
    std::memcpy(buf.get(), c.datagram.data(), c.datagram.size());
    TftpIncoming in = ClassifyPacket(buf.get(), static_cast<int>(c.datagram.size()), 0);
    EXPECT_EQ(in.kind, TftpPacketKind::Error);
    EXPECT_EQ(in.errorText, c.text);
  }
}
