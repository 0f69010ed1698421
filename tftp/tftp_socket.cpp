/*
 * Exchanges datagrams with one server and holds the newest accepted one until it is taken.
 * OnReceive filters by sender, fills m_receiveBuffer and sets m_nReady; Receive copies the bytes
 * out and clears the flag. Open comes first because it sets the port and address the filter
 * compares.
 */
#include "tftp/tftp_socket.h"

#include <algorithm>
#include <cstring>

#include "platform/message_loop.h"
#include "tftp/tftp_errors.h"

CTftpSocket::~CTftpSocket() { Close(); }

int CTftpSocket::Open(UINT serverPort, const std::string& serverAddress) {
  if (!Create(0, SOCK_DGRAM_KIND, FD_ALL_EVENTS, "")) return ERR_TFTP_OPEN;
  m_nServerPort = serverPort;
  m_strServerAddress = serverAddress;
  // Drops a datagram left from an earlier transfer, which could otherwise pass for an answer.
  m_nReady = 0;
  return 0;
}

int CTftpSocket::Send(const std::string& serverAddress, const std::uint8_t* packet, int length) {
  if (SendTo(packet, length, m_nServerPort, serverAddress.c_str(), 0) == SOCKET_ERROR) {
    return GetLastError() == WSAEADDRNOTAVAIL ? ERR_BAD_ADDRESS : ERR_TFTP_DEVICE;
  }
  return 0;
}

int CTftpSocket::Receive(std::uint8_t* dest, int* length) {
  // m_nReceivedLength survives the call, so call this only while IsReady returns 1, or the
  // previous datagram is copied again.
  int n = std::min(*length, m_nReceivedLength);
  if (n < 0) n = 0;
  if (n > 0) std::memcpy(dest, m_receiveBuffer, static_cast<std::size_t>(n));
  *length = n;
  m_nReady = 0;
  return 0;
}

void CTftpSocket::NotifyOwnerOfFailure() {
  // SendMessage returns only after the owner has handled the message. Without an owner the failure
  // goes unreported.
  if (m_hOwner != 0) ::SendMessage(m_hOwner, WM_TFTP_SOCKET_EVENT, TFTP_SOCKET_EVENT_ERROR, ERR_TFTP_DEVICE);
}

void CTftpSocket::OnReceive(int nErrorCode) {
  CAsyncSocket::OnReceive(nErrorCode);
  if (nErrorCode != 0) {
    NotifyOwnerOfFailure();
    return;
  }
  // Read into a scratch buffer first: a datagram that is not accepted must
  // leave a pending one untouched.
  std::uint8_t datagram[TFTP_MAX_DATAGRAM];
  std::string senderAddress;
  UINT senderPort = 0;
  int n = ReceiveFrom(datagram, sizeof datagram, senderAddress, senderPort, 0);
  if (n == SOCKET_ERROR) {
    NotifyOwnerOfFailure();
    return;
  }
  // Addresses are compared as text, so the same address written with leading zeros would not
  // match.
  if (senderPort != m_nServerPort || senderAddress != m_strServerAddress || n < 1) return;
  std::memcpy(m_receiveBuffer, datagram, static_cast<std::size_t>(n));
  m_nReceivedLength = n;
  m_nReady = 1;
}

void CTftpSocket::OnSend(int nErrorCode) {
  CAsyncSocket::OnSend(nErrorCode);
  if (nErrorCode != 0) NotifyOwnerOfFailure();
}

void CTftpSocket::OnConnect(int nErrorCode) {
  CAsyncSocket::OnConnect(nErrorCode);
  if (nErrorCode != 0) NotifyOwnerOfFailure();
}

void CTftpSocket::OnClose(int nErrorCode) {
  CAsyncSocket::OnClose(nErrorCode);
  if (nErrorCode != 0) NotifyOwnerOfFailure();
}
