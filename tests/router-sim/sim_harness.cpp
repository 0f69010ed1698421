/*
 * Runs router-sim as a child process and talks to it over UDP and TCP sockets. Spawn starts the
 * child with pipes on its standard input and output; Start waits on that output for the line
 * naming the two ports, which callers then hand to the TFTP and console clients. Waits with a time
 * limit turn it into a deadline from NowMs, so a loop that wakes several times still ends on
 * schedule. Failures come back as return values such as false, an empty optional or -1.
 */
#include "sim_harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace simtest {

namespace {

// Steady time, so a change of the system clock cannot stretch or cut a deadline.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// High byte first, as TFTP puts its 16-bit fields on the wire: 300 becomes 0x01 0x2C.
void AppendU16(std::string& s, uint16_t n) {
  s += static_cast<char>(n >> 8);
  s += static_cast<char>(n & 0xFF);
}

}  // namespace

// mkdtemp writes the final name over the X characters, so it needs a writable, NUL-terminated
// copy. On failure the path stays empty.
CTempDir::CTempDir() {
  const char* szBase = getenv("TMPDIR");
  std::string strTemplate = std::string(szBase && *szBase ? szBase : "/tmp") + "/router-sim-test-XXXXXX";
  std::vector<char> buf(strTemplate.begin(), strTemplate.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data())) m_strPath = buf.data();
}

// The error_code overload keeps a failed removal from throwing out of the destructor; an empty
// path means there is nothing to remove.
CTempDir::~CTempDir() {
  std::error_code ec;
  if (!m_strPath.empty()) std::filesystem::remove_all(m_strPath, ec);
}

// A file that cannot be opened gives an empty string, the same as an empty file; use FileExists to
// tell them apart.
std::string ReadFileBytes(const std::string& strPath) {
  std::ifstream in(strPath, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool FileExists(const std::string& strPath) { return access(strPath.c_str(), F_OK) == 0; }

std::string SimBinary() {
  const char* szDir = getenv("FIRMCAST_BUILD_DIR");
  return std::string(szDir ? szDir : ".") + "/tools/router-sim/router-sim";
}

// On success the caller owns both descriptors: nStdin writes to the child's input, nStdout reads
// its output.
static pid_t Spawn(const std::vector<std::string>& vecArgs, int& nStdin, int& nStdout) {
  int inPipe[2], outPipe[2];
  // Close-on-exec keeps the parent's pipe ends out of this child and later ones; a stray copy of a
  // write end would hold back EOF. The dup2 copies lose the flag, so the child keeps descriptors 0
  // and 1.
  if (pipe2(inPipe, O_CLOEXEC) != 0) return -1;
  if (pipe2(outPipe, O_CLOEXEC) != 0) return -1;
  std::string strBinary = SimBinary();
  // The array holds pointers into strBinary and vecArgs, which must stay unchanged until execv;
  // the closing null ends the list.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(strBinary.c_str()));
  for (const std::string& s : vecArgs) argv.push_back(const_cast<char*>(s.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(inPipe[0], STDIN_FILENO);
    dup2(outPipe[1], STDOUT_FILENO);
    execv(argv[0], argv.data());
    // Reached when execv fails. _exit skips the exit handlers and stdio buffers the child copied
    // from the test process.
    _exit(127);
  }
  // The parent must drop its copies of the child's ends, or reading the output would not reach EOF
  // when the child ends.
  close(inPipe[0]);
  close(outPipe[1]);
  nStdin = inPipe[1];
  nStdout = outPipe[0];
  return pid;
}

CSimProcess::~CSimProcess() {
  Stop();
}

// False may still leave a child running, for instance after a timeout; m_pid stays set so that
// Stop or the destructor ends it.
bool CSimProcess::Start(const std::vector<std::string>& vecArgs, int nTimeoutMs) {
  m_pid = Spawn(vecArgs, m_nStdin, m_nStdout);
  if (m_pid < 0) return false;
  int64_t nEnd = NowMs() + nTimeoutMs;
  std::string strOut;
  // A pipe may deliver the line in pieces, so reads are gathered until a newline shows up.
  while (strOut.find('\n') == std::string::npos) {
    int64_t nLeft = nEnd - NowMs();
    if (nLeft <= 0) return false;
    pollfd p{m_nStdout, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(nLeft)) <= 0) continue;
    char buf[256];
    ssize_t n = read(m_nStdout, buf, sizeof buf);
    if (n <= 0) return false;
    strOut.append(buf, static_cast<size_t>(n));
  }
  m_strReadyLine = strOut.substr(0, strOut.find('\n'));
  return sscanf(m_strReadyLine.c_str(), "READY telnet=%d tftp=%d", &m_nTelnetPort, &m_nTftpPort) == 2;
}

// Yields the raw waitpid status, to be read with WIFEXITED and WEXITSTATUS. Success resets m_pid,
// so a later Stop cannot signal a process that has since got the same id.
std::optional<int> CSimProcess::WaitExit(int nTimeoutMs) {
  if (m_pid < 0) return std::nullopt;
  int64_t nEnd = NowMs() + nTimeoutMs;
  for (;;) {
    int nStatus = 0;
    pid_t r = waitpid(m_pid, &nStatus, WNOHANG);
    if (r == m_pid) {
      m_pid = -1;
      if (m_nStdin >= 0) close(m_nStdin);
      if (m_nStdout >= 0) close(m_nStdout);
      m_nStdin = m_nStdout = -1;
      return nStatus;
    }
    if (NowMs() >= nEnd) return std::nullopt;
    // Wait on the output pipe: it reaches EOF when the child ends.
    pollfd p{m_nStdout, POLLIN, 0};
    // The 20 ms slice brings the loop back to waitpid regularly, and reading the output keeps the
    // child from blocking on a full pipe.
    if (poll(&p, 1, 20) > 0) {
      char buf[256];
      if (read(m_nStdout, buf, sizeof buf) <= 0) {
        // EOF: the child is ending; waitpid soon succeeds.
        pollfd none{-1, 0, 0};
        // At EOF the pipe is readable at once, so this 5 ms pause, a poll on an ignored negative
        // descriptor, prevents a busy loop.
        poll(&none, 0, 5);
      }
    }
  }
}

void CSimProcess::CloseStdin() {
  if (m_nStdin >= 0) close(m_nStdin);
  // Marks the descriptor as gone, so WaitExit does not close the same number again.
  m_nStdin = -1;
}

// Allows five seconds after SIGTERM and another five after SIGKILL, so a stubborn child delays a
// test by about ten seconds.
int CSimProcess::Stop() {
  if (m_pid < 0) return -1;
  kill(m_pid, SIGTERM);
  std::optional<int> status = WaitExit(5000);
  if (!status) {
    kill(m_pid, SIGKILL);
    status = WaitExit(5000);
  }
  return status.value_or(-1);
}

int RunSimToExit(const std::vector<std::string>& vecArgs, std::string& strStdout, int nTimeoutMs) {
  CSimProcess process;
  int nStdin = -1, nStdout = -1;
  pid_t pid = Spawn(vecArgs, nStdin, nStdout);
  // Nothing is written to the child, so it sees EOF on its input from the start.
  close(nStdin);
  int64_t nEnd = NowMs() + nTimeoutMs;
  for (;;) {
    pollfd p{nStdout, POLLIN, 0};
    int64_t nLeft = nEnd - NowMs();
    if (nLeft <= 0 || poll(&p, 1, static_cast<int>(nLeft)) <= 0) break;
    char buf[256];
    ssize_t n = read(nStdout, buf, sizeof buf);
    if (n <= 0) break;
    strStdout.append(buf, static_cast<size_t>(n));
  }
  close(nStdout);
  int nStatus = -1;
  // The waitpid below blocks, so a child still running at the deadline has to be killed first.
  if (NowMs() >= nEnd) kill(pid, SIGKILL);
  waitpid(pid, &nStatus, 0);
  return nStatus;
}

// Port 0 lets the kernel choose a free port, which LocalPort reads back.
CUdpClient::CUdpClient() {
  m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

CUdpClient::~CUdpClient() {
  if (m_fd >= 0) close(m_fd);
}

int CUdpClient::LocalPort() const {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &n);
  return ntohs(a.sin_port);
}

void CUdpClient::SendTo(int nPort, std::string_view strBytes, const char* szAddr) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(nPort));
  inet_pton(AF_INET, szAddr, &a.sin_addr);
  sendto(m_fd, strBytes.data(), strBytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

// The socket is not connected, so a datagram from another port or address arrives too, and the
// sender is recorded for the test to check. The buffer exceeds the largest UDP payload, so nothing
// is cut off.
std::optional<Datagram> CUdpClient::Receive(int nTimeoutMs) {
  pollfd p{m_fd, POLLIN, 0};
  if (poll(&p, 1, nTimeoutMs) <= 0) return std::nullopt;
  char buf[65536];
  sockaddr_in from{};
  socklen_t n = sizeof from;
  ssize_t r = recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &n);
  if (r < 0) return std::nullopt;
  Datagram d;
  d.strBytes.assign(buf, static_cast<size_t>(r));
  char sz[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &from.sin_addr, sz, sizeof sz);
  d.strFromAddr = sz;
  d.nFromPort = ntohs(from.sin_port);
  return d;
}

std::string Wrq(std::string_view strFile, std::string_view strMode) {
  std::string s;
  AppendU16(s, 2);
  s.append(strFile);
  s += '\0';
  s.append(strMode);
  s += '\0';
  return s;
}

std::string Rrq(std::string_view strFile, std::string_view strMode, bool bTsize) {
  std::string s;
  AppendU16(s, 1);
  s.append(strFile);
  s += '\0';
  s.append(strMode);
  s += '\0';
  // The literal is split because "\00" would read as one octal escape; the length of 8 keeps both
  // NULs.
  if (bTsize) s += std::string("tsize\0" "0\0", 8);
  return s;
}

std::string DataPacket(uint16_t nBlock, std::string_view strPayload) {
  std::string s;
  AppendU16(s, 3);
  AppendU16(s, nBlock);
  s.append(strPayload);
  return s;
}

std::string AckPacket(uint16_t nBlock) {
  std::string s;
  AppendU16(s, 4);
  AppendU16(s, nBlock);
  return s;
}

std::string ErrorPacket(uint16_t nCode, std::string_view strText) {
  std::string s;
  AppendU16(s, 5);
  AppendU16(s, nCode);
  s.append(strText);
  s += '\0';
  return s;
}

// The same nStart gives the same bytes. Bits 16 to 23 are taken because the low bits of such a
// generator repeat after a short period.
std::string TestPattern(size_t nSize, uint32_t nStart) {
  // Every byte value, in an order that repeats only after a long stretch.
  std::string s(nSize, '\0');
  uint32_t x = nStart;
  for (size_t i = 0; i < nSize; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 16);
  }
  return s;
}

TftpPutResult TftpPut(int nPort, std::string_view strFile, std::string_view strMode, std::string_view strPayload,
                      int nRetryMs, int nMaxTries, const char* szAddr) {
  TftpPutResult result;
  CUdpClient client;
  // A block under 512 bytes ends the transfer: 1000 bytes give 2 blocks (512 and 488), 1024 give 3
  // with the last one empty, and 0 gives 1.
  size_t nBlocks = strPayload.size() / 512 + 1;
  for (size_t nBlock = 0; nBlock <= nBlocks; ++nBlock) {
    std::string strPacket;
    if (nBlock == 0) {
      strPacket = Wrq(strFile, strMode);
    } else {
      size_t nOffset = (nBlock - 1) * 512;
      strPacket = DataPacket(static_cast<uint16_t>(nBlock), strPayload.substr(nOffset, std::min<size_t>(512, strPayload.size() - nOffset)));
    }
    bool bAcked = false;
    for (int nTry = 0; nTry < nMaxTries && !bAcked; ++nTry) {
      client.SendTo(nPort, strPacket, szAddr);
      int64_t nEnd = NowMs() + nRetryMs;
      // An ACK for another block is recorded but neither ends the wait nor causes a resend; the
      // packet goes out again after nRetryMs without the right ACK.
      while (!bAcked) {
        int64_t nLeft = nEnd - NowMs();
        if (nLeft <= 0) break;
        std::optional<Datagram> d = client.Receive(static_cast<int>(nLeft));
        if (!d) break;
        result.vecReplies.push_back(*d);
        const std::string& r = d->strBytes;
        if (r.size() >= 4 && r[0] == 0 && r[1] == 5) {
          // The text starts after the opcode and error code and runs to the NUL, or to the end of
          // the packet if it has none.
          result.strError = r.substr(4, r.find('\0', 4) - 4);
          return result;
        }
        if (r.size() == 4 && r[0] == 0 && r[1] == 4 &&
            ((static_cast<unsigned char>(r[2]) << 8) | static_cast<unsigned char>(r[3])) == static_cast<uint16_t>(nBlock))
          bAcked = true;
      }
    }
    if (!bAcked) {
      result.strError = "no ACK for block " + std::to_string(nBlock);
      return result;
    }
  }
  result.bOk = true;
  return result;
}

CConsoleClient::~CConsoleClient() { Close(); }

void CConsoleClient::Close() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

bool CConsoleClient::Connect(int nPort, const char* szAddr) {
  m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(nPort));
  if (inet_pton(AF_INET, szAddr, &a.sin_addr) != 1) return false;
  return connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

// send may take part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into an error
// return instead of a SIGPIPE that would kill the test.
void CConsoleClient::Send(std::string_view strBytes) {
  size_t nDone = 0;
  while (nDone < strBytes.size()) {
    ssize_t n = send(m_fd, strBytes.data() + nDone, strBytes.size() - nDone, MSG_NOSIGNAL);
    if (n <= 0) return;
    nDone += static_cast<size_t>(n);
  }
}

// The parse state lives in the object, so a command cut between two recv calls is still
// recognised: 255 at the end of one read and 251, 1 in the next give one entry.
void CConsoleClient::Decode(std::string_view strBytes) {
  for (char ch : strBytes) {
    unsigned char b = static_cast<unsigned char>(ch);
    switch (m_nParse) {
      case 0:
        if (b == 255) m_nParse = 1;
        else m_strText += ch;
        break;
      case 1:
        if (b == 255) {
          m_strText += ch;
          m_nParse = 0;
        } else if (b >= 251) {
          m_nCommand = b;
          m_nParse = 2;
        } else if (b == 250) {
          m_nParse = 3;
        } else {
          m_vecCommands.push_back(std::string{static_cast<char>(255), ch});
          m_nParse = 0;
        }
        break;
      case 2:
        m_vecCommands.push_back(std::string{static_cast<char>(255), static_cast<char>(m_nCommand), ch});
        m_nParse = 0;
        break;
      case 3:
        if (b == 255) m_nParse = 4;
        break;
      case 4:
        // Only 255 240 ends a subnegotiation; another pair, such as a doubled 255, stays inside
        // it.
        m_nParse = b == 240 ? 0 : 3;
        break;
    }
  }
}

// False means a timeout as well as a closed connection; callers look at m_bClosed to tell them
// apart.
bool CConsoleClient::ReadOnce(int nTimeoutMs) {
  if (m_fd < 0 || m_bClosed) return false;
  pollfd p{m_fd, POLLIN, 0};
  if (poll(&p, 1, nTimeoutMs) <= 0) return false;
  char buf[65536];
  ssize_t n = recv(m_fd, buf, sizeof buf, 0);
  if (n <= 0) {
    m_bClosed = true;
    m_nCloseErrno = n < 0 ? errno : 0;
    return false;
  }
  m_vecReadSizes.push_back(static_cast<size_t>(n));
  m_strRaw.append(buf, static_cast<size_t>(n));
  Decode(std::string_view(buf, static_cast<size_t>(n)));
  return true;
}

// The match stays in the text, so a second call for the same string succeeds at once unless Take()
// ran in between.
bool CConsoleClient::ReadUntil(std::string_view strWanted, int nTimeoutMs) {
  int64_t nEnd = NowMs() + nTimeoutMs;
  while (m_strText.find(strWanted) == std::string::npos) {
    int64_t nLeft = nEnd - NowMs();
    if (nLeft <= 0 || m_bClosed) return false;
    ReadOnce(static_cast<int>(nLeft));
  }
  return true;
}

// Counts raw bytes, TELNET commands included, so the result can exceed the growth of Text().
size_t CConsoleClient::ReadFor(int nMs) {
  size_t nBefore = m_strRaw.size();
  int64_t nEnd = NowMs() + nMs;
  while (!m_bClosed) {
    int64_t nLeft = nEnd - NowMs();
    if (nLeft <= 0) break;
    ReadOnce(static_cast<int>(nLeft));
  }
  return m_strRaw.size() - nBefore;
}

std::string CConsoleClient::Take() {
  std::string s;
  s.swap(m_strText);
  return s;
}

int FreeUdpPort(const char* szAddr) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, szAddr, &a.sin_addr);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

}  // namespace simtest
