// How the engine starts one router's run and hears from it. The real
// launcher runs each as a child process (process_launcher.h); tests drive
// runs of their own. A run speaks the child protocol's events
// (fleet_protocol.h), whatever carries them.
#pragma once

#include <poll.h>

#include <memory>
#include <string>
#include <vector>

#include "fleet/child_spawn.h"
#include "fleet/fleet_protocol.h"
#include "fleet/fleet_settings.h"

namespace fleet {

struct RunRequest {
  const FleetJob& job;
  bool bCleanupOnly = false;  // the clean-up alone of a run that died
  int nTry = 1;
  bool bSoakCheck = false;  // after its wave's soak: a check of the router, changing nothing
};

// How a run's process ended.
using RunExit = ChildExit;

// What a run tells. Called only from the run's OnReady, or by whoever
// drives a run that has no descriptors; never from Stop or Kill.
class IRunListener {
 public:
  virtual ~IRunListener() = default;
  virtual void OnRunEvent(const ChildEvent& event) = 0;
  // It said something that is no event (a sign of life).
  virtual void OnRunAlive() = 0;
  // Last, once.
  virtual void OnRunExit(const RunExit& exit) = 0;
};

class IRun {
 public:
  virtual ~IRun() = default;
  // Appends the descriptors it wants watched.
  virtual void Descriptors(std::vector<pollfd>& vecFds) const = 0;
  // One of them is ready: true when it was the run's.
  virtual bool OnReady(int nFd, short nEvents) = 0;
  // The first stop, passed on: the run stops as a single run does on Ctrl-C.
  virtual void Stop() = 0;
  // Ends it at once; its exit is still told.
  virtual void Kill() = 0;
};

class IRunLauncher {
 public:
  virtual ~IRunLauncher() = default;
  // Starts the run; nullptr with strWhy when it cannot be started.
  virtual std::unique_ptr<IRun> Start(const RunRequest& request, IRunListener& listener, std::string& strWhy) = 0;
};

}  // namespace fleet
