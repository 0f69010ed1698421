#include "fleet/child_spawn.h"

#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

extern char** environ;

namespace fleet {

namespace {

void SetChildAttributes(posix_spawnattr_t& attr) {
  posix_spawnattr_init(&attr);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int nSignal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGWINCH, SIGPIPE}) sigaddset(&defaults, nSignal);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

}  // namespace

pid_t SpawnChild(const std::string& strProgram, std::vector<std::string> vecArgs, const ChildStreams& streams,
                 bool bSearchPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, streams.nIn, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, streams.nOut, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, streams.nErr, STDERR_FILENO);
  posix_spawnattr_t attr;
  SetChildAttributes(attr);
  std::vector<char*> argv;
  for (std::string& s : vecArgs) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int nRc = bSearchPath ? posix_spawnp(&pid, strProgram.c_str(), &actions, &attr, argv.data(), environ)
                              : posix_spawn(&pid, strProgram.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (nRc != 0) errno = nRc;
  return nRc == 0 ? pid : -1;
}

int PidFdOf(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

int WatchedChild(pid_t pid, std::string& strWhy) {
  const int nPidFd = pid > 0 ? PidFdOf(pid) : -1;
  if (nPidFd >= 0) return nPidFd;
  strWhy = strerror(errno);
  if (pid > 0) {
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return -1;
}

CChild::~CChild() {
  if (!m_bReaped) {
    Signal(SIGKILL);
    siginfo_t info{};
    while (waitid(P_PIDFD, static_cast<id_t>(m_nPidFd), &info, WEXITED) < 0 && errno == EINTR) {
    }
  }
  CloseFd(m_nPidFd);
}

void CChild::Signal(int nSignal) {
  if (!m_bReaped) kill(-m_pid, nSignal);
}

bool CChild::Reap(ChildExit& exit) {
  siginfo_t info{};
  if (m_bReaped || waitid(P_PIDFD, static_cast<id_t>(m_nPidFd), &info, WEXITED | WNOHANG) != 0 || info.si_pid == 0)
    return false;
  m_bReaped = true;
  exit.bSignaled = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
  exit.nValue = info.si_status;
  return true;
}

void ReadPipe(int& nFd, const std::function<void(const char* pData, std::size_t nSize)>& onData) {
  char buf[4096];
  while (nFd >= 0) {
    const ssize_t n = read(nFd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      CloseFd(nFd);
      return;
    }
    onData(buf, static_cast<std::size_t>(n));
  }
}

void CloseFd(int& nFd) {
  if (nFd >= 0) close(std::exchange(nFd, -1));
}

void CErrorTail::Append(const char* pData, std::size_t nSize) {
  m_strTail.append(pData, nSize);
  if (m_strTail.size() > KEPT) m_strTail.erase(0, m_strTail.size() - KEPT);
}

std::string CErrorTail::LastLine() const {
  std::string strTail = m_strTail;
  while (!strTail.empty() && (strTail.back() == '\n' || strTail.back() == '\r')) strTail.pop_back();
  if (std::size_t n = strTail.rfind('\n'); n != std::string::npos) strTail.erase(0, n + 1);
  return strTail;
}

}  // namespace fleet
