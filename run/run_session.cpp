/*
 * Passes the run's requests on to the console session and the TFTP engine it owns, and sorts the
 * owner window's messages and timers to whichever of the two they belong to. The owner has to
 * forward both kinds, because console data, socket errors and timeouts come in through
 * HandleMessage and HandleTimer. A console error is offered to the console first, and is handed
 * back for showing only when no exchange took it.
 */
#include "run/run_session.h"

#include "tftp/tftp_step_pacer.h"

int CRunSession::ConnectConsole(CWnd* pOwner, const ConnectParams& params) {
  return m_console.Connect(pOwner, params);
}

void CRunSession::DisconnectConsole() { m_console.Disconnect(); }

int CRunSession::ReadTftpHost(int& nMode, std::string& strAddress) {
  return m_console.ReadTftpHost(nMode, strAddress);
}

void CRunSession::GetLocalAddress(std::string& strAddress) { m_console.GetLocalAddress(strAddress); }

int CRunSession::SetTftpHost(int nMode, const std::string& strAddress) {
  return m_console.SetTftpHost(nMode, strAddress);
}

void CRunSession::AbortConsoleExchange(int nCode) { m_console.AbortExchange(nCode); }

std::optional<std::string> CRunSession::GetFirmwareRevision() const { return m_console.GetFirmwareRevision(); }

int CRunSession::StartTransfer(const TftpRequest& request, HWND hOwner) { return m_tftp.Start(request, hOwner); }

void CRunSession::StepTransfer() { m_tftp.Step(); }

std::int16_t CRunSession::GetTransferState() const { return m_tftp.GetState(); }

int CRunSession::GetTransferPercent() const { return m_tftp.GetPercent(); }

int CRunSession::GetTransferResult() const { return m_tftp.GetResult(); }

const std::string& CRunSession::GetTransferPeerErrorText() const { return m_tftp.GetPeerErrorText(); }

void CRunSession::FailTransfer(int nCode) { m_tftp.Fail(nCode); }

bool CRunSession::IsTransferAwaitingFinalAck() const { return m_tftp.IsAwaitingFinalAck(); }

void CRunSession::WaitForTransferActivity() { WaitForTftpActivity(m_tftp); }

bool CRunSession::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, int& nCodeToShow) {
  nCodeToShow = 0;
  switch (message) {
    case WM_CONSOLE_EVENT:
      if (wParam == CONSOLE_EVENT_DATA) {
        m_console.OnConsoleData();
      } else if (wParam == CONSOLE_EVENT_ERROR) {
        nCodeToShow = TakeConsoleEvent(static_cast<int>(lParam));
      }
      // True whatever wParam holds: the message id alone decides that it belongs to the session.
      return true;
    case WM_CONSOLE_SOCKET_EVENT:
      if (wParam == CONSOLE_EVENT_ERROR) nCodeToShow = TakeConsoleEvent(static_cast<int>(lParam));
      return true;
    case WM_TFTP_SOCKET_EVENT:
      // Goes to the engine and leaves nCodeToShow at 0, so a transfer error is not reported as a
      // console error.
      if (wParam == TFTP_SOCKET_EVENT_ERROR) m_tftp.Fail(static_cast<int>(lParam));
      return true;
    default:
      return false;
  }
}

bool CRunSession::HandleTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == TFTP_TIMER_ID) {
    m_tftp.OnTimerExpired();
    return true;
  }
  if (nIDEvent == CONSOLE_REPLY_TIMER_ID) {
    m_console.OnReplyTimer();
    return true;
  }
  // Not one of the session's timers; the owner can try its other users of the window.
  return false;
}

int CRunSession::TakeConsoleEvent(int nCode) {
  // The console's result, not the code passed in, decides what follows.
  int nResult = m_console.OnConsoleEvent(nCode);
  if (nResult == 0) return 0;  // no session, or a waiting exchange took it
  // The code is returned either way: 0x8005 has bit 0x8000 set and closes the session first, while
  // 0x0005 leaves it open.
  if (nResult & 0x8000) m_console.Disconnect();
  return nResult;
}
