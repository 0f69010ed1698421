/*
 * Carries console bytes between the router and the event owner. Open starts the connection and
 * OnConnect moves the state to connected; OnReceive then reads a batch, and ProcessBatch has the
 * codec split it into replies, which go out first, and text, which the owner is told of. Messages
 * from OnReceive are sent synchronously, so the owner can close or delete the socket inside the
 * call, and m_pAlive and the state are rechecked before the object is used further.
 */
#include "console/telnet_socket.h"

#include "console/console_errors.h"
#include "platform/message_loop.h"

CTelnetSocket::CTelnetSocket() = default;

CTelnetSocket::~CTelnetSocket() { *m_pAlive = false; }

int CTelnetSocket::Open(int nConnection, int nReopen, const std::string& address, HWND owner) {
  if (m_bOpen == 1) {
    if (nReopen != 1) return 0;
    Disconnect(m_nConnection);
  }
  // OnConnect advances only from TELNET_CONNECTING, so this state has to stand before the connect
  // begins.
  m_nState = TELNET_CONNECTING;
  m_codec.ForgetCutSequence();
  int error = CConsoleSocket::Connect(m_nPort, address, owner);
  if (error != 0) return error;
  m_hEventOwner = owner;
  m_nConnection = nConnection;
  m_bOpen = 1;
  return 0;
}

void CTelnetSocket::Disconnect(int nConnection) {
  if (nConnection != m_nConnection || m_bOpen != 1) return;
  // The flag, state and owner are cleared before Shutdown, so a notification from here on finds
  // m_hEventOwner empty and sends nothing through it.
  m_bOpen = 0;
  m_nState = TELNET_CLOSED;
  m_nConnection = 0;
  m_hEventOwner = 0;
  m_codec.ForgetCutSequence();
  Shutdown();
}

int CTelnetSocket::OpenConsole(const std::string& address, unsigned port, HWND owner) {
  if (port != 0) m_nPort = port;
  return Open(CONSOLE_CONNECTION_NUMBER, 0, address, owner);
}

void CTelnetSocket::CloseConsole() { Disconnect(CONSOLE_CONNECTION_NUMBER); }

int CTelnetSocket::SendText(const void* bytes, int length) {
  return SendBytes(bytes, length) == 0 ? 0 : ERR_TELNET_SEND;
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
      if (SendText(CTelnetCodec::GetOpeningBlock(), TELNET_OPENING_BLOCK_SIZE) != 0) {
        SendToEventOwner(CONSOLE_EVENT_ERROR, ERR_TELNET_SEND);
        // The flag is tested first because m_nState may no longer exist; a changed state means the
        // owner closed the connection while handling the error.
        if (!*alive || m_nState != TELNET_CONNECTED) return;
      }
      // The state is still TELNET_CONNECTED here, which makes the codec apply its first-batch
      // rules; moving to TELNET_ONLINE earlier would answer options that those rules leave
      // unanswered.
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

void CTelnetSocket::ProcessBatch(const std::uint8_t* bytes, int length) {
  m_codec.Decode(bytes, length, m_nState);

  std::shared_ptr<bool> alive = m_pAlive;
  if (m_codec.GetReplyLength() > 0 && SendText(m_codec.GetReplyBuffer(), m_codec.GetReplyLength()) != 0) {
    SendToEventOwner(CONSOLE_EVENT_ERROR, ERR_TELNET_SEND);
    if (!*alive) return;
  }
  // If the owner closed the connection over the send error, m_hEventOwner is 0 and this sends
  // nothing.
  if (m_codec.GetTextCount() > 0) SendToEventOwner(CONSOLE_EVENT_DATA, 0);
}
