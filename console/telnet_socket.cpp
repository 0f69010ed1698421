#include "console/telnet_socket.h"

#include <cstring>

#include "console/console_errors.h"
#include "platform/message_loop.h"

namespace {

// Before anything is negotiated only SUPPRESS-GO-AHEAD has a record: the
// socket asks for it itself (DO) with its opening block.
void FillOptionTemplate(std::uint8_t (&record)[TELNET_LAST_RECORDED_OPTION + 1]) {
  std::memset(record, TELNET_NO_RECORD, sizeof record);
  record[TELNET_OPTION_SGA] = TELNET_DO;
}

bool IsAcceptedOption(std::uint8_t option) {
  return option == TELNET_OPTION_ECHO || option == TELNET_OPTION_SGA;
}

bool IsNegotiation(std::uint8_t command) { return command >= TELNET_WILL && command <= TELNET_DONT; }

constexpr std::uint8_t kOpeningBlock[3] = {TELNET_IAC, TELNET_DO, TELNET_OPTION_SGA};

}  // namespace

CTelnetSocket::CTelnetSocket() { FillOptionTemplate(m_optionRecord); }

CTelnetSocket::~CTelnetSocket() { *m_pAlive = false; }

int CTelnetSocket::Open(int nConnection, int nReopen, const std::string& address, HWND owner) {
  if (m_bOpen == 1) {
    if (nReopen != 1) return 0;
    Disconnect(m_nConnection);
  }
  m_nState = TELNET_CONNECTING;
  m_nCarry = 0;
  int error = CConsoleSocket::Connect(m_nPort, address, owner);
  if (error != 0) return error;
  m_hEventOwner = owner;
  m_nConnection = nConnection;
  m_bOpen = 1;
  return 0;
}

void CTelnetSocket::Disconnect(int nConnection) {
  if (nConnection != m_nConnection || m_bOpen != 1) return;
  m_bOpen = 0;
  m_nState = TELNET_CLOSED;
  m_nConnection = 0;
  m_hEventOwner = 0;
  m_nCarry = 0;
  Shutdown();
}

int CTelnetSocket::SendText(const void* bytes, int length) {
  return SendBytes(bytes, length) == 0 ? 0 : ERR_TELNET_SEND;
}

std::uint8_t CTelnetSocket::GetOptionRecord(std::uint8_t option) const {
  return option <= TELNET_LAST_RECORDED_OPTION ? m_optionRecord[option] : TELNET_NO_RECORD;
}

void CTelnetSocket::SendToEventOwner(WPARAM wParam, LPARAM lParam) {
  if (m_hEventOwner != 0) ::SendMessage(m_hEventOwner, WM_CONSOLE_EVENT, wParam, lParam);
}

void CTelnetSocket::OnConnect(int nErrorCode) {
  CConsoleSocket::OnConnect(nErrorCode);
  // The router speaks first: nothing is sent before its first data.
  if (nErrorCode == 0 && m_nState == TELNET_CONNECTING) m_nState = TELNET_CONNECTED;
}

void CTelnetSocket::OnSend(int nErrorCode) { CConsoleSocket::OnSend(nErrorCode); }

void CTelnetSocket::OnClose(int nErrorCode) {
  // A reset connection is a socket failure like the others (reported by
  // CConsoleSocket as ERR_NET_DEVICE); a clean close is the router's.
  std::shared_ptr<bool> alive = m_pAlive;
  CConsoleSocket::OnClose(nErrorCode);
  if (!*alive) return;
  if (nErrorCode == 0 && m_bOpen == 1 && m_hEventOwner != 0)
    ::PostMessage(m_hEventOwner, WM_CONSOLE_EVENT, CONSOLE_EVENT_ERROR, ERR_SERVER_CLOSED);
}

void CTelnetSocket::OnReceive(int nErrorCode) {
  CConsoleSocket::OnReceive(nErrorCode);
  if (nErrorCode != 0) return;

  std::uint8_t batch[TELNET_BATCH_SIZE];
  int n = ReceiveBytes(batch, TELNET_BATCH_SIZE);
  if (n == 0) return;
  if (n < 0) {
    SendToEventOwner(CONSOLE_EVENT_ERROR, ERR_TELNET_RECV);
    return;
  }
  std::shared_ptr<bool> alive = m_pAlive;
  switch (m_nState) {
    case TELNET_CONNECTED:
      if (SendText(kOpeningBlock, sizeof kOpeningBlock) != 0) {
        SendToEventOwner(CONSOLE_EVENT_ERROR, ERR_TELNET_SEND);
        if (!*alive || m_nState != TELNET_CONNECTED) return;
      }
      ProcessBatch(batch, n);
      // The owner may have closed the connection while it handled the text.
      if (*alive && m_nState == TELNET_CONNECTED) m_nState = TELNET_ONLINE;
      break;
    case TELNET_ONLINE:
      ProcessBatch(batch, n);
      break;
    default:
      break;  // data before the connect completed: dropped
  }
}

void CTelnetSocket::QueueReply(std::uint8_t command, std::uint8_t option) {
  if (m_nReplyLength + 3 > TELNET_REPLY_SIZE) return;
  m_replyBuffer[m_nReplyLength++] = TELNET_IAC;
  m_replyBuffer[m_nReplyLength++] = command;
  m_replyBuffer[m_nReplyLength++] = option;
}

void CTelnetSocket::AnswerOption(std::uint8_t command, std::uint8_t option) {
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
  if (m_nState == TELNET_ONLINE ||
      (m_nState == TELNET_CONNECTED && m_optionRecord[option] == TELNET_NO_RECORD)) {
    m_optionRecord[option] = command;
    QueueReply(reply, option);
  }
}

void CTelnetSocket::ProcessBatch(const std::uint8_t* bytes, int length) {
  m_nTextCount = 0;
  m_nReplyLength = 0;
  if (bytes == nullptr || length < 0) length = 0;
  if (length > TELNET_BATCH_SIZE) length = TELNET_BATCH_SIZE;

  // The batch continues the sequence cut at the end of the last one.
  std::uint8_t carried[2] = {m_carry[0], m_carry[1]};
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
        AnswerOption(c, at(i + 2));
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

  std::shared_ptr<bool> alive = m_pAlive;
  if (m_nReplyLength > 0 && SendText(m_replyBuffer, m_nReplyLength) != 0) {
    SendToEventOwner(CONSOLE_EVENT_ERROR, ERR_TELNET_SEND);
    if (!*alive) return;
  }
  if (m_nTextCount > 0) SendToEventOwner(CONSOLE_EVENT_DATA, 0);
}
