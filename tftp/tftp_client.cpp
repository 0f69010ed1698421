/*
 * Runs one TFTP transfer as a two-level state machine: Step switches on m_nState and, from
 * TFTP_WAIT_REPLY to TFTP_WRITING_FLASH, hands over to WriteStep or ReadStep, which switch on
 * m_nSubState. A write alternates BuildData with WaitForAck, a read WaitForData with BuildAck, and
 * m_nBlockNumber decides which datagram counts as the answer. The last packet stays in m_outPacket
 * so that ResendLast can repeat it. Start comes first; success and failure both pass through
 * TFTP_FINISH and TFTP_CLOSE on the way back to TFTP_IDLE.
 */
#include "tftp/tftp_client.h"

#include "platform/message_loop.h"
#include "platform/secret_text.h"

CTftpClient::CTftpClient(const DeviceProfile& profile) : m_profile(profile), m_pSocket(new CTftpSocket) {}

// A transfer cut short by destruction has not reached TFTP_CLOSE, so the suffix is wiped here too.
// Deleting the socket also closes it.
CTftpClient::~CTftpClient() {
  platform::WipeSecret(m_strConfigSuffix);
  delete m_pSocket;
}

int CTftpClient::Start(const TftpRequest& request, HWND owner) {
  if (m_bSocketOpen != 0) return ERR_TFTP_OPEN;
  m_nDirection = request.direction;
  m_nFileKind = request.fileKind;
  m_strServerAddress = request.serverAddress;
  m_strConfigSuffix = request.configSuffix;
  m_nBlockNumber = 0;
  m_nLastDataLength = 0;
  m_nBytesDone = 0;
  m_nResendCount = 0;
  m_bLastBlock = 0;
  m_nResult = 0;
  m_nTotalBytes = 0;
  m_receivedBlocks.FreeReceivedBlocks();  // already empty: every transfer frees it when it finishes
  m_nState = TFTP_OPEN;
  m_hOwner = owner;
  return 0;
}

int CTftpClient::Step() {
  int e = 0;
  switch (m_nState) {
    case TFTP_OPEN:
      e = m_pSocket->Open(m_nServerPort, m_strServerAddress);
      if (e == 0) {
        m_bSocketOpen = 1;
        m_pSocket->SetOwner(m_hOwner);
        m_nState = TFTP_PREPARE;
      }
      break;
    case TFTP_PREPARE:
      if (m_nDirection == TFTP_WRITE) {
        m_nTotalBytes = m_profile.nImageSize;
        // The router answers a write request with ACK 0, so the count starts at 0 and WaitForAck
        // raises it to 1 for the first DATA. A read request is answered by DATA 1 directly.
        m_nBlockNumber = 0;
      } else {
        m_nBlockNumber = 1;
      }
      m_nSubState = TFTP_SUB_SEND_REQUEST;
      m_nState = TFTP_WAIT_REPLY;
      break;
    case TFTP_WAIT_REPLY:
    case TFTP_SENDING:
    case TFTP_RECEIVING:
    case TFTP_WRITING_FLASH:
      e = m_nDirection == TFTP_WRITE ? WriteStep() : ReadStep();
      break;
    case TFTP_FAILED:
      // Failure joins the normal ending, so blocks are freed and the socket is closed; the
      // non-zero m_nResult keeps Finish from saving a partial read.
      m_nState = TFTP_FINISH;
      break;
    case TFTP_FINISH:
      // If saving fails, the code below stores the error and goes to TFTP_FAILED, which leads back
      // here. m_nResult is then non-zero, so the second Finish skips the save, returns 0 and the
      // transfer can close.
      e = Finish();
      if (e == 0) m_nState = TFTP_CLOSE;
      break;
    case TFTP_CLOSE:
      if (m_bSocketOpen != 0) {
        m_pSocket->Close();
        m_bSocketOpen = 0;
        m_pSocket->SetOwner(0);
      }
      // The suffix is the administrator password: not kept past the transfer.
      platform::WipeSecret(m_strConfigSuffix);
      m_nState = TFTP_IDLE;
      break;
    default:
      return 0;
  }
  if (e != 0) {
    m_nResult = e;
    // After an allocation failure the read step has chosen to send an ERROR
    // packet next; that step then ends the transfer.
    if (e == ERR_TFTP_NO_MEMORY) return e;
    m_nSubState = TFTP_SUB_NONE;
    m_nState = TFTP_FAILED;
  }
  return e;
}

int CTftpClient::Finish() {
  int e = 0;
  if (m_nDirection == TFTP_READ && m_nResult == 0) {
    // The size of a read is known only now. Until this point the total is 0 and GetPercent reports
    // 0.
    m_nTotalBytes = m_nBytesDone;
    e = m_receivedBlocks.SaveReceivedBlocks(m_strSavePath);
  }
  m_receivedBlocks.FreeReceivedBlocks();
  return e;
}

// --- write -------------------------------------------------------------------

int CTftpClient::WriteStep() {
  int e = 0;
  switch (m_nSubState) {
    case TFTP_SUB_SEND_REQUEST:
      e = BuildRequest();
      if (e != 0) return e;
      // The retry count belongs to one packet: it restarts with each new one, while
      // TFTP_SUB_RESEND raises it.
      m_nRetryCount = 0;
      ArmTimer(TFTP_WAIT_MS);
      m_nSubState = TFTP_SUB_WAIT_ACK;
      return 0;
    case TFTP_SUB_SEND_DATA:
      e = BuildData();
      if (e != 0) return e;
      m_nRetryCount = 0;
      ArmTimer(TFTP_WAIT_MS);
      m_nSubState = TFTP_SUB_WAIT_ACK;
      return 0;
    case TFTP_SUB_WAIT_ACK:
    case TFTP_SUB_WAIT_FINAL_ACK:
      return WaitForAck();
    case TFTP_SUB_RESEND:
      e = ResendLast();
      if (e != 0) return e;
      ++m_nRetryCount;
      ArmTimer(TFTP_WAIT_MS);
      m_nSubState = TFTP_SUB_WAIT_ACK;
      return 0;
    default:
      return 0;
  }
}

int CTftpClient::WaitForAck() {
  if (m_pSocket->IsReady() != 0) {
    // A datagram that arrived is handled before the timer is looked at, so
    // an answer that comes just after the expiry still counts.
    switch (ReceivePacket()) {
      // Only an ACK for the current block gets here. A repeated ACK for an earlier block is
      // classified as None, so it cannot cause a DATA packet to be sent twice.
      case TftpPacketKind::Ack:
        ++m_nBlockNumber;
        // ACK 0 adds nothing because Start cleared m_nLastDataLength. With blocks of 512 and 488
        // bytes, ACK 1 brings the sum to 512 and ACK 2 to 1000.
        m_nBytesDone += m_nLastDataLength;
        StopTimer();
        if (m_bLastBlock != 0) {
          m_nSubState = TFTP_SUB_NONE;
          m_nState = TFTP_FINISH;
        } else {
          m_nSubState = TFTP_SUB_SEND_DATA;
          if (m_nState == TFTP_WAIT_REPLY) m_nState = TFTP_SENDING;
        }
        return 0;
      case TftpPacketKind::Error:
        StopTimer();
        return ERR_TFTP_PEER_ERROR;
      default:
        return 0;  // anything else is dropped; the timer keeps running
    }
  }
  if (StillWaiting()) return 0;
  StopTimer();
  // This check must precede the retry test: the retries are used up and m_bLastBlock is set by
  // now, so the branch below would otherwise start the flash wait again without end.
  if (m_nSubState == TFTP_SUB_WAIT_FINAL_ACK) return ERR_TFTP_TIMEOUT;
  // One send and four resends give five waits of 5 seconds, so an ordinary block times out after
  // about 25 seconds. The last block gets a further 180 seconds.
  if (m_nRetryCount < TFTP_MAX_RESENDS) {
    m_nSubState = TFTP_SUB_RESEND;
  } else if (m_bLastBlock != 0) {
    // The router answers the final block only once it has written the image
    // into its flash ROM: wait for it, without sending it again.
    ArmTimer(TFTP_FLASH_WAIT_MS);
    m_nSubState = TFTP_SUB_WAIT_FINAL_ACK;
    m_nState = TFTP_WRITING_FLASH;
  } else {
    return ERR_TFTP_TIMEOUT;
  }
  return 0;
}

// --- read --------------------------------------------------------------------

int CTftpClient::ReadStep() {
  int e = 0;
  switch (m_nSubState) {
    case TFTP_SUB_SEND_REQUEST:
      e = BuildRequest();
      if (e != 0) return e;
      m_nRetryCount = 0;
      ArmTimer(TFTP_WAIT_MS);
      m_nSubState = TFTP_SUB_WAIT_DATA;
      return 0;
    case TFTP_SUB_SEND_ACK:
      e = BuildAck();
      if (e != 0) return e;
      // Raised only after BuildAck has used it: DATA 1 is answered with ACK 1, then block 2 is
      // awaited. If that ACK is lost, the router's repeated DATA 1 is dropped and the timer makes
      // ResendLast send ACK 1 again.
      ++m_nBlockNumber;
      m_nRetryCount = 0;
      if (m_bLastBlock != 0) {
        // The final ACK is sent once and not repeated.
        m_nSubState = TFTP_SUB_NONE;
        m_nState = TFTP_FINISH;
      } else {
        ArmTimer(TFTP_WAIT_MS);
        m_nSubState = TFTP_SUB_WAIT_DATA;
      }
      return 0;
    case TFTP_SUB_WAIT_DATA:
      return WaitForData();
    case TFTP_SUB_RESEND:
      e = ResendLast();
      if (e != 0) return e;
      ++m_nRetryCount;
      ArmTimer(TFTP_WAIT_MS);
      m_nSubState = TFTP_SUB_WAIT_DATA;
      return 0;
    case TFTP_SUB_SEND_ERROR:
      e = BuildError();
      if (e != 0) return e;
      m_nSubState = TFTP_SUB_NONE;
      m_nState = TFTP_FAILED;
      // Returning 0 leaves the out-of-memory code in m_nResult, since Step stores only non-zero
      // codes.
      return 0;
    default:
      return 0;
  }
}

int CTftpClient::WaitForData() {
  if (m_pSocket->IsReady() != 0) {
    switch (ReceivePacket()) {
      case TftpPacketKind::Data: {
        int stored = 0;
        bool last = false;
        // The payload points into m_inPacket, which the next ReceivePacket overwrites, so it is
        // stored before anything else happens.
        int e = m_receivedBlocks.AppendReceivedBlock(m_incoming.payload, m_incoming.payloadLength, &stored, &last);
        if (e == ERR_TFTP_NO_MEMORY) {
          m_nSubState = TFTP_SUB_SEND_ERROR;
          return e;
        }
        m_nLastDataLength = stored;
        m_nBytesDone += stored;
        // A payload under 512 bytes ends the file, so a file of 1024 bytes ends with a third,
        // empty DATA packet.
        if (last) m_bLastBlock = 1;
        StopTimer();
        m_nSubState = TFTP_SUB_SEND_ACK;
        if (m_nState == TFTP_WAIT_REPLY) m_nState = TFTP_RECEIVING;
        return 0;
      }
      case TftpPacketKind::Error:
        StopTimer();
        return ERR_TFTP_PEER_ERROR;
      default:
        return 0;
    }
  }
  if (StillWaiting()) return 0;
  StopTimer();
  if (m_nRetryCount < TFTP_MAX_RESENDS) {
    m_nSubState = TFTP_SUB_RESEND;
    return 0;
  }
  return ERR_TFTP_TIMEOUT;
}

// --- packets -----------------------------------------------------------------

int CTftpClient::BuildRequest() {
  m_nOutLength = BuildRequestPacket(m_outPacket, m_nDirection, m_nFileKind, m_strConfigSuffix);
  // A suffix too long for one datagram cannot be requested at all.
  if (m_nOutLength == 0) return ERR_TFTP_DEVICE;
  return m_pSocket->Send(m_strServerAddress, m_outPacket, m_nOutLength);
}

int CTftpClient::BuildData() {
  // Every write sends the built-in image.
  const TftpBlock* block = GetImageBlock(m_profile, m_nBlockNumber);
  // Without a block an empty DATA packet goes out. An image made up only of full blocks needs it,
  // because only a length below TFTP_BLOCK_SIZE marks the end.
  int length = block != nullptr ? block->length : 0;
  m_nOutLength = BuildDataPacket(m_outPacket, m_nBlockNumber, block != nullptr ? block->data : nullptr, length);
  m_nLastDataLength = length;
  if (length < TFTP_BLOCK_SIZE) m_bLastBlock = 1;
  return m_pSocket->Send(m_strServerAddress, m_outPacket, m_nOutLength);
}

int CTftpClient::BuildAck() {
  m_nOutLength = BuildAckPacket(m_outPacket, m_nBlockNumber);
  return m_pSocket->Send(m_strServerAddress, m_outPacket, m_nOutLength);
}

int CTftpClient::BuildError() {
  // Relies on Step having stored the failure in m_nResult one step earlier.
  m_nOutLength = BuildErrorPacket(m_outPacket, m_nResult);
  return m_pSocket->Send(m_strServerAddress, m_outPacket, m_nOutLength);
}

int CTftpClient::ResendLast() {
  // Counts over the whole transfer, unlike m_nRetryCount, and includes a resend whose send fails.
  ++m_nResendCount;
  return m_pSocket->Send(m_strServerAddress, m_outPacket, m_nOutLength);
}

TftpPacketKind CTftpClient::ReceivePacket() {
  // Passed in as the room available and returned as the bytes copied. Receive also empties the
  // socket's slot, so one datagram is handled once.
  int length = TFTP_MAX_DATAGRAM;
  m_pSocket->Receive(m_inPacket, &length);
  m_nInLength = length;
  m_incoming = ClassifyPacket(m_inPacket, m_nInLength, m_nBlockNumber);
  if (m_incoming.kind == TftpPacketKind::Error) m_strPeerErrorText = m_incoming.errorText;
  return m_incoming.kind;
}

// --- timer, failure, progress ------------------------------------------------

void CTftpClient::ArmTimer(UINT ms) {
  // Cleared before the timer starts, or the previous expiry would end the new wait at once.
  // Without an owner window no timer is set.
  m_bTimerExpired = 0;
  if (ms > 0 && m_hOwner != 0) m_nTimer = ::SetTimer(m_hOwner, TFTP_TIMER_ID, ms);
}

void CTftpClient::StopTimer() {
  if (m_nTimer != 0 && m_hOwner != 0) {
    ::KillTimer(m_hOwner, m_nTimer);
    m_nTimer = 0;
  }
}

void CTftpClient::OnTimerExpired() {
  // StopTimer leaves this flag alone, so the expiry stays visible to the next step until ArmTimer
  // clears it.
  m_bTimerExpired = 1;
  StopTimer();  // every arming fires at most once
}

// The code must not be 0: Finish takes a zero result as success and would save an incomplete read.
void CTftpClient::Fail(int code) {
  m_nSubState = TFTP_SUB_NONE;
  m_nResult = code;
  m_nState = TFTP_FAILED;
}

int CTftpClient::GetPercent() const {
  // Covers a read still under way, whose total is 0, and so also guards the division.
  if (m_nBytesDone == 0 || m_nTotalBytes == 0) return 0;
  // 64-bit product: a long read would overflow 32 bits.
  std::int64_t percent = static_cast<std::int64_t>(m_nBytesDone) * 100 / m_nTotalBytes;
  return percent > 100 ? 100 : static_cast<int>(percent);
}

bool CTftpClient::IsWaitingForEvent() const {
  // Depends on the waiting states being numbered 3 to 6 without a gap. In the other states a step
  // either has work to do or the engine is idle.
  if (m_nState < TFTP_WAIT_REPLY || m_nState > TFTP_WRITING_FLASH) return false;
  bool waitSub = m_nDirection == TFTP_WRITE
                     ? (m_nSubState == TFTP_SUB_WAIT_ACK || m_nSubState == TFTP_SUB_WAIT_FINAL_ACK)
                     : m_nSubState == TFTP_SUB_WAIT_DATA;
  return waitSub && m_pSocket->IsReady() == 0 && StillWaiting();
}

bool CTftpClient::IsAwaitingFinalAck() const {
  if (m_nDirection != TFTP_WRITE) return false;
  if (m_nState < TFTP_WAIT_REPLY || m_nState > TFTP_WRITING_FLASH) return false;
  // The second test covers a full-block image: after 1024 of 1024 bytes are acknowledged, the
  // empty last packet may not have been sent and m_bLastBlock is still 0. A total of 0 must not
  // pass as complete.
  return m_bLastBlock != 0 || (m_nTotalBytes > 0 && m_nBytesDone >= m_nTotalBytes);
}
