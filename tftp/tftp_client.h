// The TFTP transfer engine: one transfer with the router at a time, driven
// one step per WM_TFTP_STEP by its owner window. It has no loop of its own:
// waits are bounded by timer id 1 on the owner window (the owner forwards its
// expiry to OnTimerExpired), socket failures arrive through the owner as
// Fail, and every step does a little work and returns at once.
//
// The owner's WM_TFTP_STEP handler: Step(); show GetState()/GetPercent();
// let pending messages run; WaitForTftpActivity() (tftp_step_pacer.h); if
// GetState() != TFTP_IDLE post WM_TFTP_STEP again.
#pragma once

#include <cstdint>
#include <string>

#include "device/device_profile.h"
#include "device/zbn30e_profile.h"
#include "platform/async_socket.h"
#include "platform/win_types.h"
#include "tftp/received_blocks.h"
#include "tftp/tftp_errors.h"
#include "tftp/tftp_messages.h"
#include "tftp/tftp_packets.h"
#include "tftp/tftp_socket.h"

constexpr UINT TFTP_SERVER_PORT = 69;
constexpr UINT_PTR TFTP_TIMER_ID = 1;
constexpr UINT TFTP_WAIT_MS = 5000;
constexpr UINT TFTP_FLASH_WAIT_MS = 180000;
constexpr int TFTP_MAX_RESENDS = 4;

// Engine states; also the index of the status text the dialog shows.
constexpr std::int16_t TFTP_IDLE = 0;           // no transfer
constexpr std::int16_t TFTP_OPEN = 1;           // started; next step opens the socket
constexpr std::int16_t TFTP_PREPARE = 2;        // socket open; next step sets up the counters
constexpr std::int16_t TFTP_WAIT_REPLY = 3;     // request sent, waiting for the first answer
constexpr std::int16_t TFTP_SENDING = 4;        // write: DATA flowing
constexpr std::int16_t TFTP_RECEIVING = 5;      // read: DATA flowing
constexpr std::int16_t TFTP_WRITING_FLASH = 6;  // write: waiting for the final ACK while the router writes its flash
constexpr std::int16_t TFTP_FAILED = 7;         // an error ended the transfer
constexpr std::int16_t TFTP_FINISH = 8;         // next step saves (successful read) and frees received data
constexpr std::int16_t TFTP_CLOSE = 9;          // next step closes the socket

// Sub-states within states 3 to 6.
constexpr std::int16_t TFTP_SUB_NONE = 0;
constexpr std::int16_t TFTP_SUB_SEND_REQUEST = 1;
constexpr std::int16_t TFTP_SUB_SEND_DATA = 2;
constexpr std::int16_t TFTP_SUB_WAIT_ACK = 3;
constexpr std::int16_t TFTP_SUB_SEND_ACK = 4;
constexpr std::int16_t TFTP_SUB_WAIT_DATA = 5;
constexpr std::int16_t TFTP_SUB_RESEND = 6;
constexpr std::int16_t TFTP_SUB_WAIT_FINAL_ACK = 7;
constexpr std::int16_t TFTP_SUB_SEND_ERROR = 8;

// What the caller asks of the engine; Start copies it.
struct TftpRequest {
  std::int16_t direction = TFTP_WRITE;  // TFTP_WRITE or TFTP_READ
  std::int16_t fileKind = TFTP_FILE_EXEC;
  std::string serverAddress;  // dotted-decimal IPv4
  std::string configSuffix;   // "config" + "/" + suffix when not empty
};

class CTftpClient : public CAsyncSocket {
 public:
  // Every write sends the built-in image of the profile (which must outlive
  // the engine).
  explicit CTftpClient(const DeviceProfile& profile = Zbn30eProfile());
  ~CTftpClient() override;

  // Accepts a request; the owner window gets timer id 1 and the socket's
  // failure messages. Returns 0, or ERR_TFTP_OPEN (nothing changes) while the
  // socket of an earlier transfer is still open.
  int Start(const TftpRequest& request, HWND owner);
  // Advances the transfer by one step. Returns 0 or the code raised in this
  // step (GetResult keeps it).
  int Step();
  std::int16_t GetState() const { return m_nState; }
  std::int16_t GetSubState() const { return m_nSubState; }
  int GetResult() const { return m_nResult; }
  // 0 to 100: acknowledged (write) or received (read, once it succeeded)
  // bytes out of the total.
  int GetPercent() const;
  // Timer id 1 fired on the owner window.
  void OnTimerExpired();
  // Ends the transfer with code (a socket failure): state 7 at once.
  void Fail(int code);
  // The message of the last ERROR packet received from the router.
  const std::string& GetPeerErrorText() const { return m_strPeerErrorText; }

  // True when the next step can do nothing until a message arrives: the
  // engine waits for an answer, no datagram is pending and the timer has not
  // expired. Datagrams, the timer and failures all arrive as messages.
  bool IsWaitingForEvent() const;

  // True from the moment a write has every image byte acknowledged, or has
  // sent its last block, until it ends: only the final acknowledgement is
  // awaited, and the router may be writing its flash ROM already (it answers
  // the final block only once the write is over). The first waits for that
  // answer still send the last block again, but nothing else may reach the
  // router meanwhile.
  bool IsAwaitingFinalAck() const;

  // The server port the router answers from: TFTP_SERVER_PORT. Tests and the
  // benchmark point the engine at a simulated router on another port.
  void SetServerPort(UINT port) { m_nServerPort = port; }
  // Where a successful read is saved; empty by default (nothing in the
  // program reads, so nothing sets it but tests).
  void SetSavePath(const std::string& path) { m_strSavePath = path; }
  ReceivedBlockList& GetReceivedBlocks() { return m_receivedBlocks; }
  int GetRetryCount() const { return m_nRetryCount; }
  // Image bytes the router has acknowledged in this transfer (a write).
  std::int32_t GetBytesDone() const { return m_nBytesDone; }
  // Packets sent again in this transfer after a wait ran out.
  std::int32_t GetResendCount() const { return m_nResendCount; }
  WORD GetBlockNumber() const { return m_nBlockNumber; }

 private:
  // Packet operations: each sends at once and returns the send's result.
  int BuildRequest();
  int BuildData();
  int BuildAck();
  int BuildError();
  int ResendLast();
  TftpPacketKind ReceivePacket();

  void ArmTimer(UINT ms);
  void StopTimer();
  bool StillWaiting() const { return m_bTimerExpired == 0; }

  int WriteStep();
  int ReadStep();
  int WaitForAck();
  int WaitForData();
  int Finish();

  const DeviceProfile& m_profile;
  HWND m_hOwner = 0;
  int m_bTimerExpired = 0;
  UINT_PTR m_nTimer = 0;
  std::string m_strServerAddress;
  int m_bSocketOpen = 0;
  std::int16_t m_nDirection = TFTP_WRITE;
  std::int16_t m_nFileKind = TFTP_FILE_EXEC;
  std::int16_t m_nState = TFTP_IDLE;
  std::int16_t m_nSubState = TFTP_SUB_NONE;
  std::int32_t m_nOutLength = 0;
  std::int32_t m_nInLength = 0;
  std::int32_t m_nResult = 0;
  std::int16_t m_nRetryCount = 0;
  std::string m_strSavePath;
  std::string m_strConfigSuffix;
  std::int32_t m_nTotalBytes = 0;
  WORD m_nBlockNumber = 0;
  std::int32_t m_nLastDataLength = 0;
  std::int32_t m_nBytesDone = 0;
  std::int32_t m_nResendCount = 0;
  int m_bLastBlock = 0;

  UINT m_nServerPort = TFTP_SERVER_PORT;
  std::string m_strPeerErrorText;
  TftpIncoming m_incoming;
  std::uint8_t m_outPacket[TFTP_PACKET_BUFFER_SIZE] = {};
  std::uint8_t m_inPacket[TFTP_PACKET_BUFFER_SIZE] = {};
  ReceivedBlockList m_receivedBlocks;
  CTftpSocket* m_pSocket;
};
