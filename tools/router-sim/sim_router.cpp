/*
 * Ties one router's console, TFTP server and log into one life cycle on a shared event loop. Start
 * builds the enabled servers; an offline period or a finished image takes them down through
 * GoDown, and a timer brings them back through ComeUp. m_nUpTimer holds that one pending return, 0
 * meaning none. The console works on the same m_state that ComeUp changes, and WriteState mirrors
 * it to disk.
 */
#include "tools/router-sim/sim_router.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace routersim {

CSimRouter::CSimRouter(CSimEventLoop& loop, const SimOptions& options) : m_loop(loop), m_options(options) {
  m_state.strTftpHost = options.strTftpHost;
  m_state.strRevision = options.strRevision;
  m_state.onChanged = [this] {
    m_log.Line("console: tftp host set to " + m_state.strTftpHost);
    WriteState();
  };
}

CSimRouter::~CSimRouter() {
  if (m_nUpTimer) m_loop.CancelTimer(m_nUpTimer);
}

bool CSimRouter::Start(bool bInFleet, std::string& strError) {
  if (bInFleet) {
    m_log.SetPrefix(m_options.strBind);
    if (mkdir(m_options.strStoreDir.c_str(), 0755) != 0 && errno != EEXIST) {
      strError = "cannot make store dir " + m_options.strStoreDir + ": " + strerror(errno);
      return false;
    }
  }
  if (!m_log.Open(m_options.strLog)) {
    strError = "cannot open log " + m_options.strLog + ": " + strerror(errno);
    return false;
  }
  if (m_options.bTelnet) {
    m_pTelnet = std::make_unique<CTelnetServer>(m_loop, m_options, m_log, m_state);
    if (!m_pTelnet->Start(strError)) return false;
  }
  if (m_options.bTftp) {
    m_pTftp = std::make_unique<CTftpServer>(m_loop, m_options, m_log);
    if (!m_pTftp->Start(strError)) return false;
    m_pTftp->SetOnImageWritten([this] { OnImageWritten(); });
  }
  // The servers start first even when the router begins offline: the console has then settled its
  // port, and coming up uses that same number again.
  if (m_options.nOfflineForMs > 0) {
    GoDown("offline for " + std::to_string(m_options.nOfflineForMs) + " ms");
    m_nUpTimer = m_loop.AddTimer(m_options.nOfflineForMs, [this] {
      m_nUpTimer = 0;
      ComeUp(false);
    });
  }
  WriteState();
  return true;
}

void CSimRouter::OnImageWritten() {
  ++m_nImagesWritten;
  // A negative delay only counts the image. Once GONE, a later image must not schedule a return
  // either.
  if (m_options.nRestartAfterFlashMs < 0 || m_life == Life::GONE) {
    WriteState();
    return;
  }
  // An older timer, left running, could bring the router up before the new delay is over.
  if (m_nUpTimer) m_loop.CancelTimer(m_nUpTimer);
  m_nUpTimer = 0;
  if (m_options.nRestartAfterFlashMs == kNever) {
    GoDown("restarting after the flash write, never to come back");
    // GoDown has set DOWN and written it, so GONE comes after it and needs a second write.
    m_life = Life::GONE;
    WriteState();
    return;
  }
  GoDown("restarting after the flash write, back in " + std::to_string(m_options.nRestartAfterFlashMs) + " ms");
  m_nUpTimer = m_loop.AddTimer(m_options.nRestartAfterFlashMs, [this] {
    m_nUpTimer = 0;
    ComeUp(true);
  });
}

void CSimRouter::GoDown(const std::string& strWhy) {
  m_log.Line("router down: " + strWhy);
  m_life = Life::DOWN;
  if (m_pTelnet) m_pTelnet->Down();
  if (m_pTftp) m_pTftp->SetDown(true);
  WriteState();
}

void CSimRouter::ComeUp(bool bNewRevision) {
  // Set before the console listens again, so that new sessions start with it. An offline period
  // passes false and keeps the old revision.
  if (bNewRevision && !m_options.bKeepRevisionAfterFlash) m_state.strRevision = m_options.strRevisionAfterFlash;
  m_life = Life::UP;
  std::string strError;
  if (m_pTelnet && !m_pTelnet->Up(strError)) m_log.Line("router up, but its console cannot listen: " + strError);
  if (m_pTftp) m_pTftp->SetDown(false);
  m_log.Line("router up: revision " + m_state.strRevision);
  WriteState();
}

void CSimRouter::WriteState() {
  if (m_options.strStateFile.empty()) return;
  static const char* const LIFE_NAMES[] = {"up", "down", "gone"};
  std::string strText = "tftp_host=" + m_state.strTftpHost + "\n" + "revision=" + m_state.strRevision + "\n" +
                        "console=" + LIFE_NAMES[static_cast<int>(m_life)] + "\n" +
                        "images_written=" + std::to_string(m_nImagesWritten) + "\n";
  std::string strTemp = m_options.strStateFile + ".new";
  FILE* pFile = fopen(strTemp.c_str(), "we");
  if (!pFile) {
    m_log.Line("cannot write the state file " + strTemp + ": " + strerror(errno));
    return;
  }
  bool bOk = fwrite(strText.data(), 1, strText.size(), pFile) == strText.size();
  // fclose flushes the buffer and can report a failed write. It stands left of bOk so that the
  // file is closed even after a short fwrite.
  bOk = fclose(pFile) == 0 && bOk;
  if (!bOk || rename(strTemp.c_str(), m_options.strStateFile.c_str()) != 0)
    m_log.Line("cannot write the state file " + m_options.strStateFile + ": " + strerror(errno));
}

void CSimRouter::SetOnAllSessionsDone(std::function<void()> fn) {
  if (!m_pTelnet) return;
  // The console calls back at each session end from the limit on; the flag lets only the first
  // through to fn.
  m_pTelnet->SetOnAllSessionsDone([this, fn = std::move(fn)] {
    if (m_bAllSessionsDone) return;
    m_bAllSessionsDone = true;
    fn();
  });
}

}  // namespace routersim
