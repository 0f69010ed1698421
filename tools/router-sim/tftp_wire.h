// TFTP datagrams (RFC 1350, option acknowledgement of RFC 2347) as the
// simulated router reads and writes them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace routersim {

enum : uint16_t {
  TFTP_OP_RRQ = 1,
  TFTP_OP_WRQ = 2,
  TFTP_OP_DATA = 3,
  TFTP_OP_ACK = 4,
  TFTP_OP_ERROR = 5,
  TFTP_OP_OACK = 6,
};

enum : uint16_t {
  TFTP_ERR_UNDEFINED = 0,
  TFTP_ERR_NOT_FOUND = 1,
  TFTP_ERR_ACCESS = 2,
  TFTP_ERR_DISK_FULL = 3,
  TFTP_ERR_ILLEGAL = 4,
  TFTP_ERR_UNKNOWN_TID = 5,
};

constexpr size_t TFTP_BLOCK_SIZE = 512;

struct TftpRequestPacket {
  uint16_t nOpcode = 0;
  std::string strFile;
  std::string strMode;  // as sent
  std::vector<std::pair<std::string, std::string>> vecOptions;
};

uint16_t ReadU16(std::string_view strBytes, size_t nOffset);

// Splits an RRQ/WRQ; false with a reason when it is not well formed.
bool ParseTftpRequest(std::string_view strPacket, TftpRequestPacket& request, std::string& strWhy);

std::string BuildTftpAck(uint16_t nBlock);
std::string BuildTftpData(uint16_t nBlock, std::string_view strPayload);
std::string BuildTftpError(uint16_t nCode, std::string_view strText);
std::string BuildTftpOack(const std::vector<std::pair<std::string, std::string>>& vecOptions);

// One-line description of a datagram for the log.
std::string DescribeTftpPacket(std::string_view strPacket);

// Netascii: local text (LF line ends) to wire form (CR LF, CR NUL) and back.
std::string EncodeNetascii(std::string_view strLocal);

class CNetasciiDecoder {
 public:
  // Appends the local form of the wire bytes; a CR at the end of one block
  // is held until the next byte arrives.
  void Decode(std::string_view strWire, std::string& strOut);
  // Flushes a held CR at the end of the file.
  void Finish(std::string& strOut);

 private:
  bool m_bPendingCr = false;
};

}  // namespace routersim
