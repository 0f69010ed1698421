#include "fleet/child_reporter.h"

#include "fleet/fleet_protocol.h"
#include "platform/fd_output.h"

namespace fleet {

void CChildReporter::Status(const std::string& strText, std::int64_t nNowMs) {
  if (strText == m_strStatus) return;
  SendPendingPercent(nNowMs);
  m_strStatus = strText;
  platform::WriteAll(m_nFd, ChildStatusLine(strText));
}

void CChildReporter::Percent(int nPercent, std::int64_t nNowMs) {
  if (nPercent == m_nPercent) return;
  m_nPercent = nPercent;
  if (m_nSentPercent < 0 || nPercent / 10 != m_nSentPercent / 10 || nPercent == 100 ||
      nNowMs - m_nSentMs >= PERCENT_EVERY_MS)
    SendPercent(nNowMs);
}

void CChildReporter::Finish(std::int64_t nNowMs) { SendPendingPercent(nNowMs); }

void CChildReporter::Tick(int nFlashSeconds, std::int64_t nNowMs) {
  SendPendingPercent(nNowMs);
  if (nFlashSeconds < 0 || nFlashSeconds == m_nFlashSeconds) return;
  m_nFlashSeconds = nFlashSeconds;
  platform::WriteAll(m_nFd, ChildFlashLine(nFlashSeconds));
}

void CChildReporter::Progress(const ReportLine& now, const char* pszPhase, bool bRevisionKnown) {
  if (bRevisionKnown && !m_bRevisionTold) {
    m_bRevisionTold = true;
    platform::WriteAll(m_nFd, ChildRevisionLine(now.revisionBefore.value_or("")));
  }
  platform::WriteAll(m_nFd, ChildPhaseLine(pszPhase));
  if (now.tftpHostBefore) platform::WriteAll(m_nFd, ChildTftpHostLine(TftpHostJson(now.tftpHostBefore)));
}

void CChildReporter::Report(const ReportLine& line) {
  platform::WriteAll(m_nFd, ChildReportLine(WriteReportLine(line)));
}

void CChildReporter::SendPercent(std::int64_t nNowMs) {
  m_nSentPercent = m_nPercent;
  m_nSentMs = nNowMs;
  platform::WriteAll(m_nFd, ChildPercentLine(m_nPercent));
}

void CChildReporter::SendPendingPercent(std::int64_t nNowMs) {
  if (m_nPercent >= 0 && m_nPercent != m_nSentPercent) SendPercent(nNowMs);
}

}  // namespace fleet
