#include "console/telnet_codec.h"

#include <cstring>

namespace {

constexpr std::uint8_t kOpeningBlock[TELNET_OPENING_BLOCK_SIZE] = {TELNET_IAC, TELNET_DO, TELNET_OPTION_SGA};

bool IsAcceptedOption(std::uint8_t option) {
  return option == TELNET_OPTION_ECHO || option == TELNET_OPTION_SGA;
}

bool IsNegotiation(std::uint8_t command) { return command >= TELNET_WILL && command <= TELNET_DONT; }

}  // namespace

CTelnetCodec::CTelnetCodec() {
  // Before anything is negotiated only SUPPRESS-GO-AHEAD has a record: the
  // client asks for it itself (DO) with its opening block.
  std::memset(m_optionRecord, TELNET_NO_RECORD, sizeof m_optionRecord);
  m_optionRecord[TELNET_OPTION_SGA] = TELNET_DO;
}

const std::uint8_t* CTelnetCodec::GetOpeningBlock() { return kOpeningBlock; }

std::uint8_t CTelnetCodec::GetOptionRecord(std::uint8_t option) const {
  return option <= TELNET_LAST_RECORDED_OPTION ? m_optionRecord[option] : TELNET_NO_RECORD;
}

void CTelnetCodec::QueueReply(std::uint8_t command, std::uint8_t option) {
  if (m_nReplyLength + 3 > TELNET_REPLY_SIZE) return;
  m_replyBuffer[m_nReplyLength++] = TELNET_IAC;
  m_replyBuffer[m_nReplyLength++] = command;
  m_replyBuffer[m_nReplyLength++] = option;
}

void CTelnetCodec::AnswerOption(std::uint8_t command, std::uint8_t option, int nState) {
  if (!IsNegotiation(command)) return;
  bool askedToDo = command == TELNET_DO || command == TELNET_DONT;
  if (option > TELNET_LAST_RECORDED_OPTION) {
    QueueReply(askedToDo ? TELNET_WONT : TELNET_DONT, option);
    return;
  }
  std::uint8_t reply;
  if (IsAcceptedOption(option)) {
    switch (command) {
      case TELNET_WILL: reply = TELNET_DO; break;
      case TELNET_WONT: reply = TELNET_DONT; break;
      case TELNET_DO: reply = TELNET_WILL; break;
      default: reply = TELNET_WONT; break;
    }
  } else {
    reply = askedToDo ? TELNET_WONT : TELNET_DONT;
  }
  // In the first batch each option is answered once at most; SUPPRESS-GO-
  // AHEAD is already asked for, so the router's WILL is the answer to it.
  if (nState == TELNET_ONLINE || (nState == TELNET_CONNECTED && m_optionRecord[option] == TELNET_NO_RECORD)) {
    m_optionRecord[option] = command;
    QueueReply(reply, option);
  }
}

void CTelnetCodec::Decode(const std::uint8_t* bytes, int length, int nState) {
  m_nTextCount = 0;
  m_nReplyLength = 0;
  if (bytes == nullptr || length < 0) length = 0;
  if (length > TELNET_BATCH_SIZE) length = TELNET_BATCH_SIZE;

  // The batch continues the sequence cut at the end of the last one.
  const std::uint8_t carried[2] = {m_carry[0], m_carry[1]};
  const int nCarried = m_nCarry;
  m_nCarry = 0;
  const int total = nCarried + length;
  auto at = [&](int i) -> std::uint8_t { return i < nCarried ? carried[i] : bytes[i - nCarried]; };

  int i = 0;
  while (i < total) {
    std::uint8_t b = at(i);
    if (b == TELNET_IAC) {
      if (i + 1 >= total) {  // IAC at the very end
        m_carry[0] = TELNET_IAC;
        m_nCarry = 1;
        break;
      }
      std::uint8_t c = at(i + 1);
      if (c == TELNET_IAC) {
        if (m_nTextCount < TELNET_BATCH_SIZE) m_szText[m_nTextCount++] = static_cast<char>(TELNET_IAC);
        i += 2;
      } else if (IsNegotiation(c)) {
        if (i + 2 >= total) {  // IAC and command without the option
          m_carry[0] = TELNET_IAC;
          m_carry[1] = c;
          m_nCarry = 2;
          break;
        }
        AnswerOption(c, at(i + 2), nState);
        i += 3;
      } else {
        i += 2;  // NOP, GA, SB, SE, AYT and the rest: dropped
      }
    } else if (b == 0) {
      i += 1;
    } else {
      if (m_nTextCount < TELNET_BATCH_SIZE) m_szText[m_nTextCount++] = static_cast<char>(b);
      i += 1;
    }
  }
  m_szText[m_nTextCount] = '\0';
}
