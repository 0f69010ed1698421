// One TFTP datagram classified against the current block number, and the
// packets this program builds read back through the same classification.
//   bytes 0-1  the current block number (most significant first)
//   byte 2     bit 0: direction, bit 1: file kind of the request built
//   then       the datagram (at most 1,024 bytes are taken, as the socket
//              delivers no more); also the configuration suffix of the request
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_targets.h"
#include "tftp/tftp_packets.h"

namespace {

WORD Word(const std::uint8_t* p) { return static_cast<WORD>((p[0] << 8) | p[1]); }

// What the datagram must be taken for.
TftpPacketKind ExpectedKind(const std::uint8_t* b, int n, WORD block) {
  if (n < 2) return TftpPacketKind::None;
  const WORD op = Word(b);
  if (op == TFTP_OP_DATA && n >= 4 && n <= 516 && Word(b + 2) == block) return TftpPacketKind::Data;
  if (op == TFTP_OP_ACK && n == 4 && Word(b + 2) == block) return TftpPacketKind::Ack;
  if (op == TFTP_OP_ERROR && n >= 5 && n <= 516) return TftpPacketKind::Error;
  return TftpPacketKind::None;
}

}  // namespace

int FuzzTftpPackets(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const WORD block = Word(data);
  const std::int16_t direction = (data[2] & 1) != 0 ? TFTP_READ : TFTP_WRITE;
  const std::int16_t fileKind = (data[2] & 2) != 0 ? TFTP_FILE_EXEC : TFTP_FILE_CONFIG;
  const std::size_t taken = std::min<std::size_t>(size - 3, TFTP_MAX_DATAGRAM);
  // The datagram in a buffer of exactly its size, so a read past it shows.
  const std::vector<std::uint8_t> datagram(data + 3, data + 3 + taken);
  const int n = static_cast<int>(taken);

  const TftpIncoming in = ClassifyPacket(datagram.data(), n, block);
  FUZZ_CHECK(in.kind == ExpectedKind(datagram.data(), n, block));
  switch (in.kind) {
    case TftpPacketKind::Data:
      FUZZ_CHECK(in.payload == datagram.data() + 4 && in.payloadLength == n - 4);
      FUZZ_CHECK(in.payloadLength >= 0 && in.payloadLength <= 512);
      break;
    case TftpPacketKind::Error: {
      FUZZ_CHECK(in.errorText.size() <= 512 && in.errorText.find('\0') == std::string::npos);
      const auto* text = reinterpret_cast<const char*>(datagram.data() + 4);
      FUZZ_CHECK(in.errorText == std::string(text, strnlen(text, static_cast<std::size_t>(n - 4))));
      break;
    }
    default:
      FUZZ_CHECK(in.payload == nullptr && in.payloadLength == 0 && in.errorText.empty());
      break;
  }

  // What this program sends comes back as what it is.
  std::uint8_t packet[TFTP_PACKET_BUFFER_SIZE];
  const int dataLength = std::min(n, 512);
  int length = BuildDataPacket(packet, block, datagram.data(), dataLength);
  FUZZ_CHECK(length == 4 + dataLength);
  TftpIncoming back = ClassifyPacket(packet, length, block);
  FUZZ_CHECK(back.kind == TftpPacketKind::Data && back.payloadLength == dataLength);
  FUZZ_CHECK(dataLength == 0 || std::memcmp(back.payload, datagram.data(), static_cast<std::size_t>(dataLength)) == 0);
  FUZZ_CHECK(ClassifyPacket(packet, length, static_cast<WORD>(block + 1)).kind == TftpPacketKind::None);

  length = BuildAckPacket(packet, block);
  FUZZ_CHECK(length == 4 && ClassifyPacket(packet, length, block).kind == TftpPacketKind::Ack);

  const int code = static_cast<int>(Word(data) << 4) ^ data[2];
  length = BuildErrorPacket(packet, code);
  back = ClassifyPacket(packet, length, block);
  FUZZ_CHECK(length == 19 && back.kind == TftpPacketKind::Error && back.errorText == TFTP_CLIENT_ERROR_TEXT);
  FUZZ_CHECK(Word(packet + 2) == static_cast<WORD>(code & 0xFFFF));

  // A request: opcode, file name, mode and for a configuration read the
  // "tsize" option, or nothing at all when the suffix makes it too long.
  const std::string suffix(reinterpret_cast<const char*>(datagram.data()), datagram.size());
  std::memset(packet, 0xEE, sizeof packet);
  length = BuildRequestPacket(packet, direction, fileKind, suffix);
  FUZZ_CHECK(length >= 0 && length <= TFTP_MAX_DATAGRAM);
  const bool exec = fileKind == TFTP_FILE_EXEC;
  std::string expected;
  expected.push_back('\0');
  expected.push_back(direction == TFTP_READ ? '\1' : '\2');
  expected += exec ? std::string("exec") : "config" + (suffix.empty() ? std::string() : "/" + suffix);
  expected.push_back('\0');
  expected += exec ? "octet" : "netascii";
  expected.push_back('\0');
  if (!exec && direction == TFTP_READ) expected += std::string("tsize\0" "0\0", 8);
  if (expected.size() > static_cast<std::size_t>(TFTP_MAX_DATAGRAM)) {
    FUZZ_CHECK(length == 0);
  } else {
    FUZZ_CHECK(std::string(reinterpret_cast<const char*>(packet), static_cast<std::size_t>(length)) == expected);
    FUZZ_CHECK(length == TFTP_MAX_DATAGRAM || packet[length] == 0xEE);  // nothing written past it
  }
  return 0;
}
