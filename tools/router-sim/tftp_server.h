// TFTP server of the simulated router. The whole transfer runs on the one
// listening socket: requests, DATA and ACKs arrive there and every answer
// leaves from it (or, as a fault, from another socket). One transfer at a
// time; a new request restarts.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "tools/router-sim/sim_event_loop.h"
#include "tools/router-sim/sim_log.h"
#include "tools/router-sim/sim_options.h"
#include "tools/router-sim/tftp_wire.h"

namespace routersim {

class CTftpServer {
 public:
  CTftpServer(CSimEventLoop& loop, const SimOptions& options, CSimLog& log);
  ~CTftpServer();
  CTftpServer(const CTftpServer&) = delete;
  CTftpServer& operator=(const CTftpServer&) = delete;

  bool Start(std::string& strError);
  int Port() const { return m_nPort; }
  // Called once, just before the final ACK of a firmware image ("exec")
  // leaves: the router has written its flash.
  void SetOnImageWritten(std::function<void()> fn) { m_onImageWritten = std::move(fn); }
  // A router that is down receives datagrams (they are logged) and answers none.
  void SetDown(bool bDown);

 private:
  enum class Phase { IDLE, WRITING, READING };

  void OnReadable(int fd);
  void HandleDatagram(std::string_view strPacket, const sockaddr_in& from);
  void HandleRequest(std::string_view strPacket, const sockaddr_in& from);
  void HandleData(std::string_view strPacket);
  void HandleAck(std::string_view strPacket);
  bool BeginWrite(const TftpRequestPacket& request, const std::string& strPath, bool bNetascii);
  bool BeginRead(const TftpRequestPacket& request, const std::string& strPath, bool bNetascii);
  void AcceptBlock(uint16_t nBlock, std::string_view strPayload);
  void SendAck(uint16_t nBlock);
  void AnswerBlock(uint16_t nBlock);
  void SendReadBlock();
  void ArmRetransmit();
  void FinishWrite();
  // The first ACK of the final block: the flash is written.
  void SendFinalAck(uint16_t nBlock);
  void Abandon(const char* szWhy);
  void Send(const std::string& strPacket, const sockaddr_in& to);
  void SendError(uint16_t nCode, std::string_view strText, const sockaddr_in& to);
  bool ConsumeDrop(uint16_t nBlock);

  CSimEventLoop& m_loop;
  const SimOptions& m_options;
  CSimLog& m_log;
  int m_nFd = -1;
  int m_nReplyFd = -1;  // extra socket for the reply-from faults, else -1
  int m_nPort = 0;
  bool m_bDown = false;
  std::function<void()> m_onImageWritten;

  Phase m_phase = Phase::IDLE;
  sockaddr_in m_peer{};
  std::map<uint16_t, int> m_mapDropLeft;  // counted over the server's lifetime

  // Write.
  FILE* m_pFile = nullptr;
  std::string m_strTempPath;
  std::string m_strFinalPath;
  bool m_bNetascii = false;
  bool m_bImage = false;  // the file is the firmware image
  CNetasciiDecoder m_decoder;
  uint16_t m_nLastBlock = 0;  // last block stored (0 right after the request)
  bool m_bWriteComplete = false;
  bool m_bFinalAckPending = false;
  bool m_bFinalAckSent = false;
  uint64_t m_nFinalAckTimer = 0;
  int64_t m_nStored = 0;

  // Read.
  std::string m_strReadData;
  uint16_t m_nReadBlock = 0;  // block last sent (0 = OACK)
  size_t m_nReadOffset = 0;   // bytes sent in earlier blocks
  bool m_bReadLastSent = false;
  std::string m_strLastSent;
  int m_nRetries = 0;
  uint64_t m_nRetransmitTimer = 0;
};

}  // namespace routersim
