/*
 * Carries the console's TCP connection on an asynchronous socket: Connect only starts it, and the
 * result arrives later as a notification. Each notification handler runs the base class's first
 * and then ReportSocketError, which tells the owner window of failures alone.
 */
#include "console/console_socket.h"

#include "console/console_errors.h"
#include "platform/message_loop.h"

CConsoleSocket::CConsoleSocket() = default;

CConsoleSocket::~CConsoleSocket() { Shutdown(); }

int CConsoleSocket::Connect(unsigned port, const std::string& address, HWND owner) {
  if (IsOpen()) Close();
  if (!Create(0, SOCK_STREAM_KIND, FD_ALL_EVENTS, "")) return ERR_CONSOLE_OPEN;
  if (!CAsyncSocket::Connect(address.c_str(), port)) {
    int error = GetLastError();
    // WSAEWOULDBLOCK is the normal answer of a non-blocking connect still under way; any other
    // error closes the socket again.
    if (error != WSAEWOULDBLOCK) {
      Close();
      return error == WSAEADDRNOTAVAIL ? ERR_BAD_ADDRESS : ERR_CONSOLE_OPEN;
    }
  }
  m_strLocalAddress.clear();
  m_strRemoteAddress = address;
  m_nConnectError = 0;
  m_hOwner = owner;
  return 0;
}

void CConsoleSocket::Shutdown() {
  // Cleared before Close, so ReportSocketError finds no owner from here on.
  m_hOwner = 0;
  Close();
}

int CConsoleSocket::SendBytes(const void* bytes, int length) {
  if (length <= 0) return 0;
  if (Send(bytes, length) == SOCKET_ERROR) return ERR_NET_DEVICE;
  return 0;
}

int CConsoleSocket::ReceiveBytes(void* buffer, int capacity) {
  int n = Receive(buffer, capacity);
  return n == SOCKET_ERROR ? -1 : n;
}

void CConsoleSocket::GetLocalAddress(std::string& address) {
  std::string local;
  UINT port = 0;
  if (!GetSockName(local, port)) local.clear();
  m_strLocalAddress = local;
  address = m_strLocalAddress;
}

void CConsoleSocket::ReportSocketError(int nErrorCode) {
  // SendMessage returns only once the owner has handled the message, so the owner's code runs
  // inside the notification.
  if (nErrorCode != 0 && m_hOwner != 0)
    ::SendMessage(m_hOwner, WM_CONSOLE_SOCKET_EVENT, CONSOLE_EVENT_ERROR, ERR_NET_DEVICE);
}

void CConsoleSocket::OnReceive(int nErrorCode) {
  CAsyncSocket::OnReceive(nErrorCode);
  ReportSocketError(nErrorCode);
}

void CConsoleSocket::OnSend(int nErrorCode) {
  CAsyncSocket::OnSend(nErrorCode);
  ReportSocketError(nErrorCode);
}

void CConsoleSocket::OnConnect(int nErrorCode) {
  CAsyncSocket::OnConnect(nErrorCode);
  // Kept before the owner hears of it: it may ask why.
  m_nConnectError = nErrorCode;
  ReportSocketError(nErrorCode);
}

// A close with code 0 sends the owner nothing from here.
void CConsoleSocket::OnClose(int nErrorCode) {
  CAsyncSocket::OnClose(nErrorCode);
  ReportSocketError(nErrorCode);
}
