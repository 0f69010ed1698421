/*
 * Reads and builds TFTP datagrams, describes them for the log, and converts text between LF line
 * ends and netascii. Two-byte numbers travel high byte first, through ReadU16 and AppendU16. The
 * describer runs requests through the same parser, so the log judges them by the same rules. Only
 * the netascii decoder keeps state between calls: a CR held from one block to the next, so blocks
 * must be decoded in file order and Finish called after the last.
 */
#include "tools/router-sim/tftp_wire.h"

#include "tools/router-sim/sim_log.h"

namespace routersim {

// The caller must make sure that nOffset + 1 lies inside the view. The casts stop bytes from 0x80
// up turning negative where char is signed; 0x01 0xF4 gives 256 + 244 = 500.
uint16_t ReadU16(std::string_view strBytes, size_t nOffset) {
  return static_cast<uint16_t>((static_cast<unsigned char>(strBytes[nOffset]) << 8) |
                               static_cast<unsigned char>(strBytes[nOffset + 1]));
}

namespace {

void AppendU16(std::string& strOut, uint16_t n) {
  strOut += static_cast<char>(n >> 8);
  strOut += static_cast<char>(n & 0xFF);
}

// Takes one NUL-terminated string starting at nPos; false when no NUL follows.
bool TakeString(std::string_view strPacket, size_t& nPos, std::string& strOut) {
  // At the end of the packet the search finds nothing, so a missing string fails and leaves nPos
  // and strOut as they were. An empty string succeeds.
  size_t nEnd = strPacket.find('\0', nPos);
  if (nEnd == std::string_view::npos) return false;
  strOut.assign(strPacket.substr(nPos, nEnd - nPos));
  nPos = nEnd + 1;
  return true;
}

}  // namespace

bool ParseTftpRequest(std::string_view strPacket, TftpRequestPacket& request, std::string& strWhy) {
  // Clears options left from an earlier packet. After a later failure the request may be partly
  // filled.
  request = TftpRequestPacket{};
  if (strPacket.size() < 2) {
    strWhy = "too short";
    return false;
  }
  request.nOpcode = ReadU16(strPacket, 0);
  if (request.nOpcode != TFTP_OP_RRQ && request.nOpcode != TFTP_OP_WRQ) {
    strWhy = "not a request";
    return false;
  }
  if (strPacket.size() > 512) {
    strWhy = "request longer than 512 bytes";
    return false;
  }
  size_t nPos = 2;
  if (!TakeString(strPacket, nPos, request.strFile) || !TakeString(strPacket, nPos, request.strMode)) {
    strWhy = "file name or mode not terminated";
    return false;
  }
  if (request.strFile.empty() || request.strMode.empty()) {
    strWhy = "empty file name or mode";
    return false;
  }
  // Each round consumes at least two NULs, so the loop ends. One stray byte after the last pair
  // rejects the whole request.
  while (nPos < strPacket.size()) {
    std::string strName, strValue;
    if (!TakeString(strPacket, nPos, strName) || !TakeString(strPacket, nPos, strValue)) {
      strWhy = "option without a terminated value";
      return false;
    }
    request.vecOptions.emplace_back(std::move(strName), std::move(strValue));
  }
  return true;
}

std::string BuildTftpAck(uint16_t nBlock) {
  std::string s;
  AppendU16(s, TFTP_OP_ACK);
  AppendU16(s, nBlock);
  return s;
}

std::string BuildTftpData(uint16_t nBlock, std::string_view strPayload) {
  std::string s;
  AppendU16(s, TFTP_OP_DATA);
  AppendU16(s, nBlock);
  // The length is not limited here. An empty payload gives a bare four-byte header, a valid last
  // block.
  s.append(strPayload);
  return s;
}

std::string BuildTftpError(uint16_t nCode, std::string_view strText) {
  std::string s;
  AppendU16(s, TFTP_OP_ERROR);
  AppendU16(s, nCode);
  s.append(strText);
  s += '\0';
  return s;
}

std::string BuildTftpOack(const std::vector<std::pair<std::string, std::string>>& vecOptions) {
  std::string s;
  AppendU16(s, TFTP_OP_OACK);
  for (const auto& [strName, strValue] : vecOptions) {
    s += strName;
    // Appended as a char, because the literal "\0" would add nothing.
    s += '\0';
    s += strValue;
    s += '\0';
  }
  return s;
}

std::string DescribeTftpPacket(std::string_view p) {
  if (p.size() < 2) return "garbage (" + std::to_string(p.size()) + " bytes) " + Printable(p);
  uint16_t nOp = ReadU16(p, 0);
  switch (nOp) {
    case TFTP_OP_RRQ:
    case TFTP_OP_WRQ: {
      TftpRequestPacket req;
      std::string strWhy;
      const char* szName = nOp == TFTP_OP_RRQ ? "RRQ" : "WRQ";
      if (!ParseTftpRequest(p, req, strWhy))
        return std::string("malformed ") + szName + " (" + strWhy + ") " + Printable(p);
      std::string s = std::string(szName) + " file=\"" + Printable(req.strFile) + "\" mode=" + Printable(req.strMode);
      for (const auto& [n, v] : req.vecOptions) s += " " + Printable(n) + "=" + Printable(v);
      return s;
    }
    case TFTP_OP_DATA:
      if (p.size() < 4) return "short DATA " + Printable(p);
      return "DATA " + std::to_string(ReadU16(p, 2)) + " (" + std::to_string(p.size() - 4) + " bytes)";
    case TFTP_OP_ACK:
      if (p.size() < 4) return "short ACK " + Printable(p);
      // An ACK is exactly four bytes, so any other length is shown.
      return "ACK " + std::to_string(ReadU16(p, 2)) + (p.size() != 4 ? " (length " + std::to_string(p.size()) + ")" : "");
    case TFTP_OP_ERROR:
      if (p.size() < 4) return "short ERROR " + Printable(p);
      return "ERROR " + std::to_string(ReadU16(p, 2)) + " \"" + Printable(p.substr(4), 200) + "\"";
    case TFTP_OP_OACK:
      return "OACK " + Printable(p.substr(2));
    default:
      return "opcode " + std::to_string(nOp) + " (" + std::to_string(p.size()) + " bytes) " + Printable(p);
  }
}

std::string EncodeNetascii(std::string_view strLocal) {
  std::string s;
  s.reserve(strLocal.size() + strLocal.size() / 16);
  for (char c : strLocal) {
    if (c == '\n') {
      s += "\r\n";
    } else if (c == '\r') {
      // A lone CR becomes CR NUL, so local CR LF goes out as CR NUL CR LF and decodes back
      // unchanged.
      s += '\r';
      s += '\0';
    } else {
      s += c;
    }
  }
  return s;
}

void CNetasciiDecoder::Decode(std::string_view strWire, std::string& strOut) {
  for (char c : strWire) {
    if (m_bPendingCr) {
      m_bPendingCr = false;
      if (c == '\n') {
        strOut += '\n';
        continue;
      }
      // The held CR was a real one. Unless c is its NUL, c is still handled below, since it may be
      // another CR: CR CR LF gives CR LF.
      strOut += '\r';
      if (c == '\0') continue;
    }
    if (c == '\r') {
      m_bPendingCr = true;
    } else {
      strOut += c;
    }
  }
}

void CNetasciiDecoder::Finish(std::string& strOut) {
  if (m_bPendingCr) strOut += '\r';
  m_bPendingCr = false;
}

}  // namespace routersim
