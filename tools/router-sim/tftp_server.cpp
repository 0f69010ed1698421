/*
 * Serves TFTP reads and writes as a state machine driven by an event loop. Datagrams come in
 * through OnReadable, are sorted by HandleDatagram, and either start a transfer in HandleRequest
 * or move the current one on through HandleData or HandleAck. A write is lock-step: a block is
 * stored first and answered afterwards. A read sends one packet and repeats it on a timer until
 * the matching ACK comes. Both directions share m_phase and m_peer, and Abandon is the one way
 * back to IDLE, after success as well as failure. Configured faults (dropped, doubled, delayed or
 * raw answers, errors at a block) are woven into the answering steps.
 */
#include "tools/router-sim/tftp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace routersim {

namespace {

std::string Endpoint(const sockaddr_in& a) {
  char sz[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a.sin_addr, sz, sizeof sz);
  return std::string(sz) + ":" + std::to_string(ntohs(a.sin_port));
}

// Address and port must both match: in TFTP the port is the transfer ID, so a second client on the
// same host counts as a stranger.
bool SamePeer(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// Returns a descriptor the caller must close, or -1 with strError set. The socket has to be
// non-blocking, because OnReadable reads until recvfrom fails.
int BindUdp(const std::string& strAddress, int nPort, std::string& strError) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    strError = std::string("udp socket: ") + strerror(errno);
    return -1;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(nPort));
  inet_pton(AF_INET, strAddress.c_str(), &addr.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    strError = "bind udp " + strAddress + ":" + std::to_string(nPort) + ": " + strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char above 0x7F may have.
std::string LowerCase(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(tolower(c)); });
  return s;
}

}  // namespace

// The drop counts are copied since they are counted down while the options stay const. The loop,
// options and log are held by reference and must outlive the server.
CTftpServer::CTftpServer(CSimEventLoop& loop, const SimOptions& options, CSimLog& log)
    : m_loop(loop), m_options(options), m_log(log), m_mapDropLeft(options.mapDropAck) {}

CTftpServer::~CTftpServer() {
  // Comes first, so that the timers whose callbacks hold this are cancelled and a half-written
  // temporary file is removed.
  Abandon("server stopping");
  if (m_nFd >= 0) {
    m_loop.Unwatch(m_nFd);
    close(m_nFd);
  }
  if (m_nReplyFd >= 0) {
    m_loop.Unwatch(m_nReplyFd);
    close(m_nReplyFd);
  }
}

bool CTftpServer::Start(std::string& strError) {
  m_nFd = BindUdp(m_options.strBind, m_options.nTftpPort, strError);
  if (m_nFd < 0) return false;
  sockaddr_in addr{};
  socklen_t nLen = sizeof addr;
  // Asks the socket for its port instead of trusting the option: with port 0 the system picks one,
  // and Port() must report the real number.
  getsockname(m_nFd, reinterpret_cast<sockaddr*>(&addr), &nLen);
  m_nPort = ntohs(addr.sin_port);
  m_loop.Watch(m_nFd, POLLIN, [this](short) { OnReadable(m_nFd); });

  if (m_options.nReplyFromPort >= 0 || !m_options.strReplyFromAddr.empty()) {
    std::string strAddr = m_options.strReplyFromAddr.empty() ? m_options.strBind : m_options.strReplyFromAddr;
    // Either setting may be given alone; the missing half is taken from the listening socket. A
    // reply address without a port therefore answers from the same port number on another address.
    int nPort = m_options.nReplyFromPort >= 0 ? m_options.nReplyFromPort : m_nPort;
    m_nReplyFd = BindUdp(strAddr, nPort, strError);
    if (m_nReplyFd < 0) return false;
    // A client that takes the answering port as the server's may send there.
    m_loop.Watch(m_nReplyFd, POLLIN, [this](short) { OnReadable(m_nReplyFd); });
    m_log.Line("tftp answers leave from " + strAddr + ":" + std::to_string(nPort));
  }
  m_log.Line("tftp listening on " + m_options.strBind + ":" + std::to_string(m_nPort));
  return true;
}

void CTftpServer::OnReadable(int fd) {
  // Drain what is there; each datagram is handled on its own.
  for (int i = 0; i < 64; ++i) {
    char buf[65536];
    sockaddr_in from{};
    socklen_t nLen = sizeof from;
    ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &nLen);
    // Ends the drain, normally because the socket is empty. An empty datagram gives n == 0, which
    // is not an error, and goes on to be logged as garbage. The bound of 64 rounds gives the
    // loop's timers and other sockets a turn even under steady traffic.
    if (n < 0) return;
    HandleDatagram(std::string_view(buf, static_cast<size_t>(n)), from);
  }
}

void CTftpServer::Send(const std::string& strPacket, const sockaddr_in& to) {
  int fd = m_nReplyFd >= 0 ? m_nReplyFd : m_nFd;
  // A failed send is only logged and no state changes. In a read the retransmit timer sends the
  // packet again; in a write the client has to repeat its block.
  ssize_t n = sendto(fd, strPacket.data(), strPacket.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  // Every packet passes here: build its log line only when there is a log.
  if (m_log.IsOpen())
    m_log.Line("tftp send " + Endpoint(to) + " " + DescribeTftpPacket(strPacket) +
               (n < 0 ? std::string(" failed: ") + strerror(errno) : std::string()));
}

void CTftpServer::SendError(uint16_t nCode, std::string_view strText, const sockaddr_in& to) {
  Send(BuildTftpError(nCode, strText), to);
}

void CTftpServer::HandleDatagram(std::string_view strPacket, const sockaddr_in& from) {
  if (m_log.IsOpen()) m_log.Line("tftp recv " + Endpoint(from) + " " + DescribeTftpPacket(strPacket));
  if (m_options.bTftpSilent) return;
  if (m_bDown) {
    m_log.Line("tftp ignored: the router is down");
    return;
  }
  if (strPacket.size() < 2) {
    m_log.Line("tftp ignored: garbage");
    return;
  }
  uint16_t nOp = ReadU16(strPacket, 0);
  // Requests are handled before the phase and peer checks, since they may come from a new peer at
  // any moment.
  if (nOp == TFTP_OP_RRQ || nOp == TFTP_OP_WRQ) {
    HandleRequest(strPacket, from);
    return;
  }
  if (nOp != TFTP_OP_DATA && nOp != TFTP_OP_ACK && nOp != TFTP_OP_ERROR) {
    m_log.Line("tftp ignored: unknown opcode");
    return;
  }
  if (m_phase == Phase::IDLE) {
    m_log.Line("tftp ignored: no transfer in progress");
    return;
  }
  // A stranger gets an error but the running transfer is left alone. This check stands before the
  // ERROR case so that only the current peer can end the transfer with an ERROR packet.
  if (!SamePeer(from, m_peer)) {
    SendError(TFTP_ERR_UNKNOWN_TID, "Unknown transfer ID", from);
    return;
  }
  if (nOp == TFTP_OP_ERROR) {
    Abandon("the client sent ERROR");
    return;
  }
  if (nOp == TFTP_OP_DATA) {
    HandleData(strPacket);
  } else {
    HandleAck(strPacket);
  }
}

void CTftpServer::HandleRequest(std::string_view strPacket, const sockaddr_in& from) {
  uint16_t nOp = ReadU16(strPacket, 0);
  // Any request ends the running transfer, even one that then proves malformed. This also resets
  // m_nReadOffset, which BeginRead relies on being 0.
  if (m_phase != Phase::IDLE) Abandon("a new request arrived");
  m_peer = from;

  if (nOp == TFTP_OP_WRQ && !m_options.vecRawReplies.empty()) {
    // The raw replies go out before the request is parsed and stand in for the normal answer. That
    // is why the error replies below, and ACK 0 in BeginWrite, are held back for a write when raw
    // replies are configured.
    for (const std::string& strRaw : m_options.vecRawReplies) Send(strRaw, from);
  }

  TftpRequestPacket request;
  std::string strWhy;
  if (!ParseTftpRequest(strPacket, request, strWhy)) {
    if (m_options.vecRawReplies.empty() || nOp != TFTP_OP_WRQ)
      SendError(TFTP_ERR_ILLEGAL, "Malformed request: " + strWhy, from);
    return;
  }
  std::string strMode = LowerCase(request.strMode);
  bool bWrite = nOp == TFTP_OP_WRQ;
  std::string strPath;
  bool bNetascii = false;
  bool bKnown = false;
  if (request.strFile == "exec") {
    bKnown = strMode == "octet";
    strPath = m_options.strStoreDir + "/exec";
  } else if (request.strFile == "config" || request.strFile.rfind("config/", 0) == 0) {
    // The suffix selects nothing here; it only has to be a plain word.
    std::string strSuffix = request.strFile.size() > 6 ? request.strFile.substr(7) : std::string();
    // Plain "config" has 6 characters and passes. "config/" fails because its suffix is empty, and
    // "config/a/b" fails on the second slash. Every accepted suffix maps to the same stored file.
    bool bSuffixOk = request.strFile.size() == 6 ||
                     (!strSuffix.empty() && strSuffix.size() <= 64 &&
                      std::all_of(strSuffix.begin(), strSuffix.end(),
                                  [](unsigned char c) { return c > 0x20 && c < 0x7F && c != '/'; }));
    bKnown = strMode == "netascii" && bSuffixOk;
    bNetascii = true;
    strPath = m_options.strStoreDir + "/config";
  }
  if (!bKnown) {
    if (m_options.vecRawReplies.empty() || !bWrite)
      SendError(request.strFile == "exec" || request.strFile.rfind("config", 0) == 0 ? TFTP_ERR_ILLEGAL
                                                                                    : TFTP_ERR_NOT_FOUND,
                "Unknown file or mode: " + request.strFile + " " + request.strMode, from);
    return;
  }
  if (bWrite) {
    BeginWrite(request, strPath, bNetascii);
  } else {
    BeginRead(request, strPath, bNetascii);
  }
}

// Returns true when the answer to this block must be swallowed. With a count of 2 for block 3, the
// block is stored but not acknowledged, the client's first repeat is swallowed too, and the second
// repeat gets its ACK. A block without an entry, or with its count used up, is answered normally.
bool CTftpServer::ConsumeDrop(uint16_t nBlock) {
  auto it = m_mapDropLeft.find(nBlock);
  if (it == m_mapDropLeft.end() || it->second <= 0) return false;
  --it->second;
  m_log.Line("tftp fault: block " + std::to_string(nBlock) + " left unanswered (" + std::to_string(it->second) +
             " more to drop)");
  return true;
}

void CTftpServer::SetDown(bool bDown) {
  // Only a real change acts. Coming up again resumes nothing: the transfer was abandoned on the
  // way down, so the client must send a new request.
  if (bDown == m_bDown) return;
  m_bDown = bDown;
  if (bDown) Abandon("the router went down");
}

bool CTftpServer::BeginWrite(const TftpRequestPacket& request, const std::string& strPath, bool bNetascii) {
  // Key 0 stands for the request itself, so the write is refused before a file is opened and the
  // phase stays IDLE.
  auto itError = m_options.mapErrorAt.find(0);
  if (itError != m_options.mapErrorAt.end() && m_options.vecRawReplies.empty()) {
    SendError(TFTP_ERR_UNDEFINED, itError->second, m_peer);
    return false;
  }
  m_strFinalPath = strPath;
  // Data goes to a temporary name and is renamed only when complete, so a broken transfer leaves
  // the previously stored file intact.
  m_strTempPath = strPath + ".partial";
  m_pFile = fopen(m_strTempPath.c_str(), "wbe");
  if (!m_pFile) {
    SendError(TFTP_ERR_ACCESS, "Cannot store the file", m_peer);
    return false;
  }
  // An image is about a megabyte: store it in 64 KiB writes, not 4 KiB ones
  // (a fleet of routers shares one process).
  setvbuf(m_pFile, nullptr, _IOFBF, 64 * 1024);
  m_phase = Phase::WRITING;
  m_log.Line("tftp write started " + request.strFile + " from " + Endpoint(m_peer));
  m_bNetascii = bNetascii;
  m_bImage = request.strFile == "exec";
  // The decoder carries state from block to block, so it must start fresh for each write.
  m_decoder = CNetasciiDecoder();
  m_nLastBlock = 0;
  m_bWriteComplete = false;
  m_bFinalAckPending = false;
  m_bFinalAckSent = false;
  m_nStored = 0;
  if (!m_options.vecRawReplies.empty()) return true;  // the raw datagrams took the place of ACK 0
  if (ConsumeDrop(0)) return true;
  SendAck(0);
  return true;
}

void CTftpServer::SendAck(uint16_t nBlock) {
  std::string strAck = BuildTftpAck(nBlock);
  Send(strAck, m_peer);
  // The copy goes out at once, with no delay between the two.
  if (m_options.bDuplicateAcks) Send(strAck, m_peer);
}

void CTftpServer::HandleData(std::string_view strPacket) {
  if (m_phase != Phase::WRITING) {
    m_log.Line("tftp ignored: DATA during a read");
    return;
  }
  if (strPacket.size() < 4 || strPacket.size() > 4 + TFTP_BLOCK_SIZE) {
    m_log.Line("tftp ignored: DATA of bad length");
    return;
  }
  uint16_t nBlock = ReadU16(strPacket, 2);
  std::string_view strPayload = strPacket.substr(4);
  // The cast makes the number wrap as it does on the wire: after block 65535 the next one is 0.
  // Without it the sum would be 65536, which no 16-bit block number can equal.
  uint16_t nExpected = static_cast<uint16_t>(m_nLastBlock + 1);
  if (nBlock == nExpected && !m_bWriteComplete) {
    AcceptBlock(nBlock, strPayload);
    return;
  }
  // Right after the request m_nLastBlock is 0 with nothing stored, so a DATA 0 at that point is
  // not a repeat and falls through to the out-of-order case.
  if (nBlock == m_nLastBlock && (m_nLastBlock != 0 || m_bWriteComplete)) {
    // A repeat of the block stored last: its ACK was lost or is late.
    if (m_bFinalAckPending) {
      m_log.Line("tftp: repeat of the final block during the flash write, not answered");
      return;
    }
    if (ConsumeDrop(nBlock)) return;
    AnswerBlock(nBlock);
    return;
  }
  m_log.Line("tftp ignored: DATA out of order (expected " + std::to_string(nExpected) + ")");
}

// Stores the next block in sequence. The error paths send their ERROR packet and abandon the
// transfer; otherwise the block is recorded as last before it is answered, so a repeat is
// recognised even when the answer is dropped.
void CTftpServer::AcceptBlock(uint16_t nBlock, std::string_view strPayload) {
  auto itError = m_options.mapErrorAt.find(nBlock);
  if (itError != m_options.mapErrorAt.end()) {
    SendError(TFTP_ERR_UNDEFINED, itError->second, m_peer);
    Abandon("fault: error at this block");
    return;
  }
  // A block shorter than full size ends the file, and an empty one counts. A file that is an exact
  // multiple of the block size therefore needs a closing empty block.
  bool bLast = strPayload.size() < TFTP_BLOCK_SIZE;
  std::string strLocal;
  if (m_bNetascii) {
    m_decoder.Decode(strPayload, strLocal);
    // Finish may run only on the last block: a netascii CR pair can be split across two packets,
    // so an open CR at the end of an earlier block is still waiting for its partner.
    if (bLast) m_decoder.Finish(strLocal);
  } else {
    strLocal.assign(strPayload);
  }
  // The limit is checked before writing and counts decoded bytes, the size on disk, not the bytes
  // received.
  if (m_nStored + static_cast<int64_t>(strLocal.size()) > m_options.nMaxFileSize) {
    SendError(TFTP_ERR_DISK_FULL, "Disk full or allocation exceeded", m_peer);
    Abandon("file too large");
    return;
  }
  if (!strLocal.empty() && fwrite(strLocal.data(), 1, strLocal.size(), m_pFile) != strLocal.size()) {
    SendError(TFTP_ERR_DISK_FULL, "Write failed", m_peer);
    Abandon("write failed");
    return;
  }
  m_nStored += static_cast<int64_t>(strLocal.size());
  m_nLastBlock = nBlock;
  if (bLast) FinishWrite();
  if (m_phase != Phase::WRITING) return;  // storing failed
  if (ConsumeDrop(nBlock)) return;
  AnswerBlock(nBlock);
}

void CTftpServer::AnswerBlock(uint16_t nBlock) {
  // The first answer to the final block waits while the flash is written.
  if (m_bWriteComplete && !m_bFinalAckSent && m_options.nDelayFinalAckMs > 0) {
    m_bFinalAckPending = true;
    m_log.Line("tftp fault: final ACK held back " + std::to_string(m_options.nDelayFinalAckMs) + " ms");
    m_nFinalAckTimer = m_loop.AddTimer(m_options.nDelayFinalAckMs, [this, nBlock] {
      // Cleared first because the timer has already fired; an Abandon reached from SendFinalAck
      // must not try to cancel it.
      m_nFinalAckTimer = 0;
      m_bFinalAckPending = false;
      SendFinalAck(nBlock);
    });
    return;
  }
  // Tested by flag, not by block number, so that a final block whose first answer was dropped
  // still takes this path on its repeat. Once the flag is set, further repeats get a plain ACK and
  // the image callback does not run again.
  if (m_bWriteComplete && !m_bFinalAckSent) {
    SendFinalAck(nBlock);
    return;
  }
  SendAck(nBlock);
}

void CTftpServer::SendFinalAck(uint16_t nBlock) {
  // Set before the callback: if that takes the server down, Abandon sees a finished write and does
  // not log it as ended early. The ACK below can still leave, because Abandon keeps m_peer and
  // Send does not look at the down state.
  m_bFinalAckSent = true;
  m_log.Line("tftp write complete " + m_strFinalPath + " (" + std::to_string(m_nStored) + " bytes), final ACK");
  // A router that restarts goes down before the ACK leaves: a client that
  // holds the ACK finds the console down already.
  if (m_bImage && m_onImageWritten) m_onImageWritten();
  SendAck(nBlock);
}

void CTftpServer::FinishWrite() {
  bool bOk = fflush(m_pFile) == 0;
  // fclose runs even if the flush failed, and its own result counts, since buffered data may only
  // fail to reach the disk there. m_pFile is then cleared so that Abandon does not close it a
  // second time.
  bOk = (fclose(m_pFile) == 0) && bOk;
  m_pFile = nullptr;
  if (!bOk || rename(m_strTempPath.c_str(), m_strFinalPath.c_str()) != 0) {
    SendError(TFTP_ERR_DISK_FULL, "Cannot store the file", m_peer);
    Abandon("storing the file failed");
    return;
  }
  m_bWriteComplete = true;
  m_log.Line("tftp stored " + m_strFinalPath + " (" + std::to_string(m_nStored) + " bytes)");
  // The phase stays WRITING so that repeats of the final block are answered.
}

// Loads the whole file into memory before the phase changes, so a failure here leaves the server
// IDLE. The size limit is checked while reading, which stops an oversized file early.
bool CTftpServer::BeginRead(const TftpRequestPacket& request, const std::string& strPath, bool bNetascii) {
  FILE* pFile = fopen(strPath.c_str(), "rbe");
  if (!pFile) {
    SendError(TFTP_ERR_NOT_FOUND, "File not found", m_peer);
    return false;
  }
  std::string strData;
  char buf[65536];
  size_t n = 0;
  bool bTooBig = false;
  while ((n = fread(buf, 1, sizeof buf, pFile)) > 0) {
    strData.append(buf, n);
    if (static_cast<int64_t>(strData.size()) > m_options.nMaxFileSize) {
      bTooBig = true;
      break;
    }
  }
  fclose(pFile);
  if (bTooBig) {
    SendError(TFTP_ERR_ACCESS, "File too large", m_peer);
    return false;
  }
  // Encoded up front, so that offsets, block cuts and the tsize value all refer to the bytes
  // actually sent.
  m_strReadData = bNetascii ? EncodeNetascii(strData) : std::move(strData);
  m_phase = Phase::READING;
  m_log.Line("tftp read started " + request.strFile + " from " + Endpoint(m_peer));
  m_nReadBlock = 0;
  m_bReadLastSent = false;
  m_nRetries = 0;

  bool bTsize = false;
  for (const auto& [strName, strValue] : request.vecOptions)
    if (LowerCase(strName) == "tsize") bTsize = true;
  // The OACK takes the place of block 0: m_nReadBlock is still 0, so the client's ACK 0 matches in
  // HandleAck and triggers block 1. Without tsize, or with OACK switched off, block 1 goes out at
  // once.
  if (bTsize && m_options.bTftpOack) {
    m_strLastSent = BuildTftpOack({{"tsize", std::to_string(m_strReadData.size())}});
    Send(m_strLastSent, m_peer);
    ArmRetransmit();
    return true;
  }
  SendReadBlock();
  return true;
}

void CTftpServer::SendReadBlock() {
  m_nReadBlock = static_cast<uint16_t>(m_nReadBlock + 1);
  // The position is kept apart from the block number, which wraps at 16 bits, so long files
  // continue correctly past block 65535.
  size_t nOffset = m_nReadOffset;
  size_t nLen = std::min(TFTP_BLOCK_SIZE, m_strReadData.size() - nOffset);
  m_strLastSent = BuildTftpData(m_nReadBlock, std::string_view(m_strReadData).substr(nOffset, nLen));
  m_nReadOffset = nOffset + nLen;
  // A file of exactly two full blocks is sent as blocks 1 and 2, then an empty block 3 with nLen
  // 0, which sets this flag.
  m_bReadLastSent = nLen < TFTP_BLOCK_SIZE;
  m_nRetries = 0;
  Send(m_strLastSent, m_peer);
  ArmRetransmit();
}

// Keeps at most one timer pending by replacing the old one. With nMaxRetransmits at 3, a packet
// goes out once and is repeated three times; the fourth expiry abandons the transfer.
// SendReadBlock resets the count, so the limit applies per block.
void CTftpServer::ArmRetransmit() {
  if (m_nRetransmitTimer) m_loop.CancelTimer(m_nRetransmitTimer);
  m_nRetransmitTimer = m_loop.AddTimer(m_options.nRetransmitMs, [this] {
    m_nRetransmitTimer = 0;
    if (m_phase != Phase::READING) return;
    if (m_nRetries >= m_options.nMaxRetransmits) {
      Abandon("the client stopped answering");
      return;
    }
    ++m_nRetries;
    Send(m_strLastSent, m_peer);
    ArmRetransmit();
  });
}

void CTftpServer::HandleAck(std::string_view strPacket) {
  if (m_phase != Phase::READING) {
    m_log.Line("tftp ignored: ACK during a write");
    return;
  }
  if (strPacket.size() != 4) {
    m_log.Line("tftp ignored: ACK of bad length");
    return;
  }
  uint16_t nBlock = ReadU16(strPacket, 2);
  if (nBlock != m_nReadBlock) {
    // An old ACK: never answered, so a late one cannot double the traffic.
    m_log.Line("tftp ignored: ACK of another block");
    return;
  }
  // The matching ACK for the short last block ends the read. The null reason keeps Abandon from
  // logging a second, misleading line.
  if (m_bReadLastSent) {
    m_log.Line("tftp read complete (" + std::to_string(m_strReadData.size()) + " bytes)");
    Abandon(nullptr);
    return;
  }
  SendReadBlock();
}

// Safe to call in any phase, IDLE included. An open m_pFile means an unfinished write, so its
// temporary file is deleted; after FinishWrite the pointer is null and the stored file stays.
void CTftpServer::Abandon(const char* szWhy) {
  if (m_pFile) {
    fclose(m_pFile);
    m_pFile = nullptr;
    unlink(m_strTempPath.c_str());
  }
  if (m_nFinalAckTimer) m_loop.CancelTimer(m_nFinalAckTimer);
  if (m_nRetransmitTimer) m_loop.CancelTimer(m_nRetransmitTimer);
  m_nFinalAckTimer = 0;
  m_nRetransmitTimer = 0;
  m_bFinalAckPending = false;
  // A write whose final ACK went out was logged as complete already.
  bool bComplete = m_phase == Phase::WRITING && m_bFinalAckSent;
  if (m_phase != Phase::IDLE && szWhy && !bComplete) m_log.Line(std::string("tftp transfer ended: ") + szWhy);
  m_phase = Phase::IDLE;
  m_strReadData.clear();
  m_strLastSent.clear();
  m_nReadOffset = 0;
}

}  // namespace routersim
