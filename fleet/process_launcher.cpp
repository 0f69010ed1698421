#include "fleet/process_launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/fd_output.h"

extern char** environ;

namespace fleet {

namespace {

constexpr size_t MAX_LINE = 64 * 1024;
constexpr size_t STDERR_KEPT = 2048;

// The pipes of one child: its standard input, output and error.
struct ChildPipes {
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};

  bool Open() { return pipe2(in, O_CLOEXEC) == 0 && pipe2(out, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0; }
  void CloseAll() {
    for (int* p : {in, out, err})
      for (int i = 0; i < 2; ++i)
        if (p[i] >= 0) close(std::exchange(p[i], -1));
  }
};

// The last line of what the run wrote for people.
std::string LastLine(std::string strTail) {
  while (!strTail.empty() && (strTail.back() == '\n' || strTail.back() == '\r')) strTail.pop_back();
  if (size_t n = strTail.rfind('\n'); n != std::string::npos) strTail.erase(0, n + 1);
  return strTail;
}

// A descriptor of the child's own (Linux 5.3): readable once it has ended.
int PidFdOf(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

class CProcessRun final : public IRun {
 public:
  CProcessRun(pid_t pid, int nPidFd, int nOut, int nErr, IRunListener& listener)
      : m_pid(pid), m_nPidFd(nPidFd), m_nOut(nOut), m_nErr(nErr), m_listener(listener) {}
  ~CProcessRun() override;

  void Descriptors(std::vector<pollfd>& vecFds) const override;
  bool OnReady(int nFd, short nEvents) override;
  void Stop() override { Signal(SIGINT); }
  void Kill() override { Signal(SIGKILL); }

 private:
  // The whole group (the run and anything it started), while the run is
  // not reaped: its number cannot have been given to another process.
  void Signal(int nSignal) {
    if (!m_bReaped) kill(-m_pid, nSignal);
  }
  void ReadOutput();
  void ReadErrors();
  void Reap();
  static void Close(int& nFd) {
    if (nFd >= 0) close(std::exchange(nFd, -1));
  }

  pid_t m_pid;
  int m_nPidFd;
  int m_nOut;
  int m_nErr;
  IRunListener& m_listener;
  bool m_bReaped = false;
  std::string m_strOutBuf;
  std::string m_strErrTail;
};

CProcessRun::~CProcessRun() {
  if (!m_bReaped) {
    Signal(SIGKILL);
    siginfo_t info{};
    while (waitid(P_PIDFD, static_cast<id_t>(m_nPidFd), &info, WEXITED) < 0 && errno == EINTR) {
    }
  }
  Close(m_nOut);
  Close(m_nErr);
  Close(m_nPidFd);
}

void CProcessRun::Descriptors(std::vector<pollfd>& vecFds) const {
  for (int nFd : {m_nOut, m_nErr})
    if (nFd >= 0) vecFds.push_back({nFd, POLLIN, 0});
  if (!m_bReaped) vecFds.push_back({m_nPidFd, POLLIN, 0});
}

bool CProcessRun::OnReady(int nFd, short) {
  if (nFd < 0) return false;
  if (nFd == m_nOut) ReadOutput();
  else if (nFd == m_nErr) ReadErrors();
  else if (nFd == m_nPidFd && !m_bReaped) Reap();
  else return false;
  return true;
}

void CProcessRun::ReadOutput() {
  char buf[4096];
  for (;;) {
    ssize_t n = read(m_nOut, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      Close(m_nOut);  // a last line without its end is no whole line
      return;
    }
    m_listener.OnRunAlive();
    m_strOutBuf.append(buf, static_cast<size_t>(n));
    size_t nStart = 0;
    for (size_t nEnd; (nEnd = m_strOutBuf.find('\n', nStart)) != std::string::npos; nStart = nEnd + 1)
      m_listener.OnRunEvent(ParseChildLine(m_strOutBuf.substr(nStart, nEnd - nStart)));
    m_strOutBuf.erase(0, nStart);
    if (m_strOutBuf.size() > MAX_LINE) m_strOutBuf.clear();  // no line is that long; drop it
  }
}

void CProcessRun::ReadErrors() {
  char buf[1024];
  for (;;) {
    ssize_t n = read(m_nErr, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      Close(m_nErr);
      return;
    }
    m_listener.OnRunAlive();
    m_strErrTail.append(buf, static_cast<size_t>(n));
    if (m_strErrTail.size() > STDERR_KEPT) m_strErrTail.erase(0, m_strErrTail.size() - STDERR_KEPT);
  }
}

void CProcessRun::Reap() {
  siginfo_t info{};
  if (waitid(P_PIDFD, static_cast<id_t>(m_nPidFd), &info, WEXITED | WNOHANG) != 0 || info.si_pid == 0) return;
  m_bReaped = true;
  // Whatever the run wrote before it ended is in its pipes now: read to
  // their end (or as far as they go when something else holds them).
  if (m_nOut >= 0) ReadOutput();
  if (m_nErr >= 0) ReadErrors();
  Close(m_nOut);
  Close(m_nErr);
  RunExit exit;
  exit.bSignaled = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
  exit.nValue = info.si_status;
  exit.strLastErrorLine = LastLine(m_strErrTail);
  m_listener.OnRunExit(exit);
}

// The child's attributes: a process group of its own (Ctrl-C on the
// terminal reaches the parent only, which passes it on), the stopping
// signals at their defaults and none blocked.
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

// Spawns the child on the pipes; its pid, or -1 with errno.
pid_t Spawn(const std::string& strExecutable, std::vector<std::string> vecArgs, const ChildPipes& pipes) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipes.in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipes.out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipes.err[1], STDERR_FILENO);
  posix_spawnattr_t attr;
  SetChildAttributes(attr);
  std::vector<char*> argv;
  for (std::string& s : vecArgs) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int nRc = posix_spawn(&pid, strExecutable.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (nRc != 0) errno = nRc;
  return nRc == 0 ? pid : -1;
}

}  // namespace

std::unique_ptr<IRun> CProcessLauncher::Start(const RunRequest& request, IRunListener& listener, std::string& strWhy) {
  ChildPipes pipes;
  const pid_t pid = pipes.Open() ? Spawn(m_strExecutable, m_kind.ChildArguments(m_strExecutable, request), pipes) : -1;
  const int nPidFd = pid > 0 ? PidFdOf(pid) : -1;
  if (nPidFd < 0) {
    strWhy = strerror(errno);
    if (pid > 0) {
      kill(-pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    pipes.CloseAll();
    return nullptr;
  }
  // The passwords go through the pipe, never the command line. A few
  // bytes: the pipe takes them at once, and while this end of it is open a
  // child that is gone already cannot make the write fail.
  std::string strSecrets = ChildPasswordInput(request.job.strLogin, request.job.strAdmin);
  platform::WriteAll(pipes.in[1], strSecrets);
  std::fill(strSecrets.begin(), strSecrets.end(), '\0');
  close(std::exchange(pipes.in[0], -1));
  close(std::exchange(pipes.in[1], -1));
  close(std::exchange(pipes.out[1], -1));
  close(std::exchange(pipes.err[1], -1));
  fcntl(pipes.out[0], F_SETFL, O_NONBLOCK);
  fcntl(pipes.err[0], F_SETFL, O_NONBLOCK);
  return std::make_unique<CProcessRun>(pid, nPidFd, pipes.out[0], pipes.err[0], listener);
}

}  // namespace fleet
