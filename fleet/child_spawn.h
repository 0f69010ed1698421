// Starting a child process that the fleet's parent watches from its loop
// (a router's run, an event hook): in a process group of its own, so that
// Ctrl-C on the terminal reaches the parent only (which passes it on) and
// the child can be ended with all it started; the stopping signals at their
// defaults and none blocked; its standard input, output and error on the
// descriptors given. Its end is seen on a pidfd, so that the host needs no
// SIGCHLD handler. The parent's own descriptors are close-on-exec: the
// child inherits none of them.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace fleet {

struct ChildStreams {
  int nIn = -1;
  int nOut = -1;
  int nErr = -1;
};

// The child's pid, or -1 with errno. bSearchPath: a program named without
// a slash is looked for in PATH.
pid_t SpawnChild(const std::string& strProgram, std::vector<std::string> vecArgs, const ChildStreams& streams,
                 bool bSearchPath = false);

// A descriptor of the child's own (Linux 5.3): readable once it has ended.
int PidFdOf(pid_t pid);

// The pidfd of a child SpawnChild gave (pid -1: it did not start, errno
// says why); -1 with the reason, a child that cannot be watched being
// killed and waited for.
int WatchedChild(pid_t pid, std::string& strWhy);

// How a child ended.
struct ChildExit {
  bool bSignaled = false;
  int nValue = 0;                // its exit status, or the signal that ended it
  std::string strLastErrorLine;  // the last line it wrote for people ("": none)
};

// A child from its start until it is reaped, by its pid and pidfd (both
// its own until then: a signal reaches its whole group only while it is
// not reaped, so its number cannot have been given to another process).
// One still running when this goes is killed and waited for.
class CChild {
 public:
  CChild(pid_t pid, int nPidFd) : m_pid(pid), m_nPidFd(nPidFd) {}
  ~CChild();
  CChild(const CChild&) = delete;
  CChild& operator=(const CChild&) = delete;

  int PidFd() const { return m_nPidFd; }
  bool IsReaped() const { return m_bReaped; }
  void Signal(int nSignal);
  // Reaps it when it has ended (its pidfd readable): true with how it ended.
  bool Reap(ChildExit& exit);

 private:
  pid_t m_pid;
  int m_nPidFd;
  bool m_bReaped = false;
};

// Reads what the pipe (non-blocking) holds now, handing each part to
// onData; at its end (or on an error) closes it and sets nFd to -1.
void ReadPipe(int& nFd, const std::function<void(const char* pData, std::size_t nSize)>& onData);

// Closes the descriptor if open, and sets it to -1.
void CloseFd(int& nFd);

// The end of what a child wrote for people (its standard error), for the
// last line of it.
class CErrorTail {
 public:
  static constexpr std::size_t KEPT = 2048;
  void Append(const char* pData, std::size_t nSize);
  std::string LastLine() const;

 private:
  std::string m_strTail;
};

}  // namespace fleet
