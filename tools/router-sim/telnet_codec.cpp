/*
 * Splits the received byte stream into console data and TELNET commands with a small state
 * machine, and keeps two tables of option states, one for each side of the connection. Decode
 * walks the bytes and hands a finished option command to OnNegotiation, which updates a table and
 * may queue a reply for the caller to send. The parse state lives across calls, so a codec belongs
 * to one connection.
 */
#include "tools/router-sim/telnet_codec.h"

namespace routersim {

CTelnetCodec::CTelnetCodec() {
  m_local.fill(NO);
  m_remote.fill(NO);
}

bool CTelnetCodec::WeDo(uint8_t nOption) { return nOption == TELOPT_ECHO || nOption == TELOPT_SGA; }

bool CTelnetCodec::WeAccept(uint8_t nOption) {
  return nOption == TELOPT_SGA || nOption == TELOPT_TTYPE || nOption == TELOPT_NAWS;
}

std::string CTelnetCodec::Sequence(uint8_t nCommand, uint8_t nOption) {
  return std::string{static_cast<char>(TEL_IAC), static_cast<char>(nCommand), static_cast<char>(nOption)};
}

std::string CTelnetCodec::Describe(uint8_t nCommand, uint8_t nOption) {
  const char* szCommand = nCommand == TEL_WILL ? "WILL" : nCommand == TEL_WONT ? "WONT" : nCommand == TEL_DO ? "DO" : "DONT";
  return std::string("IAC ") + szCommand + " " + std::to_string(nOption);
}

// Marks each requested option WANT_YES, so that the client's consent is later taken as an answer
// and gets no reply. The caller must send the sequences, or the tables wait for answers to
// requests never made.
std::vector<std::string> CTelnetCodec::OpeningRequests(bool bNaws) {
  std::vector<std::string> vec;
  m_local[TELOPT_ECHO] = WANT_YES;
  vec.push_back(Sequence(TEL_WILL, TELOPT_ECHO));
  m_local[TELOPT_SGA] = WANT_YES;
  vec.push_back(Sequence(TEL_WILL, TELOPT_SGA));
  m_remote[TELOPT_TTYPE] = WANT_YES;
  vec.push_back(Sequence(TEL_DO, TELOPT_TTYPE));
  if (bNaws) {
    m_remote[TELOPT_NAWS] = WANT_YES;
    vec.push_back(Sequence(TEL_DO, TELOPT_NAWS));
  }
  return vec;
}

void CTelnetCodec::OnNegotiation(uint8_t c, uint8_t o, std::vector<std::string>& vecReplies) {
  switch (c) {
    case TEL_DO:
      // After our WILL 1, the client's DO 1 turns WANT_YES into YES in silence, and a repeated DO
      // 1 finds YES and does nothing. Only a DO for an option that is off gets a reply.
      if (m_local[o] == WANT_YES) {
        m_local[o] = YES;
      } else if (m_local[o] == NO) {
        if (WeDo(o)) {
          m_local[o] = YES;
          vecReplies.push_back(Sequence(TEL_WILL, o));
        } else {
          vecReplies.push_back(Sequence(TEL_WONT, o));
        }
      }
      break;
    case TEL_DONT:
      // From WANT_YES this is a refusal of our offer and needs no confirmation; only an option in
      // use is confirmed off.
      if (m_local[o] == YES) vecReplies.push_back(Sequence(TEL_WONT, o));
      m_local[o] = NO;
      break;
    case TEL_WILL:
      if (m_remote[o] == WANT_YES) {
        m_remote[o] = YES;
      } else if (m_remote[o] == NO) {
        if (WeAccept(o)) {
          m_remote[o] = YES;
          vecReplies.push_back(Sequence(TEL_DO, o));
        } else {
          vecReplies.push_back(Sequence(TEL_DONT, o));
        }
      }
      break;
    case TEL_WONT:
      if (m_remote[o] == YES) vecReplies.push_back(Sequence(TEL_DONT, o));
      m_remote[o] = NO;
      break;
    default:
      break;
  }
}

void CTelnetCodec::Decode(std::string_view strIn, std::string& strData, std::vector<std::string>& vecReplies,
                          std::vector<std::string>* pEvents) {
  for (char ch : strIn) {
    uint8_t b = static_cast<uint8_t>(ch);
    switch (m_parse) {
      case Parse::DATA:
        if (b == TEL_IAC) {
          m_parse = Parse::IAC;
        } else {
          strData += ch;
        }
        break;
      case Parse::IAC:
        if (b == TEL_IAC) {
          strData += ch;
          m_parse = Parse::DATA;
        } else if (b >= TEL_WILL && b <= TEL_DONT) {
          // Relies on WILL, WONT, DO and DONT being consecutive, 251 to 254. The command is kept
          // because its option byte may arrive in the next read.
          m_nCommand = b;
          m_parse = Parse::OPTION;
        } else if (b == TEL_SB) {
          m_parse = Parse::SB;
          if (pEvents) pEvents->push_back("IAC SB");
        } else {
          // NOP, GA, AYT, BRK and the rest carry nothing for this console.
          if (pEvents) pEvents->push_back("IAC " + std::to_string(b));
          m_parse = Parse::DATA;
        }
        break;
      case Parse::OPTION:
        if (pEvents) pEvents->push_back(Describe(m_nCommand, b));
        OnNegotiation(m_nCommand, b, vecReplies);
        m_parse = Parse::DATA;
        break;
      // The contents are dropped. Until a closing IAC SE comes, later input is swallowed too, even
      // across reads.
      case Parse::SB:
        if (b == TEL_IAC) m_parse = Parse::SB_IAC;
        break;
      case Parse::SB_IAC:
        if (b == TEL_SE) {
          m_parse = Parse::DATA;
          if (pEvents) pEvents->push_back("IAC SE");
        } else {
          m_parse = Parse::SB;  // IAC IAC or a stray command inside the subnegotiation
        }
        break;
    }
  }
}

std::string CTelnetCodec::EscapeData(std::string_view strData) {
  std::string s;
  s.reserve(strData.size());
  for (char c : strData) {
    s += c;
    // The cast matters where char is signed: byte 255 would be -1 there and not match TEL_IAC.
    if (static_cast<uint8_t>(c) == TEL_IAC) s += c;
  }
  return s;
}

}  // namespace routersim
