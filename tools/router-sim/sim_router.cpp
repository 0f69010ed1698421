#include "tools/router-sim/sim_router.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace routersim {

CSimRouter::CSimRouter(CSimEventLoop& loop, const SimOptions& options) : m_loop(loop), m_options(options) {}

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
    m_pTelnet = std::make_unique<CTelnetServer>(m_loop, m_options, m_log);
    if (!m_pTelnet->Start(strError)) return false;
  }
  if (m_options.bTftp) {
    m_pTftp = std::make_unique<CTftpServer>(m_loop, m_options, m_log);
    if (!m_pTftp->Start(strError)) return false;
  }
  return true;
}

void CSimRouter::SetOnAllSessionsDone(std::function<void()> fn) {
  if (!m_pTelnet) return;
  m_pTelnet->SetOnAllSessionsDone([this, fn = std::move(fn)] {
    if (m_bAllSessionsDone) return;
    m_bAllSessionsDone = true;
    fn();
  });
}

}  // namespace routersim
