#include "fleet_routers.h"

#include <sys/stat.h>

#include "bench/common/measured_command.h"

std::string FleetAddress(int n) { return "127.0.1." + std::to_string(n); }

FleetRouters::FleetRouters(const std::string& strSim, const std::string& strStoreDir, const std::string& strPassword,
                           int nRouters, int nFlashMs) {
  m_bReady = true;
  for (int n = 1; n <= nRouters && m_bReady; ++n) {
    const std::string strAddress = FleetAddress(n);
    const std::string strStore = strStoreDir + "/" + strAddress;
    mkdir(strStore.c_str(), 0700);
    std::vector<std::string> vecArgs = {strSim,       "--bind",           strAddress,  "--store-dir",
                                        strStore,     "--login-password", strPassword, "--admin-password",
                                        strPassword};
    if (nFlashMs > 0) vecArgs.insert(vecArgs.end(), {"--tftp-delay-final-ack", std::to_string(nFlashMs)});
    m_vecSims.push_back(std::make_unique<RouterSimChild>(vecArgs));
    m_bReady = m_vecSims.back()->ReadyLine().rfind("READY ", 0) == 0;
  }
}

double FleetRouters::CpuMs() const {
  double dMs = 0;
  for (const std::unique_ptr<RouterSimChild>& sim : m_vecSims) dMs += ProcCpuMs(sim->Pid(), false);
  return dMs;
}
