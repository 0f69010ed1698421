/*
 * Gives POSIX IPv4 sockets the calls and error codes of Winsock. Create opens a non-blocking
 * descriptor and registers it with the current thread's MessageLoop; the id it gets back is what
 * later calls use to tell the loop what to watch for. The loop reports events through
 * DispatchNotification, which picks the virtual handler to run. A failing call stores its
 * translated code per thread and returns SOCKET_ERROR or FALSE, so the caller reads GetLastError
 * next. Close ends the registration before the descriptor, and the destructor calls it too.
 */
#include "platform/async_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/message_loop.h"

using platform::MessageLoop;

namespace {

// Successful calls leave this alone, so it means something only right after a call that failed.
thread_local int t_lastError = 0;

// Parses strict dotted-decimal IPv4 text. Names are never looked up.
bool ParseAddress(const char* text, in_addr* out) {
  if (text == nullptr || *text == '\0') return false;
  return inet_pton(AF_INET, text, out) == 1;
}

// Dotted-decimal text of an IPv4 address, without stdio: every datagram
// received is labelled with its sender's address, and inet_ntop formats
// through sprintf.
void FormatAddress(const in_addr& address, char (&text)[INET_ADDRSTRLEN]) {
  // s_addr is in network byte order, so its bytes in memory already stand in the order they are
  // written, whatever the machine's own byte order.
  const auto* octet = reinterpret_cast<const unsigned char*>(&address.s_addr);
  char* p = text;
  for (int i = 0; i < 4; ++i) {
    unsigned v = octet[i];
    // Leading zeros are dropped but inner ones kept: 105 passes both tests and gives 1, 0, 5,
    // while 7 passes neither and gives one digit.
    if (v >= 100) *p++ = static_cast<char>('0' + v / 100);
    if (v >= 10) *p++ = static_cast<char>('0' + v / 10 % 10);
    *p++ = static_cast<char>('0' + v % 10);
    *p++ = i < 3 ? '.' : '\0';
  }
}

int Fail(int code) {
  t_lastError = code;
  return SOCKET_ERROR;
}

}  // namespace

int SocketErrorFromErrno(int err) {
  switch (err) {
    case 0: return 0;
    case EAGAIN: return WSAEWOULDBLOCK;
    // A connect under way counts as would-block, the code Connect reports for a normal start.
    case EINPROGRESS: return WSAEWOULDBLOCK;
    case EALREADY: return WSAEALREADY;
    case EINTR: return WSAEINTR;
    case EACCES: case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: case ENFILE: return WSAEMFILE;
    case ENOTSOCK: case EBADF: return WSAENOTSOCK;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: case EPIPE: return WSAECONNRESET;
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSAEOTHER;
  }
}

BOOL AfxSocketInit() {
  // A send on a connection the peer has reset must report an error, not end
  // the program.
  signal(SIGPIPE, SIG_IGN);
  return TRUE;
}

CAsyncSocket::CAsyncSocket() = default;

CAsyncSocket::~CAsyncSocket() { Close(); }

int CAsyncSocket::GetLastError() { return t_lastError; }
void CAsyncSocket::SetLastError(int code) { t_lastError = code; }

BOOL CAsyncSocket::Create(UINT port, int kind, long eventMask, const char* address) {
  if (m_fd >= 0) return Fail(WSAEINVAL), FALSE;
  m_stream = kind != SOCK_DGRAM_KIND;
  int fd = ::socket(AF_INET, (m_stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(SocketErrorFromErrno(errno)), FALSE;

  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<uint16_t>(port));
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (address != nullptr && *address != '\0' && !ParseAddress(address, &local.sin_addr)) {
    ::close(fd);
    return Fail(WSAEADDRNOTAVAIL), FALSE;
  }
  // A TCP socket with neither port nor address stays unbound and gets its local end at connect; a
  // UDP socket is bound at once, so it can receive before it has sent anything.
  bool wantBind = !m_stream || port != 0 || (address != nullptr && *address != '\0');
  if (wantBind && ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    // Saved first, since close may overwrite errno.
    int err = errno;
    ::close(fd);
    return Fail(SocketErrorFromErrno(err)), FALSE;
  }
  m_fd = fd;
  m_loopId = MessageLoop::Current().RegisterSocket(this, fd, m_stream, eventMask);
  // A new UDP socket can send right away, so its first OnSend is posted here instead of waiting
  // for a send to block.
  if (!m_stream) MessageLoop::Current().PostSocketEvent(m_loopId, FD_WRITE, 0);
  return TRUE;
}

BOOL CAsyncSocket::Connect(const char* address, UINT port) {
  if (m_fd < 0) return Fail(WSAENOTSOCK), FALSE;
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<uint16_t>(port));
  if (!ParseAddress(address, &peer.sin_addr) || peer.sin_addr.s_addr == htonl(INADDR_ANY) || port == 0 ||
      port > 0xFFFF) {
    return Fail(WSAEADDRNOTAVAIL), FALSE;
  }
  int rc = ::connect(m_fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
  if (rc != 0 && errno != EINPROGRESS) return Fail(SocketErrorFromErrno(errno)), FALSE;
  // Completion, at once or later, is reported through OnConnect.
  MessageLoop::Current().SetConnecting(m_loopId);
  if (rc == 0) return TRUE;
  // FALSE here still means started; the caller tells the cases apart by the code.
  return Fail(WSAEWOULDBLOCK), FALSE;
}

int CAsyncSocket::Send(const void* buf, int len, int flags) {
  if (m_fd < 0) return Fail(WSAENOTSOCK);
  if (len < 0) return Fail(WSAEINVAL);
  ssize_t n = ::send(m_fd, buf, static_cast<size_t>(len), flags | MSG_NOSIGNAL);
  if (n < 0) {
    int code = SocketErrorFromErrno(errno);
    // A short count arms nothing: the caller has to send the rest itself, and OnSend is asked for
    // only once a send would block.
    if (code == WSAEWOULDBLOCK) MessageLoop::Current().WantWrite(m_loopId);
    return Fail(code);
  }
  return static_cast<int>(n);
}

int CAsyncSocket::Receive(void* buf, int len, int flags) {
  if (m_fd < 0) return Fail(WSAENOTSOCK);
  if (len < 0) return Fail(WSAEINVAL);
  // Comes before the read, so notifications are enabled again even when recv fails, for example
  // with would-block.
  MessageLoop::Current().ReEnableRead(m_loopId);
  ssize_t n = ::recv(m_fd, buf, static_cast<size_t>(len), flags);
  if (n < 0) return Fail(SocketErrorFromErrno(errno));
  return static_cast<int>(n);
}

int CAsyncSocket::SendTo(const void* buf, int len, UINT port, const char* address, int flags) {
  if (m_fd < 0) return Fail(WSAENOTSOCK);
  if (len < 0) return Fail(WSAEINVAL);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<uint16_t>(port));
  if (!ParseAddress(address, &peer.sin_addr) || peer.sin_addr.s_addr == htonl(INADDR_ANY) || port == 0 ||
      port > 0xFFFF) {
    return Fail(WSAEADDRNOTAVAIL);
  }
  ssize_t n = ::sendto(m_fd, buf, static_cast<size_t>(len), flags | MSG_NOSIGNAL,
                       reinterpret_cast<sockaddr*>(&peer), sizeof peer);
  if (n < 0) {
    int code = SocketErrorFromErrno(errno);
    if (code == WSAEWOULDBLOCK) MessageLoop::Current().WantWrite(m_loopId);
    return Fail(code);
  }
  return static_cast<int>(n);
}

int CAsyncSocket::ReceiveFrom(void* buf, int len, std::string& senderAddress, UINT& senderPort, int flags) {
  if (m_fd < 0) return Fail(WSAENOTSOCK);
  if (len < 0) return Fail(WSAEINVAL);
  MessageLoop::Current().ReEnableRead(m_loopId);
  sockaddr_in from{};
  socklen_t fromLen = sizeof from;
  // One call takes one datagram; whatever exceeds len is dropped by the system and no error is
  // reported.
  ssize_t n = ::recvfrom(m_fd, buf, static_cast<size_t>(len), flags, reinterpret_cast<sockaddr*>(&from), &fromLen);
  if (n < 0) return Fail(SocketErrorFromErrno(errno));
  char text[INET_ADDRSTRLEN];
  FormatAddress(from.sin_addr, text);
  senderAddress = text;
  senderPort = ntohs(from.sin_port);
  return static_cast<int>(n);
}

BOOL CAsyncSocket::GetSockName(std::string& address, UINT& port) {
  if (m_fd < 0) return Fail(WSAENOTSOCK), FALSE;
  sockaddr_in local{};
  socklen_t len = sizeof local;
  if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &len) != 0)
    return Fail(SocketErrorFromErrno(errno)), FALSE;
  char text[INET_ADDRSTRLEN];
  FormatAddress(local.sin_addr, text);
  address = text;
  port = ntohs(local.sin_port);
  return TRUE;
}

void CAsyncSocket::Close() {
  if (m_fd < 0) return;
  // The loop must forget the descriptor before it is closed, as the system may give the same
  // number to the next socket opened. A socket that outlives its loop skips this.
  if (MessageLoop::HasCurrent()) MessageLoop::Current().UnregisterSocket(m_loopId);
  ::close(m_fd);
  m_fd = -1;
  m_loopId = 0;
}

void CAsyncSocket::DispatchNotification(long event, int error) {
  switch (event) {
    case FD_READ: OnReceive(error); break;
    case FD_WRITE: OnSend(error); break;
    case FD_OOB: OnOutOfBandData(error); break;
    case FD_ACCEPT: OnAccept(error); break;
    case FD_CONNECT: OnConnect(error); break;
    case FD_CLOSE: OnClose(error); break;
    default: break;
  }
}

void CAsyncSocket::OnReceive(int) {}
void CAsyncSocket::OnSend(int) {}
void CAsyncSocket::OnOutOfBandData(int) {}
void CAsyncSocket::OnAccept(int) {}
void CAsyncSocket::OnConnect(int) {}
void CAsyncSocket::OnClose(int) {}
