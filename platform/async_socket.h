// Non-blocking TCP and UDP sockets whose notifications (data ready, send
// possible, connect completed, closed) arrive on the loop's thread through
// the message queue, each with an error code (0 = none).
//
// Semantics the protocol code relies on:
//  - OnConnect comes once per Connect, with 0 or the failure's code; after a
//    successful connect OnSend follows once.
//  - OnReceive comes when data is waiting; it comes again after each
//    Receive/ReceiveFrom while data remains, never twice without a read.
//  - OnClose comes once: 0 when the peer closed in order (after all its data
//    was read), WSAECONNRESET when the connection was reset.
//  - OnSend comes again after a send that would have blocked, once sending is
//    possible. A UDP socket gets one OnSend after Create.
//  - Addresses are dotted-decimal IPv4 text; names are never looked up (it
//    would block the thread): anything else fails with WSAEADDRNOTAVAIL.
//  - Nothing is notified after Close.
#pragma once

#include <string>

#include "platform/win_types.h"

constexpr int SOCK_STREAM_KIND = 1;
constexpr int SOCK_DGRAM_KIND = 2;

class CAsyncSocket {
 public:
  CAsyncSocket();
  virtual ~CAsyncSocket();
  CAsyncSocket(const CAsyncSocket&) = delete;
  CAsyncSocket& operator=(const CAsyncSocket&) = delete;

  // Creates and binds the socket (port 0 and an empty or null address: any
  // port, any address). kind: SOCK_STREAM_KIND or SOCK_DGRAM_KIND.
  BOOL Create(UINT port = 0, int kind = SOCK_STREAM_KIND, long eventMask = FD_ALL_EVENTS,
              const char* address = nullptr);
  // Starts a connection. Returns FALSE with WSAEWOULDBLOCK when it goes on in
  // the background (the normal case); any other failure code means it never
  // started.
  BOOL Connect(const char* address, UINT port);
  int Send(const void* buf, int len, int flags = 0);
  int Receive(void* buf, int len, int flags = 0);
  int SendTo(const void* buf, int len, UINT port, const char* address, int flags = 0);
  // Reads one datagram; the sender's address as dotted-decimal text and port.
  int ReceiveFrom(void* buf, int len, std::string& senderAddress, UINT& senderPort, int flags = 0);
  BOOL GetSockName(std::string& address, UINT& port);
  void Close();
  bool IsOpen() const { return m_fd >= 0; }
  int GetDescriptor() const { return m_fd; }

  // The code of the last failed call on this thread.
  static int GetLastError();
  static void SetLastError(int code);

  // Called by the loop when a notification is dispatched.
  void DispatchNotification(long event, int error);

  virtual void OnReceive(int nErrorCode);
  virtual void OnSend(int nErrorCode);
  virtual void OnOutOfBandData(int nErrorCode);
  virtual void OnAccept(int nErrorCode);
  virtual void OnConnect(int nErrorCode);
  virtual void OnClose(int nErrorCode);

 private:
  int m_fd = -1;
  int m_loopId = 0;
  bool m_stream = true;
};

// Starts the socket layer (nothing to start here; kept for the shape of the
// program start). Returns TRUE.
BOOL AfxSocketInit();

// Maps an errno value to the socket error codes above.
int SocketErrorFromErrno(int err);
