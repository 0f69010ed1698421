// The TELNET byte codec of the console connection. It does no I/O: one
// received batch goes in, and out come the text for the console (TELNET
// commands and NUL bytes removed) and the replies to send back. It speaks as
// much TELNET as the router's server needs: the client asks for
// SUPPRESS-GO-AHEAD with its opening block, and every option negotiation is
// answered from a fixed table that accepts only ECHO and SUPPRESS-GO-AHEAD.
// Subnegotiation is not interpreted: IAC SB and IAC SE are dropped like the
// other two-byte commands and the bytes between them stay text.
//
// A sequence cut by the end of a batch (IAC alone, or IAC and a negotiation
// command without its option) is kept and completed by the next batch, so
// the way the bytes were split into reads never changes the result.
#pragma once

#include <cstdint>

// TELNET codes.
constexpr std::uint8_t TELNET_IAC = 255;
constexpr std::uint8_t TELNET_DONT = 254;
constexpr std::uint8_t TELNET_DO = 253;
constexpr std::uint8_t TELNET_WONT = 252;
constexpr std::uint8_t TELNET_WILL = 251;
constexpr std::uint8_t TELNET_SB = 250;
constexpr std::uint8_t TELNET_SE = 240;
constexpr std::uint8_t TELNET_OPTION_ECHO = 1;
constexpr std::uint8_t TELNET_OPTION_SGA = 3;
// Options 0 to TELNET_LAST_RECORDED_OPTION have a record and a policy.
constexpr std::uint8_t TELNET_LAST_RECORDED_OPTION = 38;
constexpr std::uint8_t TELNET_NO_RECORD = 255;

// Connection states. Received data is decoded only once connected; the state
// also decides which negotiation commands are answered (see AnswerOption).
constexpr int TELNET_CLOSED = 0;
constexpr int TELNET_CONNECTING = 1;
constexpr int TELNET_CONNECTED = 2;  // connected, no data yet: the first batch
constexpr int TELNET_ONLINE = 3;     // the first batch has been handled

// At most this many received bytes make one batch.
constexpr int TELNET_BATCH_SIZE = 80;
// Room for the replies of one batch.
constexpr int TELNET_REPLY_SIZE = 128;
// IAC DO SUPPRESS-GO-AHEAD, sent before the replies to the first batch.
constexpr int TELNET_OPENING_BLOCK_SIZE = 3;

class CTelnetCodec {
 public:
  CTelnetCodec();

  // The opening block: the client's own request for SUPPRESS-GO-AHEAD.
  static const std::uint8_t* GetOpeningBlock();

  // Decodes one received batch in the given connection state. Only the
  // first TELNET_BATCH_SIZE bytes are read. Afterwards the text and the
  // replies of this batch are ready; the next batch replaces them.
  void Decode(const std::uint8_t* bytes, int length, int nState);
  // Forgets a sequence cut by the end of the last batch (a new connection).
  void ForgetCutSequence() { m_nCarry = 0; }

  // The text of the last batch, NUL-terminated, at most TELNET_BATCH_SIZE
  // bytes, never holding a NUL.
  int GetTextCount() const { return m_nTextCount; }
  const char* GetText() const { return m_szText; }
  // The replies queued during the last batch, all to be sent in one piece.
  int GetReplyLength() const { return m_nReplyLength; }
  const std::uint8_t* GetReplyBuffer() const { return m_replyBuffer; }
  // The last negotiation command received for an option (TELNET_NO_RECORD
  // when none); options above 38 have no record.
  std::uint8_t GetOptionRecord(std::uint8_t option) const;

  // Queues the reply to one negotiation command (WILL, WONT, DO or DONT).
  // Options above 38 are refused in every state and not recorded. Options
  // 0 to 38 are answered online every time and, in the first batch, once
  // each (SUPPRESS-GO-AHEAD not at all: the router's WILL answers the
  // opening block); in any other state not at all.
  void AnswerOption(std::uint8_t command, std::uint8_t option, int nState);

 private:
  void QueueReply(std::uint8_t command, std::uint8_t option);

  int m_nTextCount = 0;
  char m_szText[TELNET_BATCH_SIZE + 1] = {};
  int m_nReplyLength = 0;
  std::uint8_t m_replyBuffer[TELNET_REPLY_SIZE] = {};
  std::uint8_t m_optionRecord[TELNET_LAST_RECORDED_OPTION + 1] = {};
  // The start of a TELNET sequence cut by the end of the last batch.
  std::uint8_t m_carry[2] = {};
  int m_nCarry = 0;
};
