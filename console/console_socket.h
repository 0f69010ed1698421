// The TCP client socket of the router console: starts a connection, sends
// and receives bytes, tells this PC's own address on the connection, and
// reports every socket notification that carries an error to its owner
// window as WM_CONSOLE_SOCKET_EVENT (CONSOLE_EVENT_ERROR, ERR_NET_DEVICE).
#pragma once

#include <string>

#include "console/console_messages.h"
#include "platform/async_socket.h"
#include "platform/win_types.h"

// The router's console listens on the TELNET port.
constexpr unsigned CONSOLE_TELNET_PORT = 23;

class CConsoleSocket : public CAsyncSocket {
 public:
  CConsoleSocket();
  ~CConsoleSocket() override;

  // Starts a connection to the dotted-decimal IPv4 address. Returns 0 when
  // it has been started (it completes with OnConnect); ERR_BAD_ADDRESS when
  // the address is not dotted-decimal IPv4 (names are never looked up);
  // ERR_CONSOLE_OPEN when the socket cannot be made or the connect fails at
  // once.
  int Connect(unsigned port, const std::string& address, HWND owner);
  // Forgets the owner and closes the socket; no notification follows.
  void Shutdown();
  // 0, or ERR_NET_DEVICE when the send fails. A short send counts as sent.
  int SendBytes(const void* bytes, int length);
  // Bytes read, 0, or -1 on failure.
  int ReceiveBytes(void* buffer, int capacity);
  // This PC's address on the connection, dotted decimal (empty when the
  // socket is not connected).
  void GetLocalAddress(std::string& address);

  HWND GetOwner() const { return m_hOwner; }
  const std::string& GetRemoteAddress() const { return m_strRemoteAddress; }
  // The error the connect notification carried (WSAECONNREFUSED when
  // nothing listens on the port), 0 before it or when it succeeded.
  int GetConnectError() const { return m_nConnectError; }

 protected:
  void OnReceive(int nErrorCode) override;
  void OnSend(int nErrorCode) override;
  void OnConnect(int nErrorCode) override;
  void OnClose(int nErrorCode) override;

  // Sends WM_CONSOLE_SOCKET_EVENT (2, ERR_NET_DEVICE) to the owner when the
  // code is not 0 and an owner is set.
  void ReportSocketError(int nErrorCode);

 private:
  HWND m_hOwner = 0;
  std::string m_strLocalAddress;
  std::string m_strRemoteAddress;
  int m_nConnectError = 0;
};
