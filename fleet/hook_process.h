// The real hook launcher: the command as given (a program and its
// arguments, no shell; a program named without a slash is looked for in
// PATH) as a child process in a process group of its own, with the
// parent's environment (which holds no password: none is ever taken from
// it). The event is written to its standard input without blocking, as the
// pipe takes it, and the pipe closed; its standard output is thrown away;
// of its standard error the last line is kept for the report of a failure.
// Its end is seen on a pidfd. The host ignores SIGPIPE (a hook that leaves
// its input unread must not end the fleet), as the fleet's loop does.
#pragma once

#include <string>
#include <vector>

#include "fleet/hook_launcher.h"

namespace fleet {

class CHookProcessLauncher final : public IHookLauncher {
 public:
  explicit CHookProcessLauncher(std::vector<std::string> vecCommand) : m_vecCommand(std::move(vecCommand)) {}
  std::unique_ptr<IHook> Start(const std::string& strInput, IHookListener& listener, std::string& strWhy) override;

 private:
  std::vector<std::string> m_vecCommand;
};

// Whether strProgram names a program that can be run: a path with a slash
// that is an executable file, or a name found so in PATH.
bool IsRunnableProgram(const std::string& strProgram);

}  // namespace fleet
