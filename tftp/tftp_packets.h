// The TFTP packets exchanged with the router (RFC 1350, plus the "tsize"
// option of RFC 2349 in a configuration read), built and classified byte for
// byte. Numbers on the wire are 16-bit, most significant byte first; strings
// end with one zero byte.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_types.h"

// Size of each packet buffer, and the longest datagram sent or taken in.
constexpr int TFTP_PACKET_BUFFER_SIZE = 1028;
constexpr int TFTP_MAX_DATAGRAM = 1024;

// Opcodes.
constexpr WORD TFTP_OP_RRQ = 1;
constexpr WORD TFTP_OP_WRQ = 2;
constexpr WORD TFTP_OP_DATA = 3;
constexpr WORD TFTP_OP_ACK = 4;
constexpr WORD TFTP_OP_ERROR = 5;

// Transfer direction and remote file of a request.
constexpr std::int16_t TFTP_WRITE = 0;        // send a file to the router (WRQ)
constexpr std::int16_t TFTP_READ = 1;         // fetch a file from the router (RRQ)
constexpr std::int16_t TFTP_FILE_CONFIG = 0;  // "config", mode "netascii"
constexpr std::int16_t TFTP_FILE_EXEC = 1;    // "exec", mode "octet"

// The text of every ERROR packet this program sends.
inline constexpr char TFTP_CLIENT_ERROR_TEXT[] = "Client Error!!";

// What an incoming datagram turned out to be.
enum class TftpPacketKind { None, Data, Ack, Error };

// Builds a read or write request into buf (TFTP_PACKET_BUFFER_SIZE bytes):
// "exec"/"octet", or "config"["/" suffix]/"netascii", and for a config read
// the option "tsize" "0". Returns its length, or 0 when the suffix would make
// the request longer than a datagram may be (nothing usable is built then).
int BuildRequestPacket(std::uint8_t* buf, std::int16_t direction, std::int16_t fileKind,
                       const std::string& configSuffix);
// DATA: opcode 3, block number, length bytes (0 to 512). Returns 4 + length.
int BuildDataPacket(std::uint8_t* buf, WORD block, const std::uint8_t* data, int length);
// ACK: opcode 4, block number. Returns 4.
int BuildAckPacket(std::uint8_t* buf, WORD block);
// ERROR: opcode 5, the low 16 bits of code, "Client Error!!" and a zero.
// Returns 19.
int BuildErrorPacket(std::uint8_t* buf, int code);

// What a classified datagram carries.
struct TftpIncoming {
  TftpPacketKind kind = TftpPacketKind::None;
  const std::uint8_t* payload = nullptr;  // DATA: bytes 4 onward
  int payloadLength = 0;                  // DATA: 0 to 512
  std::string errorText;                  // ERROR: byte 4 up to the first zero or the end
};

// Classifies length bytes of buf against the current block number:
//  DATA  counts with 4 to 516 bytes and the current block number;
//  ACK   counts with exactly 4 bytes and the current block number;
//  ERROR counts with 5 to 516 bytes, whatever its error code;
//  everything else (other opcodes, other block numbers, wrong lengths,
//  datagrams too short to hold an opcode) is None.
TftpIncoming ClassifyPacket(const std::uint8_t* buf, int length, WORD currentBlock);
