// The real launcher: each router's run is a child process of this same
// program (its `--child` mode, argv from the fleet's kind), in a process
// group of its own, with the passwords on its standard input and never on
// its command line. Its machine lines come on its standard output, its
// lines for people on its standard error; its end is seen on a pidfd, so
// the host needs no SIGCHLD handler and the run is reaped by itself.
#pragma once

#include <string>

#include "fleet/fleet_kind.h"
#include "fleet/run_launcher.h"

namespace fleet {

class CProcessLauncher final : public IRunLauncher {
 public:
  CProcessLauncher(std::string strExecutable, const IFleetKind& kind)
      : m_strExecutable(std::move(strExecutable)), m_kind(kind) {}

  std::unique_ptr<IRun> Start(const RunRequest& request, IRunListener& listener, std::string& strWhy) override;

 private:
  std::string m_strExecutable;
  const IFleetKind& m_kind;
};

}  // namespace fleet
