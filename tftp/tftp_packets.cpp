/*
 * Turns TFTP fields into wire bytes and sorts incoming datagrams into DATA, ACK, ERROR or None.
 * The builders fill the caller's buffer and return the length to send, leaving byte order and
 * closing zeros to PutWord and PutString. ClassifyPacket keeps no state: the caller supplies the
 * block number it expects, and the payload in the result points into the caller's buffer, so it
 * lasts only as long as those bytes.
 */
#include "tftp/tftp_packets.h"

#include <cstring>

namespace {

void PutWord(std::uint8_t* p, WORD v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v & 0xFF);
}

WORD GetWord(const std::uint8_t* p) { return static_cast<WORD>((p[0] << 8) | p[1]); }

// Appends bytes and a terminating zero at pos.
void PutString(std::uint8_t* buf, int& pos, const char* text, std::size_t size) {
  // The room left is not checked here, so callers must know beforehand that the text fits.
  std::memcpy(buf + pos, text, size);
  pos += static_cast<int>(size);
  buf[pos++] = 0;
}

}  // namespace

int BuildRequestPacket(std::uint8_t* buf, std::int16_t direction, std::int16_t fileKind,
                       const std::string& configSuffix) {
  const bool exec = fileKind == TFTP_FILE_EXEC;
  const bool read = direction == TFTP_READ;
  std::string name = exec ? "exec" : "config";
  if (!exec && !configSuffix.empty()) name += "/" + configSuffix;
  const char* mode = exec ? "octet" : "netascii";
  const bool tsize = read && !exec;

  // Measured before any byte is written. A config read without suffix takes 2 + 6 + 1 + 8 + 1 + 8
  // = 26 bytes, the last 8 being "tsize" and "0" with their zeros.
  std::size_t length = 2 + name.size() + 1 + std::strlen(mode) + 1 + (tsize ? 8 : 0);
  if (length > static_cast<std::size_t>(TFTP_MAX_DATAGRAM)) return 0;

  int pos = 0;
  PutWord(buf, read ? TFTP_OP_RRQ : TFTP_OP_WRQ);
  pos = 2;
  PutString(buf, pos, name.data(), name.size());
  PutString(buf, pos, mode, std::strlen(mode));
  if (tsize) {
    PutString(buf, pos, "tsize", 5);
    PutString(buf, pos, "0", 1);
  }
  return pos;
}

int BuildDataPacket(std::uint8_t* buf, WORD block, const std::uint8_t* data, int length) {
  if (length < 0) length = 0;
  if (length > 512) length = 512;
  PutWord(buf, TFTP_OP_DATA);
  PutWord(buf + 2, block);
  // A null data pointer is allowed only with length 0, as BuildData passes it for the empty last
  // block.
  if (length > 0) std::memcpy(buf + 4, data, static_cast<std::size_t>(length));
  return 4 + length;
}

int BuildAckPacket(std::uint8_t* buf, WORD block) {
  PutWord(buf, TFTP_OP_ACK);
  PutWord(buf + 2, block);
  return 4;
}

int BuildErrorPacket(std::uint8_t* buf, int code) {
  PutWord(buf, TFTP_OP_ERROR);
  PutWord(buf + 2, static_cast<WORD>(static_cast<unsigned>(code) & 0xFFFF));
  int pos = 4;
  // sizeof counts the closing zero, which PutString adds itself: 4 + 14 + 1 = 19.
  PutString(buf, pos, TFTP_CLIENT_ERROR_TEXT, sizeof TFTP_CLIENT_ERROR_TEXT - 1);
  return pos;
}

TftpIncoming ClassifyPacket(const std::uint8_t* buf, int length, WORD currentBlock) {
  TftpIncoming in;
  if (buf == nullptr || length < 2) return in;
  switch (GetWord(buf)) {
    case TFTP_OP_DATA:
      // The length is tested first so that the block number is read only when present; 516 is the
      // 4-byte header plus 512 data bytes.
      if (length >= 4 && length <= 516 && GetWord(buf + 2) == currentBlock) {
        in.kind = TftpPacketKind::Data;
        in.payload = buf + 4;
        in.payloadLength = length - 4;
      }
      break;
    case TFTP_OP_ACK:
      if (length == 4 && GetWord(buf + 2) == currentBlock) in.kind = TftpPacketKind::Ack;
      break;
    case TFTP_OP_ERROR:
      if (length >= 5 && length <= 516) {
        in.kind = TftpPacketKind::Error;
        const std::uint8_t* text = buf + 4;
        // The search stops at the end of the datagram, so a text without a closing zero is taken
        // whole.
        const void* zero = std::memchr(text, 0, static_cast<std::size_t>(length - 4));
        std::size_t size = zero != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - text)
                                           : static_cast<std::size_t>(length - 4);
        in.errorText.assign(reinterpret_cast<const char*>(text), size);
      }
      break;
    default:
      break;
  }
  return in;
}
