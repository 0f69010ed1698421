#include "fleet/process_launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <utility>

#include "fleet/child_spawn.h"
#include "platform/fd_output.h"
#include "platform/secret_text.h"

namespace fleet {

namespace {

constexpr size_t MAX_LINE = 64 * 1024;

// The pipes of one child: its standard input, output and error.
struct ChildPipes {
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};

  bool Open() { return pipe2(in, O_CLOEXEC) == 0 && pipe2(out, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0; }
  void CloseAll() {
    for (int* p : {in, out, err})
      for (int i = 0; i < 2; ++i) CloseFd(p[i]);
  }
};

class CProcessRun final : public IRun {
 public:
  CProcessRun(pid_t pid, int nPidFd, int nOut, int nErr, IRunListener& listener)
      : m_child(pid, nPidFd), m_nOut(nOut), m_nErr(nErr), m_listener(listener) {}
  ~CProcessRun() override;

  void Descriptors(std::vector<pollfd>& vecFds) const override;
  bool OnReady(int nFd, short nEvents) override;
  // The whole group: the run and anything it started.
  void Stop() override { m_child.Signal(SIGINT); }
  void Kill() override { m_child.Signal(SIGKILL); }

 private:
  void ReadOutput();
  void ReadErrors();
  void Reap();

  CChild m_child;
  int m_nOut;
  int m_nErr;
  IRunListener& m_listener;
  std::string m_strOutBuf;
  CErrorTail m_errTail;
};

CProcessRun::~CProcessRun() {
  CloseFd(m_nOut);
  CloseFd(m_nErr);
}

void CProcessRun::Descriptors(std::vector<pollfd>& vecFds) const {
  for (int nFd : {m_nOut, m_nErr})
    if (nFd >= 0) vecFds.push_back({nFd, POLLIN, 0});
  if (!m_child.IsReaped()) vecFds.push_back({m_child.PidFd(), POLLIN, 0});
}

bool CProcessRun::OnReady(int nFd, short) {
  if (nFd < 0) return false;
  if (nFd == m_nOut) ReadOutput();
  else if (nFd == m_nErr) ReadErrors();
  else if (nFd == m_child.PidFd() && !m_child.IsReaped()) Reap();
  else return false;
  return true;
}

void CProcessRun::ReadOutput() {
  // A last line without its end is no whole line.
  ReadPipe(m_nOut, [&](const char* pData, size_t nSize) {
    m_listener.OnRunAlive();
    m_strOutBuf.append(pData, nSize);
    size_t nStart = 0;
    for (size_t nEnd; (nEnd = m_strOutBuf.find('\n', nStart)) != std::string::npos; nStart = nEnd + 1)
      m_listener.OnRunEvent(ParseChildLine(m_strOutBuf.substr(nStart, nEnd - nStart)));
    m_strOutBuf.erase(0, nStart);
    if (m_strOutBuf.size() > MAX_LINE) m_strOutBuf.clear();  // no line is that long; drop it
  });
}

void CProcessRun::ReadErrors() {
  ReadPipe(m_nErr, [&](const char* pData, size_t nSize) {
    m_listener.OnRunAlive();
    m_errTail.Append(pData, nSize);
  });
}

void CProcessRun::Reap() {
  RunExit exit;
  if (!m_child.Reap(exit)) return;
  // Whatever the run wrote before it ended is in its pipes now: read to
  // their end (or as far as they go when something else holds them).
  ReadOutput();
  ReadErrors();
  CloseFd(m_nOut);
  CloseFd(m_nErr);
  exit.strLastErrorLine = m_errTail.LastLine();
  m_listener.OnRunExit(exit);
}

}  // namespace

std::unique_ptr<IRun> CProcessLauncher::Start(const RunRequest& request, IRunListener& listener, std::string& strWhy) {
  ChildPipes pipes;
  const pid_t pid = pipes.Open() ? SpawnChild(m_strExecutable, m_kind.ChildArguments(m_strExecutable, request),
                                              {pipes.in[0], pipes.out[1], pipes.err[1]})
                                 : -1;
  const int nPidFd = WatchedChild(pid, strWhy);
  if (nPidFd < 0) {
    pipes.CloseAll();
    return nullptr;
  }
  // The passwords go through the pipe, never the command line. A few
  // bytes: the pipe takes them at once, and while this end of it is open a
  // child that is gone already cannot make the write fail.
  std::string strSecrets = ChildPasswordInput(request.job.strLogin, request.job.strAdmin);
  platform::WriteAll(pipes.in[1], strSecrets);
  platform::WipeSecret(strSecrets);
  for (int* pFd : {&pipes.in[0], &pipes.in[1], &pipes.out[1], &pipes.err[1]}) CloseFd(*pFd);
  fcntl(pipes.out[0], F_SETFL, O_NONBLOCK);
  fcntl(pipes.err[0], F_SETFL, O_NONBLOCK);
  return std::make_unique<CProcessRun>(pid, nPidFd, pipes.out[0], pipes.err[0], listener);
}

}  // namespace fleet
