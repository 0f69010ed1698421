// One simulated router: its console and TFTP server on one loopback
// address, with its own log. A fleet is several of these on one loop.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tools/router-sim/router_state.h"
#include "tools/router-sim/sim_event_loop.h"
#include "tools/router-sim/sim_log.h"
#include "tools/router-sim/sim_options.h"
#include "tools/router-sim/telnet_server.h"
#include "tools/router-sim/tftp_server.h"

namespace routersim {

class CSimRouter {
 public:
  // options must outlive the router.
  CSimRouter(CSimEventLoop& loop, const SimOptions& options);
  ~CSimRouter();
  CSimRouter(const CSimRouter&) = delete;
  CSimRouter& operator=(const CSimRouter&) = delete;

  // Opens the log and starts the enabled servers. In a fleet the store dir
  // is made when missing and every log line names the router's address.
  bool Start(bool bInFleet, std::string& strError);
  int TelnetPort() const { return m_pTelnet ? m_pTelnet->Port() : 0; }
  int TftpPort() const { return m_pTftp ? m_pTftp->Port() : 0; }
  // Called once when the router has served its --max-sessions sessions.
  void SetOnAllSessionsDone(std::function<void()> fn);
  CSimLog& Log() { return m_log; }
  const RouterState& State() const { return m_state; }

 private:
  enum class Life { UP, DOWN, GONE };
  // After the final ACK of an image: the restart of --restart-after-flash.
  void OnImageWritten();
  void GoDown(const std::string& strWhy);
  void ComeUp(bool bNewRevision);
  // Rewrites the --state file (through a temporary file and a rename).
  void WriteState();

  CSimEventLoop& m_loop;
  const SimOptions& m_options;
  CSimLog m_log;
  RouterState m_state;  // before the servers, which hold it
  std::unique_ptr<CTelnetServer> m_pTelnet;
  std::unique_ptr<CTftpServer> m_pTftp;
  bool m_bAllSessionsDone = false;
  Life m_life = Life::UP;
  int m_nImagesWritten = 0;
  uint64_t m_nUpTimer = 0;
};

}  // namespace routersim
