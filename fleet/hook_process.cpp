#include "fleet/hook_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "fleet/child_spawn.h"

namespace fleet {

namespace {

class CHookProcess final : public IHook {
 public:
  CHookProcess(pid_t pid, int nPidFd, int nIn, int nErr, std::string strInput, IHookListener& listener)
      : m_child(pid, nPidFd), m_nIn(nIn), m_nErr(nErr), m_strInput(std::move(strInput)), m_listener(listener) {}
  ~CHookProcess() override;

  void Descriptors(std::vector<pollfd>& vecFds) const override;
  bool OnReady(int nFd, short nEvents) override;
  void Kill() override { m_child.Signal(SIGKILL); }
  // Writes what the pipe takes now; closes it once all is written, or when
  // the hook reads no more.
  void WriteInput();

 private:
  void ReadErrors();
  void Reap();

  CChild m_child;
  int m_nIn;
  int m_nErr;
  std::string m_strInput;
  std::size_t m_nWritten = 0;
  IHookListener& m_listener;
  CErrorTail m_errTail;
};

CHookProcess::~CHookProcess() {
  CloseFd(m_nIn);
  CloseFd(m_nErr);
}

void CHookProcess::Descriptors(std::vector<pollfd>& vecFds) const {
  if (m_nIn >= 0) vecFds.push_back({m_nIn, POLLOUT, 0});
  if (m_nErr >= 0) vecFds.push_back({m_nErr, POLLIN, 0});
  if (!m_child.IsReaped()) vecFds.push_back({m_child.PidFd(), POLLIN, 0});
}

bool CHookProcess::OnReady(int nFd, short) {
  if (nFd < 0) return false;
  if (nFd == m_nIn) WriteInput();
  else if (nFd == m_nErr) ReadErrors();
  else if (nFd == m_child.PidFd() && !m_child.IsReaped()) Reap();
  else return false;
  return true;
}

void CHookProcess::WriteInput() {
  while (m_nIn >= 0 && m_nWritten < m_strInput.size()) {
    const ssize_t n = write(m_nIn, m_strInput.data() + m_nWritten, m_strInput.size() - m_nWritten);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) break;  // EPIPE: the hook reads no more
    m_nWritten += static_cast<std::size_t>(n);
  }
  CloseFd(m_nIn);
}

void CHookProcess::ReadErrors() {
  ReadPipe(m_nErr, [&](const char* pData, std::size_t nSize) { m_errTail.Append(pData, nSize); });
}

void CHookProcess::Reap() {
  HookExit exit;
  if (!m_child.Reap(exit)) return;
  // What it wrote is in the pipe now (unless something it started holds it).
  ReadErrors();
  CloseFd(m_nErr);
  CloseFd(m_nIn);
  exit.strLastErrorLine = m_errTail.LastLine();
  m_listener.OnHookExit(exit);
}

}  // namespace

std::unique_ptr<IHook> CHookProcessLauncher::Start(const std::string& strInput, IHookListener& listener,
                                                   std::string& strWhy) {
  int in[2] = {-1, -1}, err[2] = {-1, -1};
  int nNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  pid_t pid = -1;
  if (nNull >= 0 && pipe2(in, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0)
    pid = SpawnChild(m_vecCommand.front(), m_vecCommand, {in[0], nNull, err[1]}, true);
  const int nPidFd = WatchedChild(pid, strWhy);
  CloseFd(nNull);
  CloseFd(err[1]);
  if (nPidFd < 0) {
    for (int* pFd : {&in[0], &in[1], &err[0]}) CloseFd(*pFd);
    return nullptr;
  }
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  fcntl(err[0], F_SETFL, O_NONBLOCK);
  auto hook = std::make_unique<CHookProcess>(pid, nPidFd, in[1], err[0], strInput, listener);
  // Its first part now, while this end of the pipe still reads too: a
  // hook that has already gone cannot make this write fail.
  hook->WriteInput();
  CloseFd(in[0]);
  return hook;
}

bool IsRunnableProgram(const std::string& strProgram) {
  auto runnable = [](const std::string& strPath) {
    struct stat st {};
    return stat(strPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(strPath.c_str(), X_OK) == 0;
  };
  if (strProgram.empty()) return false;
  if (strProgram.find('/') != std::string::npos) return runnable(strProgram);
  const char* pszPath = std::getenv("PATH");
  std::string strPath = pszPath != nullptr ? pszPath : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t nStart = 0;;) {
    const std::size_t nEnd = strPath.find(':', nStart);
    const std::string strDir = strPath.substr(nStart, nEnd == std::string::npos ? std::string::npos : nEnd - nStart);
    if (runnable((strDir.empty() ? "." : strDir) + "/" + strProgram)) return true;
    if (nEnd == std::string::npos) return false;
    nStart = nEnd + 1;
  }
}

}  // namespace fleet
