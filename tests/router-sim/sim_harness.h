// Drives router-sim as a child process and talks to it with small POSIX
// clients of this test's own (no code of the program under test).
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace simtest {

// A fresh directory under the temporary directory, removed with the object.
class CTempDir {
 public:
  CTempDir();
  ~CTempDir();
  const std::string& Path() const { return m_strPath; }
  std::string File(const std::string& strName) const { return m_strPath + "/" + strName; }

 private:
  std::string m_strPath;
};

std::string ReadFileBytes(const std::string& strPath);
bool FileExists(const std::string& strPath);
std::string SimBinary();

class CSimProcess {
 public:
  CSimProcess() = default;
  ~CSimProcess();
  // Starts router-sim with the arguments; true once its READY line came.
  bool Start(const std::vector<std::string>& vecArgs, int nTimeoutMs = 5000);
  int TelnetPort() const { return m_nTelnetPort; }
  int TftpPort() const { return m_nTftpPort; }
  const std::string& ReadyLine() const { return m_strReadyLine; }
  // SIGTERM and wait; returns the wait status, -1 when not running.
  int Stop();
  // Waits up to nTimeoutMs for the process to end by itself.
  std::optional<int> WaitExit(int nTimeoutMs);
  void CloseStdin();
  pid_t Pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  int m_nStdin = -1;
  int m_nStdout = -1;
  int m_nTelnetPort = 0;
  int m_nTftpPort = 0;
  std::string m_strReadyLine;
};

// Runs the sim to completion (for command line errors); returns the exit
// status and what it printed.
int RunSimToExit(const std::vector<std::string>& vecArgs, std::string& strStdout, int nTimeoutMs = 5000);

struct Datagram {
  std::string strBytes;
  std::string strFromAddr;
  int nFromPort = 0;
};

class CUdpClient {
 public:
  CUdpClient();
  ~CUdpClient();
  int LocalPort() const;
  void SendTo(int nPort, std::string_view strBytes, const char* szAddr = "127.0.0.1");
  std::optional<Datagram> Receive(int nTimeoutMs);

 private:
  int m_fd = -1;
};

// TFTP packets.
std::string Wrq(std::string_view strFile, std::string_view strMode);
std::string Rrq(std::string_view strFile, std::string_view strMode, bool bTsize = false);
std::string DataPacket(uint16_t nBlock, std::string_view strPayload);
std::string AckPacket(uint16_t nBlock);
std::string ErrorPacket(uint16_t nCode, std::string_view strText);
std::string TestPattern(size_t nSize, uint32_t nStart = 1);

struct TftpPutResult {
  bool bOk = false;
  std::string strError;  // ERROR text received or a reason
  std::vector<Datagram> vecReplies;
};

// Lock-step write of the whole payload to the server port, retransmitting
// after nRetryMs; ends with an empty block when the size is a multiple of 512.
TftpPutResult TftpPut(int nPort, std::string_view strFile, std::string_view strMode, std::string_view strPayload,
                      int nRetryMs = 300, int nMaxTries = 10, const char* szAddr = "127.0.0.1");

// TCP console client; keeps the raw bytes and the text with TELNET
// commands removed (commands received are listed in Commands()).
class CConsoleClient {
 public:
  CConsoleClient() = default;
  ~CConsoleClient();
  bool Connect(int nPort, const char* szAddr = "127.0.0.1");
  void Send(std::string_view strBytes);
  // Reads until the text gathered since the last Take() contains strWanted,
  // the connection ends, or the time runs out. True when found.
  bool ReadUntil(std::string_view strWanted, int nTimeoutMs = 3000);
  // Reads for at most nMs or until the peer closes; returns bytes read.
  size_t ReadFor(int nMs);
  // Text gathered since the last Take(), then cleared.
  std::string Take();
  const std::string& Text() const { return m_strText; }
  const std::string& Raw() const { return m_strRaw; }
  const std::vector<std::string>& Commands() const { return m_vecCommands; }
  bool PeerClosed() const { return m_bClosed; }
  int CloseError() const { return m_nCloseErrno; }
  // Raw recv() sizes, for the segmenting faults.
  const std::vector<size_t>& ReadSizes() const { return m_vecReadSizes; }
  void Close();

 private:
  bool ReadOnce(int nTimeoutMs);
  void Decode(std::string_view strBytes);

  int m_fd = -1;
  std::string m_strText;
  std::string m_strRaw;
  std::vector<std::string> m_vecCommands;
  std::vector<size_t> m_vecReadSizes;
  bool m_bClosed = false;
  int m_nCloseErrno = 0;
  int m_nParse = 0;  // 0 data, 1 after IAC, 2 option, 3 in SB, 4 IAC in SB
  unsigned char m_nCommand = 0;
};

// A port that was free a moment ago.
int FreeUdpPort(const char* szAddr = "127.0.0.1");

}  // namespace simtest
