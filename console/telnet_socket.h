// The console connection speaking as much TELNET as the router's server
// needs: it asks the server to suppress go-ahead, answers every option
// negotiation from a fixed table (only ECHO and SUPPRESS-GO-AHEAD are
// accepted), removes TELNET commands from the received bytes and hands the
// remaining text to the event owner one batch (at most 80 bytes) at a time:
//   WM_CONSOLE_EVENT (1, 0)             sent: a batch left text
//   WM_CONSOLE_EVENT (2, ERR_TELNET_RECV) sent: reading failed
//   WM_CONSOLE_EVENT (2, ERR_TELNET_SEND) sent: sending the replies failed
//   WM_CONSOLE_EVENT (2, ERR_SERVER_CLOSED) posted: the router closed
// plus the socket errors of CConsoleSocket (a reset connection included).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "console/console_socket.h"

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

// Connection states.
constexpr int TELNET_CLOSED = 0;
constexpr int TELNET_CONNECTING = 1;
constexpr int TELNET_CONNECTED = 2;  // connected, no data yet
constexpr int TELNET_ONLINE = 3;     // the first batch has been handled

constexpr int TELNET_BATCH_SIZE = 80;
constexpr int TELNET_REPLY_SIZE = 128;

class CTelnetSocket : public CConsoleSocket {
 public:
  CTelnetSocket();
  ~CTelnetSocket() override;

  // Opens the connection to the console port. When already open: with
  // nReopen other than 1 nothing changes; with 1 the old connection is
  // closed first. Returns 0 or the error of CConsoleSocket::Connect.
  int Open(int nConnection, int nReopen, const std::string& address, HWND owner);
  // Closes the connection when nConnection is the number given to Open.
  // Nothing reaches the owners afterwards.
  void Disconnect(int nConnection);
  // 0, or ERR_TELNET_SEND when the bytes cannot be sent.
  int SendText(const void* bytes, int length);

  // The text of the current batch (NUL-terminated). Valid while the owner
  // handles WM_CONSOLE_EVENT (1, 0); the next batch overwrites it.
  int GetTextCount() const { return m_nTextCount; }
  const char* GetText() const { return m_szText; }

  // Splits one received batch into text and TELNET commands, sends the
  // replies in one piece and hands the text on. A sequence cut by the end of
  // the batch is kept and completed by the next batch.
  void ProcessBatch(const std::uint8_t* bytes, int length);
  // Queues the reply to one negotiation command (WILL, WONT, DO or DONT).
  void AnswerOption(std::uint8_t command, std::uint8_t option);

  int GetOpenFlag() const { return m_bOpen; }
  int GetState() const { return m_nState; }
  // The replies queued during the last batch.
  int GetReplyLength() const { return m_nReplyLength; }
  const std::uint8_t* GetReplyBuffer() const { return m_replyBuffer; }
  // The last negotiation command received for an option (TELNET_NO_RECORD
  // when none); options above 38 have no record.
  std::uint8_t GetOptionRecord(std::uint8_t option) const;

  // The port Open connects to (CONSOLE_TELNET_PORT unless a test moves it).
  void SetPort(unsigned port) { m_nPort = port; }

 protected:
  void OnReceive(int nErrorCode) override;
  void OnSend(int nErrorCode) override;
  void OnConnect(int nErrorCode) override;
  void OnClose(int nErrorCode) override;

  void SetState(int state) { m_nState = state; }
  void QueueReply(std::uint8_t command, std::uint8_t option);
  void SendToEventOwner(WPARAM wParam, LPARAM lParam);

  int m_bOpen = 0;
  int m_nState = TELNET_CLOSED;
  int m_nConnection = 0;
  HWND m_hEventOwner = 0;
  int m_nTextCount = 0;
  char m_szText[TELNET_BATCH_SIZE + 1] = {};
  int m_nReplyLength = 0;
  std::uint8_t m_replyBuffer[TELNET_REPLY_SIZE] = {};
  std::uint8_t m_optionRecord[TELNET_LAST_RECORDED_OPTION + 1] = {};
  // The start of a TELNET sequence cut by the end of the last batch.
  std::uint8_t m_carry[2] = {};
  int m_nCarry = 0;
  unsigned m_nPort = CONSOLE_TELNET_PORT;
  // False once the object is destroyed: an owner that handles a message sent
  // from a notification may delete the socket before the send returns.
  std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
};
