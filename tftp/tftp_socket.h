// The one UDP endpoint through which the transfer engine talks to the
// router. Every datagram goes to one fixed server address and port, and only
// datagrams that come back from exactly that address text and port, with at
// least one byte, are taken. A datagram is read as soon as it arrives into a
// one-slot mailbox (a later one replaces one not yet taken); the engine
// collects it on its next step. Socket failures reach the owner window as
// WM_TFTP_SOCKET_EVENT (wParam 2, lParam ERR_TFTP_DEVICE), sent at once.
#pragma once

#include <cstdint>
#include <string>

#include "platform/async_socket.h"
#include "tftp/tftp_messages.h"
#include "tftp/tftp_packets.h"

class CTftpSocket : public CAsyncSocket {
 public:
  CTftpSocket() = default;
  ~CTftpSocket() override;

  // Opens the socket on any local port and address and remembers the server
  // port and address. Returns 0 or ERR_TFTP_OPEN.
  int Open(UINT serverPort, const std::string& serverAddress);
  // Sends one datagram to the server port at serverAddress. Returns 0,
  // ERR_BAD_ADDRESS (address not available) or ERR_TFTP_DEVICE.
  int Send(const std::string& serverAddress, const std::uint8_t* packet, int length);
  // 1 while an accepted datagram waits to be taken.
  int IsReady() const { return m_nReady; }
  // Takes the waiting datagram: at most *length bytes are copied to dest and
  // *length becomes the count copied. Always returns 0.
  int Receive(std::uint8_t* dest, int* length);

  void SetOwner(HWND owner) { m_hOwner = owner; }
  HWND GetOwner() const { return m_hOwner; }
  UINT GetServerPort() const { return m_nServerPort; }
  const std::string& GetServerAddress() const { return m_strServerAddress; }

  void OnReceive(int nErrorCode) override;
  void OnSend(int nErrorCode) override;
  void OnConnect(int nErrorCode) override;
  void OnClose(int nErrorCode) override;

 private:
  void NotifyOwnerOfFailure();

  HWND m_hOwner = 0;
  UINT m_nServerPort = 0;
  std::string m_strServerAddress;
  int m_nReady = 0;
  int m_nReceivedLength = 0;
  std::uint8_t m_receiveBuffer[TFTP_MAX_DATAGRAM] = {};
};
