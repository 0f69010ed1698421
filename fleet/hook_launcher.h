// How an event hook's command runs. The real launcher starts it as a child
// process (hook_process.h); tests drive hooks of their own.
#pragma once

#include <poll.h>

#include <memory>
#include <string>
#include <vector>

#include "fleet/child_spawn.h"

namespace fleet {

// How the command ended (and the last line it wrote on its standard error).
using HookExit = ChildExit;

// Told once, last, from the hook's OnReady (or by whoever drives a hook
// that has no descriptors); never from Kill.
class IHookListener {
 public:
  virtual ~IHookListener() = default;
  virtual void OnHookExit(const HookExit& exit) = 0;
};

class IHook {
 public:
  virtual ~IHook() = default;
  // Appends the descriptors it wants watched.
  virtual void Descriptors(std::vector<pollfd>& vecFds) const = 0;
  // One of them is ready: true when it was the hook's.
  virtual bool OnReady(int nFd, short nEvents) = 0;
  // Ends it, and all it started, at once; its exit is still told.
  virtual void Kill() = 0;
};

class IHookLauncher {
 public:
  virtual ~IHookLauncher() = default;
  // Starts the command with strInput on its standard input; nullptr with
  // strWhy when it cannot be started.
  virtual std::unique_ptr<IHook> Start(const std::string& strInput, IHookListener& listener, std::string& strWhy) = 0;
};

}  // namespace fleet
