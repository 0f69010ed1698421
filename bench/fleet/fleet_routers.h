// The simulated routers a fleet benchmark upgrades: 127.0.1.1 ... 127.0.1.N,
// each served by a router-sim process of its own, as each router of a real
// fleet is a machine of its own. One process serving them all (router-sim
// --fleet) is one thread: from four cores up it is busy the whole time a
// fleet runs, and the fleet's time beyond one router is then that process's
// own, nearly all of it kernel time spent handing each answer to a client
// and waking it. That cost falls when the clients keep their cores busier,
// so a client that does more work could make the whole fleet finish sooner,
// and no floor of leaner clients bounded the program from below.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/router_sim_child.h"

std::string FleetAddress(int n);

class FleetRouters {
 public:
  // nRouters routers with the login and administrator password strPassword,
  // storing what they receive under strStoreDir/<address>/; each holds its
  // final acknowledgement back nFlashMs (0: answers it at once).
  FleetRouters(const std::string& strSim, const std::string& strStoreDir, const std::string& strPassword,
               int nRouters, int nFlashMs);

  bool Ready() const { return m_bReady; }
  // The CPU time all of them have had so far.
  double CpuMs() const;

 private:
  std::vector<std::unique_ptr<RouterSimChild>> m_vecSims;
  bool m_bReady = false;
};
