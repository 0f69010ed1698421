/*
 * Runs the simulated console on TCP for one client at a time. Bytes from the client pass through
 * OnClientEvent and OnClientData to the codec and the interpreter, and the answers wait in
 * m_segments until Flush sends them. m_nFd is -1 between sessions; a send can end the session, so
 * code after Flush must look at it again. Sessions end in EndSession, and LingerClose keeps a
 * gracefully closed socket for a while beside a new session.
 */
#include "tools/router-sim/telnet_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace routersim {

CTelnetServer::CTelnetServer(CSimEventLoop& loop, const SimOptions& options, CSimLog& log, RouterState& state)
    : m_loop(loop), m_options(options), m_log(log), m_router(state), m_nOfflineLeft(options.nOfflineConnects) {}

CTelnetServer::~CTelnetServer() {
  if (m_nFd >= 0) EndSession(CloseKind::RESET, "server stopping");
  while (!m_mapLingering.empty()) CloseLingering(m_mapLingering.begin()->first);
  if (m_nListenFd >= 0) {
    m_loop.Unwatch(m_nListenFd);
    close(m_nListenFd);
  }
  if (m_pTranscript) fclose(m_pTranscript);
}

bool CTelnetServer::Start(std::string& strError) {
  if (!m_options.strTranscript.empty()) {
    m_pTranscript = fopen(m_options.strTranscript.c_str(), "abe");
    if (!m_pTranscript) {
      strError = "cannot open transcript " + m_options.strTranscript + ": " + strerror(errno);
      return false;
    }
  }
  if (!Listen(strError)) return false;
  m_log.Line("console listening on " + m_options.strBind + ":" + std::to_string(m_nPort));
  return true;
}

bool CTelnetServer::Listen(std::string& strError) {
  m_nListenFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (m_nListenFd < 0) {
    strError = std::string("tcp socket: ") + strerror(errno);
    return false;
  }
  int nOne = 1;
  // Lets Up bind the same port while connections of earlier sessions are still in TIME_WAIT.
  setsockopt(m_nListenFd, SOL_SOCKET, SO_REUSEADDR, &nOne, sizeof nOne);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Once a port was picked, listening again takes the same one.
  addr.sin_port = htons(static_cast<uint16_t>(m_nPort != 0 ? m_nPort : m_options.nTelnetPort));
  inet_pton(AF_INET, m_options.strBind.c_str(), &addr.sin_addr);
  if (bind(m_nListenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(m_nListenFd, 8) != 0) {
    strError = "bind tcp " + m_options.strBind + ":" + std::to_string(ntohs(addr.sin_port)) + ": " + strerror(errno);
    close(m_nListenFd);
    m_nListenFd = -1;
    return false;
  }
  socklen_t nLen = sizeof addr;
  // With port 0 the system picks one; the real number is read back for the log and for later
  // calls.
  getsockname(m_nListenFd, reinterpret_cast<sockaddr*>(&addr), &nLen);
  m_nPort = ntohs(addr.sin_port);
  m_loop.Watch(m_nListenFd, POLLIN, [this](short) { OnAccept(); });
  return true;
}

void CTelnetServer::WatchListener() {
  // No events while down or in a session, so that a waiting connection does not keep raising an
  // event OnAccept would ignore.
  if (m_nListenFd >= 0) m_loop.SetEvents(m_nListenFd, m_bDown || m_nFd >= 0 ? 0 : POLLIN);
}

void CTelnetServer::Down() {
  if (m_bDown) return;
  // Set first, because EndSession calls WatchListener, which would otherwise turn accepting on
  // again.
  m_bDown = true;
  if (m_nFd >= 0) EndSession(CloseKind::RESET, "the router went down");
  while (!m_mapLingering.empty()) CloseLingering(m_mapLingering.begin()->first);
  // A closed listener makes the system refuse connections. An open but unwatched one lets the
  // system complete them, and the client then hears nothing.
  if (m_options.bDownRefuses && m_nListenFd >= 0) {
    m_loop.Unwatch(m_nListenFd);
    close(m_nListenFd);
    m_nListenFd = -1;
    m_log.Line("console down: connections refused");
  } else {
    WatchListener();
    m_log.Line("console down: connections left unanswered");
  }
}

bool CTelnetServer::Up(std::string& strError) {
  if (!m_bDown) return true;
  m_bDown = false;
  if (m_nListenFd < 0 && !Listen(strError)) return false;
  WatchListener();
  m_log.Line("console up on " + m_options.strBind + ":" + std::to_string(m_nPort));
  return true;
}

void CTelnetServer::OnAccept() {
  if (m_nFd >= 0 || m_bDown) return;  // one client at a time; others wait in the backlog
  sockaddr_in peer{};
  socklen_t nLen = sizeof peer;
  int fd = accept4(m_nListenFd, reinterpret_cast<sockaddr*>(&peer), &nLen, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  char szAddr[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &peer.sin_addr, szAddr, sizeof szAddr);
  if (m_nOfflineLeft > 0) {
    // Offline: the connection is reset before a byte is said.
    --m_nOfflineLeft;
    // Lingering for zero seconds makes close send RST instead of FIN. Such a connection starts no
    // session and does not count toward nMaxSessions.
    linger lg{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    close(fd);
    m_log.Line(std::string("console fault: offline, connection from ") + szAddr + ":" +
               std::to_string(ntohs(peer.sin_port)) + " reset (" + std::to_string(m_nOfflineLeft) + " more)");
    return;
  }
  m_log.Line(std::string("console accepted ") + szAddr + ":" + std::to_string(ntohs(peer.sin_port)));
  m_nFd = fd;
  WatchListener();
  BeginSession();
}

void CTelnetServer::BeginSession() {
  m_pCodec = std::make_unique<CTelnetCodec>();
  m_pInterpreter = std::make_unique<CConsoleInterpreter>(m_options, m_router);
  m_nReceived = 0;
  m_segments.clear();
  m_bCloseWhenFlushed = false;
  m_bInputEnded = false;
  m_bSegmented = m_options.bSplitTelnet || m_options.bTrickle;
  if (m_bSegmented) {
    int nOne = 1;
    // Otherwise TCP could merge the small segments that the split modes send apart.
    setsockopt(m_nFd, IPPROTO_TCP, TCP_NODELAY, &nOne, sizeof nOne);
  }
  m_loop.Watch(m_nFd, POLLIN, [this](short n) { OnClientEvent(n); });

  // Limits of 0 are handled here because OnClientData looks only at limits above 0. They come
  // after Watch, since EndSession unwatches the socket.
  if (m_options.nResetAfter == 0) {
    EndSession(CloseKind::RESET, "fault: reset at once");
    return;
  }
  if (m_options.nCloseAfter == 0) {
    EndSession(CloseKind::GRACEFUL, "fault: closed at once");
    return;
  }
  if (m_options.bConsoleSilent) {
    m_log.Line("console fault: silent");
    return;
  }
  SendGarbagePrelude();
  for (const std::string& strSeq : m_pCodec->OpeningRequests(m_options.bNaws)) QueueSequence(strSeq);
  QueueText(m_pInterpreter->Greeting());
  Flush();
}

void CTelnetServer::SendGarbagePrelude() {
  // 2000 NOPs of 2 bytes and 1024 option commands of 3 bytes make 7072 bytes. They are queued
  // without touching the codec's option tables.
  if (m_options.setGarbage.count("iac-flood")) {
    for (int i = 0; i < 2000; ++i) QueueSequence(std::string{static_cast<char>(TEL_IAC), static_cast<char>(TEL_NOP)});
    for (int nOption = 0; nOption < 256; ++nOption) {
      for (uint8_t nCommand : {TEL_DO, TEL_WILL, TEL_DONT, TEL_WONT})
        QueueSequence(CTelnetCodec::Sequence(nCommand, static_cast<uint8_t>(nOption)));
    }
  }
  if (m_options.setGarbage.count("endless-sb")) {
    QueueSequence(std::string{static_cast<char>(TEL_IAC), static_cast<char>(TEL_SB), static_cast<char>(TELOPT_TTYPE)});
    QueueText(std::string(65536, 'x'));
  }
}

// Text is escaped before it is cut up, so even a doubled IAC can be split. For the text ok,
// trickle queues two one-byte segments, split mode one segment of its own, and plain mode appends
// to the last segment.
void CTelnetServer::QueueText(std::string_view strText) {
  if (strText.empty()) return;
  std::string strWire = CTelnetCodec::EscapeData(strText);
  if (m_options.bTrickle) {
    for (char c : strWire) m_segments.emplace_back(1, c);
  } else if (m_bSegmented || m_segments.empty()) {
    m_segments.push_back(std::move(strWire));
  } else {
    m_segments.back() += strWire;
  }
}

// Commands skip EscapeData, which would double their IAC and turn them into data.
void CTelnetServer::QueueSequence(const std::string& strSequence) {
  if (m_bSegmented) {
    // Every byte of a command in a TCP segment of its own.
    for (char c : strSequence) m_segments.emplace_back(1, c);
  } else if (m_segments.empty()) {
    m_segments.push_back(strSequence);
  } else {
    m_segments.back() += strSequence;
  }
}

void CTelnetServer::Flush() {
  if (m_nFd < 0) return;
  // A running gap timer holds back the whole queue, including text added meanwhile, so that
  // another call to Flush cannot cut the gap short.
  while (!m_segments.empty() && m_nGapTimer == 0) {
    std::string& strFront = m_segments.front();
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the process.
    ssize_t n = send(m_nFd, strFront.data(), strFront.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      EndSession(CloseKind::RESET, std::string("send failed: ") + strerror(errno));
      return;
    }
    strFront.erase(0, static_cast<size_t>(n));
    if (!strFront.empty()) break;
    m_segments.pop_front();
    // With a gap of 2 ms, a three-byte command in split mode goes out in three sends, about 2 ms
    // apart.
    if (m_bSegmented && !m_segments.empty() && m_options.nWriteGapMs > 0) {
      ScheduleFlush();
      break;
    }
  }
  if (m_segments.empty() && m_bCloseWhenFlushed) {
    EndSession(CloseKind::GRACEFUL, "closed by the console");
    return;
  }
  UpdatePollEvents();
}

void CTelnetServer::ScheduleFlush() {
  m_nGapTimer = m_loop.AddTimer(m_options.nWriteGapMs, [this] {
    m_nGapTimer = 0;
    Flush();
  });
}

void CTelnetServer::UpdatePollEvents() {
  if (m_nFd < 0) return;
  short nEvents = POLLIN;
  // An idle socket is usually writable, so POLLOUT is asked for only with data ready to go;
  // otherwise the loop would keep waking for nothing.
  if (!m_segments.empty() && m_nGapTimer == 0) nEvents |= POLLOUT;
  m_loop.SetEvents(m_nFd, nEvents);
}

void CTelnetServer::OnClientEvent(short nRevents) {
  if (m_nFd < 0) return;
  if (nRevents & POLLOUT) {
    Flush();
    if (m_nFd < 0) return;
  }
  if (nRevents & (POLLIN | POLLHUP | POLLERR)) {
    char buf[4096];
    ssize_t n = recv(m_nFd, buf, sizeof buf, 0);
    if (n > 0) {
      // After the input has ended, bytes are still read but dropped, so that the client's own
      // close is noticed while output drains.
      if (!m_bInputEnded) OnClientData(std::string_view(buf, static_cast<size_t>(n)));
    } else if (n == 0) {
      EndSession(CloseKind::PEER_CLOSED, "client closed the connection");
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      EndSession(CloseKind::PEER_CLOSED, std::string("receive failed: ") + strerror(errno));
    }
  }
}

void CTelnetServer::OnClientData(std::string_view strBytes) {
  std::string strData;
  std::vector<std::string> vecReplies;
  std::vector<std::string> vecEvents;
  m_pCodec->Decode(strBytes, strData, vecReplies, m_log.IsOpen() ? &vecEvents : nullptr);
  for (const std::string& strEvent : vecEvents) m_log.Line("console recv " + strEvent);

  // The connection faults count console bytes, after TELNET commands are removed.
  int64_t nLimit = -1;
  bool bReset = false;
  if (m_options.nResetAfter > 0) {
    nLimit = m_options.nResetAfter;
    bReset = true;
  }
  // The lower limit wins and a tie goes to the reset: reset 100 with close 40 closes at 40, with
  // close 100 it resets.
  if (m_options.nCloseAfter > 0 && (nLimit < 0 || m_options.nCloseAfter < nLimit)) {
    nLimit = m_options.nCloseAfter;
    bReset = false;
  }
  bool bLimitReached = false;
  if (nLimit >= 0 && m_nReceived + static_cast<int64_t>(strData.size()) >= nLimit) {
    // Only the bytes up to the limit count: with limit 10, 7 received and 5 new, 3 are kept. The
    // difference stays positive because reaching the limit stops further input.
    strData.resize(static_cast<size_t>(nLimit - m_nReceived));
    bLimitReached = true;
  }
  m_nReceived += static_cast<int64_t>(strData.size());
  AppendTranscript(strData);

  if (!m_options.bConsoleSilent) {
    // Replies are queued ahead of the console text. Each is three bytes from Sequence, so bytes 1
    // and 2 are command and option.
    for (const std::string& strReply : vecReplies) {
      m_log.Line("console send " + CTelnetCodec::Describe(static_cast<uint8_t>(strReply[1]),
                                                          static_cast<uint8_t>(strReply[2])));
      QueueSequence(strReply);
    }
    QueueText(m_pInterpreter->Feed(strData));
  }
  if (bLimitReached) {
    if (bReset) {
      // Sends what the socket takes now; EndSession discards the rest. If this Flush already ended
      // the session, EndSession returns at once.
      Flush();
      EndSession(CloseKind::RESET, "fault: reset after " + std::to_string(nLimit) + " bytes");
      return;
    }
    m_log.Line("console fault: closing after " + std::to_string(nLimit) + " bytes");
    m_bInputEnded = true;
    m_bCloseWhenFlushed = true;
  } else if (m_pInterpreter->WantsClose()) {
    m_bInputEnded = true;
    m_bCloseWhenFlushed = true;
  }
  Flush();
}

void CTelnetServer::AppendTranscript(std::string_view strBytes) {
  if (!m_pTranscript || strBytes.empty()) return;
  fwrite(strBytes.data(), 1, strBytes.size(), m_pTranscript);
  fflush(m_pTranscript);
}

void CTelnetServer::EndSession(CloseKind kind, const std::string& strWhy) {
  if (m_nFd < 0) return;
  if (m_nGapTimer) m_loop.CancelTimer(m_nGapTimer);
  m_nGapTimer = 0;
  // Must come before the socket is closed or handed on: its number can be reused by the next
  // accept, and LingerClose sets its own watch on it.
  m_loop.Unwatch(m_nFd);
  if (kind == CloseKind::RESET) {
    linger lg{1, 0};
    setsockopt(m_nFd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    close(m_nFd);
  } else if (kind == CloseKind::PEER_CLOSED) {
    close(m_nFd);
  } else {
    LingerClose(m_nFd);
  }
  m_nFd = -1;
  m_segments.clear();
  // Callers must not touch the interpreter or the codec once EndSession has run.
  m_pInterpreter.reset();
  m_pCodec.reset();
  m_log.Line(std::string(kind == CloseKind::RESET ? "console reset: " : "console closed: ") + strWhy);
  ++m_nSessionsEnded;
  // With nMaxSessions 2, the second end reports completion and leaves the listener unwatched; 0
  // sets no limit.
  if (m_options.nMaxSessions > 0 && m_nSessionsEnded >= m_options.nMaxSessions) {
    if (m_onAllDone) m_onAllDone();
    return;
  }
  WatchListener();
}

void CTelnetServer::LingerClose(int fd) {
  // Closing with unread input would send RST; a clean close sends FIN and
  // drops what the client still sends until it closes too (or 2 s pass).
  shutdown(fd, SHUT_WR);
  uint64_t nTimer = m_loop.AddTimer(2000, [this, fd] {
    // The timer has fired, so 0 tells CloseLingering there is none to cancel.
    m_mapLingering[fd] = 0;
    CloseLingering(fd);
  });
  m_mapLingering[fd] = nTimer;
  m_loop.Watch(fd, POLLIN, [this, fd](short) {
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) CloseLingering(fd);
  });
}

void CTelnetServer::CloseLingering(int fd) {
  auto it = m_mapLingering.find(fd);
  if (it == m_mapLingering.end()) return;
  if (it->second) m_loop.CancelTimer(it->second);
  m_mapLingering.erase(it);
  m_loop.Unwatch(fd);
  close(fd);
}

}  // namespace routersim
