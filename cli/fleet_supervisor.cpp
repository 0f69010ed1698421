#include "cli/fleet_supervisor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>

#include "texts/error_message.h"
#include "cli/fleet_report.h"
#include "cli/fleet_table.h"
#include "cli/fleet_texts.h"
#include "platform/sjis_text.h"

extern char** environ;

namespace fleet {

namespace {

using Clock = std::chrono::steady_clock;
using WallClock = std::chrono::system_clock;

constexpr int ERR_OTHER = 32894;
constexpr size_t kMaxLine = 64 * 1024;
constexpr size_t kStderrKept = 2048;
constexpr int kRedrawMs = 100;

int g_nSignalPipe = -1;

void OnSignal(int nSignal) {
  int nSaved = errno;
  unsigned char c = static_cast<unsigned char>(nSignal);
  ssize_t n = write(g_nSignalPipe, &c, 1);
  (void)n;
  errno = nSaved;
}

// The signals the loop handles, delivered through a pipe; restored at the end.
class CSignalPipe {
 public:
  CSignalPipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    m_nRead = fds[0];
    m_nWrite = fds[1];
    g_nSignalPipe = m_nWrite;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &sa, &m_old[i]);
    // A display or report reader that goes away must not end the parent:
    // its runs would lose their reader mid-transfer. Writes then just fail.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &m_oldPipe);
  }
  ~CSignalPipe() {
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &m_old[i], nullptr);
    sigaction(SIGPIPE, &m_oldPipe, nullptr);
    g_nSignalPipe = -1;
    if (m_nRead >= 0) close(m_nRead);
    if (m_nWrite >= 0) close(m_nWrite);
  }
  bool Ok() const { return m_nRead >= 0; }
  int Fd() const { return m_nRead; }
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGCHLD, SIGWINCH};

 private:
  int m_nRead = -1;
  int m_nWrite = -1;
  struct sigaction m_old[std::size(kSignals)] {};
  struct sigaction m_oldPipe {};
};

void WriteAll(int fd, const std::string& s) {
  size_t nDone = 0;
  while (nDone < s.size()) {
    ssize_t n = write(fd, s.data() + nDone, s.size() - nDone);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    nDone += static_cast<size_t>(n);
  }
}

std::string ErrorLine(int nCode, const std::string& strMessage) {
  char sz[64];
  snprintf(sz, sizeof sz, "error %d (0x%X): ", nCode, static_cast<unsigned>(nCode));
  return sz + strMessage;
}

struct Child {
  FleetJob job;
  RouterRow row;
  pid_t pid = -1;
  int nOut = -1;
  int nErr = -1;
  std::string strOutBuf;
  std::string strErrTail;
  std::string strReport;
  bool bExited = false;
  int nWaitStatus = 0;
  bool bKilled = false;  // by the second Ctrl-C
  bool bHung = false;    // killed after nSilenceLimitMs without a word
  Clock::time_point tLastWord;
  int nLastPlainPercent = 0;
  int nLastPlainFlash = -1;
  WallClock::time_point tStarted;
  Clock::time_point tStartedMono;
};

class CFleetLoop {
 public:
  CFleetLoop(const std::vector<FleetJob>& vecJobs, const FleetSettings& settings) : m_settings(settings) {
    for (const FleetJob& job : vecJobs) {
      Child& c = m_children.emplace_back();
      c.job = job;
      c.row.strAddress = job.strAddress;
    }
  }

  int Run(std::string& strError);

 private:
  bool StartChild(Child& c);
  void ReadOutput(Child& c);
  void ReadErrors(Child& c);
  void HandleLine(Child& c, const std::string& strLine);
  void ReapChildren();
  void FinishIfEnded(Child& c);
  void EndRouter(Child& c, RouterPhase phase, const std::string& strReportLine);
  void Interrupt();
  void KillAll();
  void Show(Child& c, const std::string& strWhat);
  void Draw(bool bForce);
  void UpdateSize();
  int ElapsedSeconds() const;

  const FleetSettings& m_settings;
  std::vector<Child> m_children;
  int m_nReportFd = -1;
  int m_nInterrupts = 0;
  bool m_bChildEnded = true;  // SIGCHLD came: some run may be waiting to be reaped
  size_t m_nNextToStart = 0;
  int m_nRunning = 0;
  CTableScreen m_screen;
  bool m_bDirty = true;
  Clock::time_point m_tLastDraw{};
  Clock::time_point m_tStart = Clock::now();
  int m_nWidth = 80;
  int m_nHeight = 24;
};

bool CFleetLoop::StartChild(Child& c) {
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe2(inPipe, O_CLOEXEC) != 0) return false;
  if (pipe2(outPipe, O_CLOEXEC) != 0) {
    close(inPipe[0]);
    close(inPipe[1]);
    return false;
  }
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1]}) close(fd);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A process group of its own: Ctrl-C on the terminal reaches the parent
  // only, which passes it on.
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int nSignal : {SIGINT, SIGTERM, SIGCHLD, SIGWINCH, SIGPIPE}) sigaddset(&defaults, nSignal);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> vecArgs = {m_settings.strExecutable, "upgrade", c.job.strAddress};
  if (c.job.bSeparateAdmin) vecArgs.push_back("--separate-admin");
  vecArgs.push_back("--child");
  std::vector<char*> argv;
  for (std::string& s : vecArgs) argv.push_back(s.data());
  argv.push_back(nullptr);
  int nRc = posix_spawn(&c.pid, m_settings.strExecutable.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  if (nRc != 0) {
    close(inPipe[1]);
    close(outPipe[0]);
    close(errPipe[0]);
    c.pid = -1;
    return false;
  }
  // The passwords go through the pipe, never the command line: line 1 the
  // login password, line 2 the administrator password (empty = the same).
  // A few bytes: the pipe takes them at once.
  std::string strSecrets = c.job.strLogin + "\n" + c.job.strAdmin + "\n";
  WriteAll(inPipe[1], strSecrets);
  std::fill(strSecrets.begin(), strSecrets.end(), '\0');
  close(inPipe[1]);
  fcntl(outPipe[0], F_SETFL, O_NONBLOCK);
  fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
  c.nOut = outPipe[0];
  c.nErr = errPipe[0];
  return true;
}

ChildEvent ParseChildLineImpl(const std::string& strLine) {
  ChildEvent e;
  size_t nTab = strLine.find('\t');
  if (nTab == std::string::npos) return e;
  std::string strKind = strLine.substr(0, nTab);
  std::string strRest = strLine.substr(nTab + 1);
  auto number = [&](ChildEvent::Kind kind) {
    int n = 0;
    auto [p, ec] = std::from_chars(strRest.data(), strRest.data() + strRest.size(), n);
    if (ec == std::errc() && p == strRest.data() + strRest.size()) {
      e.kind = kind;
      e.nValue = n;
    }
  };
  if (strKind == "status") {
    e.kind = ChildEvent::STATUS;
    e.strText = strRest;
  } else if (strKind == "percent") {
    number(ChildEvent::PERCENT);
  } else if (strKind == "flash") {
    number(ChildEvent::FLASH);
  } else if (strKind == "report") {
    e.kind = ChildEvent::REPORT;
    e.strText = strRest;
  }
  return e;
}

void CFleetLoop::Show(Child& c, const std::string& strWhat) {
  m_bDirty = true;
  if (!m_settings.bTerminal) WriteAll(m_settings.nDisplayFd, PlainLine(c.row.strAddress, strWhat));
}

void CFleetLoop::HandleLine(Child& c, const std::string& strLine) {
  ChildEvent e = ParseChildLineImpl(strLine);
  switch (e.kind) {
    case ChildEvent::STATUS:
      if (e.strText == c.row.strStatus) break;
      c.row.strStatus = e.strText;
      c.row.nFlashSeconds = -1;
      if (!e.strText.empty()) Show(c, e.strText);
      break;
    case ChildEvent::PERCENT:
      c.row.nPercent = std::clamp(e.nValue, 0, 100);
      m_bDirty = true;
      if (c.row.nPercent / 10 > c.nLastPlainPercent / 10) {
        c.nLastPlainPercent = c.row.nPercent;
        Show(c, std::to_string(c.row.nPercent / 10 * 10) + "%");
      }
      break;
    case ChildEvent::FLASH:
      c.row.nFlashSeconds = std::max(e.nValue, 0);
      m_bDirty = true;
      if (c.nLastPlainFlash < 0 || c.row.nFlashSeconds / 30 > c.nLastPlainFlash / 30) {
        c.nLastPlainFlash = c.row.nFlashSeconds;
        Show(c, FlashWaitText(c.row.nFlashSeconds));
      }
      break;
    case ChildEvent::REPORT:
      c.strReport = e.strText;
      break;
    case ChildEvent::UNKNOWN:
      break;
  }
}

void CFleetLoop::ReadOutput(Child& c) {
  char buf[4096];
  for (;;) {
    ssize_t n = read(c.nOut, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      if (!c.strOutBuf.empty()) HandleLine(c, c.strOutBuf);
      c.strOutBuf.clear();
      close(c.nOut);
      c.nOut = -1;
      return;
    }
    c.tLastWord = Clock::now();
    c.strOutBuf.append(buf, static_cast<size_t>(n));
    size_t nStart = 0;
    for (size_t nEnd; (nEnd = c.strOutBuf.find('\n', nStart)) != std::string::npos; nStart = nEnd + 1)
      HandleLine(c, c.strOutBuf.substr(nStart, nEnd - nStart));
    c.strOutBuf.erase(0, nStart);
    if (c.strOutBuf.size() > kMaxLine) c.strOutBuf.clear();  // no line is that long; drop it
  }
}

void CFleetLoop::ReadErrors(Child& c) {
  char buf[1024];
  for (;;) {
    ssize_t n = read(c.nErr, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      close(c.nErr);
      c.nErr = -1;
      return;
    }
    c.tLastWord = Clock::now();
    c.strErrTail.append(buf, static_cast<size_t>(n));
    if (c.strErrTail.size() > kStderrKept) c.strErrTail.erase(0, c.strErrTail.size() - kStderrKept);
  }
}

void CFleetLoop::ReapChildren() {
  for (Child& c : m_children) {
    if (c.pid <= 0 || c.bExited) continue;
    int nStatus = 0;
    pid_t r = waitpid(c.pid, &nStatus, WNOHANG);
    if (r == c.pid) {
      c.bExited = true;
      c.nWaitStatus = nStatus;
    }
  }
}

void CFleetLoop::EndRouter(Child& c, RouterPhase phase, const std::string& strReportLine) {
  c.row.phase = phase;
  m_bDirty = true;
  if (m_nReportFd >= 0) WriteAll(m_nReportFd, strReportLine + "\n");
  std::string strWhat = c.row.strResult;
  if (phase == RouterPhase::OK && c.row.bStarted)
    strWhat = OkWithSecondsText(std::chrono::duration<double>(Clock::now() - c.tStartedMono).count());
  Show(c, strWhat);
}

void CFleetLoop::FinishIfEnded(Child& c) {
  if (c.pid <= 0 || !c.bExited || c.nOut >= 0 || c.nErr >= 0) return;
  c.pid = -1;
  --m_nRunning;
  std::optional<std::string> strResult = JsonStringField(c.strReport, "result");
  if (strResult && (*strResult == "ok" || *strResult == "failed" || *strResult == "interrupted")) {
    int nCode = static_cast<int>(JsonIntegerField(c.strReport, "code").value_or(0));
    std::string strMessage = JsonStringField(c.strReport, "message").value_or("");
    RouterPhase phase = *strResult == "ok" ? RouterPhase::OK
                        : *strResult == "failed" ? RouterPhase::FAILED
                                                 : RouterPhase::INTERRUPTED;
    c.row.strResult = phase == RouterPhase::OK            ? std::string(TEXT_RESULT_OK)
                      : phase == RouterPhase::INTERRUPTED ? (nCode ? InterruptedAfterErrorText(ErrorLine(nCode, strMessage))
                                                                   : std::string(TEXT_RESULT_INTERRUPTED))
                                                          : ErrorLine(nCode, strMessage);
    EndRouter(c, phase, c.strReport);
    return;
  }
  // No report: the run's process died (or was killed by the second Ctrl-C).
  std::string strHow;
  if (c.bHung) {
    strHow = HowSilentText(m_settings.nSilenceLimitMs / 1000.0);
  } else if (WIFSIGNALED(c.nWaitStatus)) {
    strHow = HowSignalText(WTERMSIG(c.nWaitStatus));
  } else {
    strHow = HowStatusText(WEXITSTATUS(c.nWaitStatus));
  }
  std::string strTail = c.strErrTail;
  while (!strTail.empty() && (strTail.back() == '\n' || strTail.back() == '\r')) strTail.pop_back();
  if (size_t n = strTail.rfind('\n'); n != std::string::npos) strTail.erase(0, n + 1);
  ReportFacts facts;
  facts.strAddress = c.job.strAddress;
  facts.tStarted = c.tStarted;
  facts.tEnded = WallClock::now();
  facts.nBytes = 0;
  if (c.bKilled) {
    facts.strResult = "interrupted";
    facts.strMessage = TEXT_KILLED_MESSAGE;
    c.row.strResult = TEXT_RESULT_KILLED;
    EndRouter(c, RouterPhase::INTERRUPTED, MakeReportLine(facts));
    return;
  }
  facts.strResult = "failed";
  facts.nCode = ERR_OTHER;
  facts.strMessage = platform::SjisToUtf8(CErrorMessage::GetText(ERR_OTHER)) + " <" + NoResultText(strHow, strTail) + ">";
  c.row.strResult = ErrorLine(ERR_OTHER, facts.strMessage);
  EndRouter(c, RouterPhase::FAILED, MakeReportLine(facts));
}

void CFleetLoop::Interrupt() {
  ++m_nInterrupts;
  if (m_nInterrupts == 1) {
    // Routers still waiting do not start; running ones stop as a single run
    // does on Ctrl-C (a flash write in progress is only no longer waited for).
    for (Child& c : m_children) {
      if (c.pid > 0 && !c.bExited) kill(-c.pid, SIGINT);
    }
    if (!m_settings.bTerminal)
      WriteAll(m_settings.nDisplayFd, std::string(TEXT_FLEET_PREFIX) + TEXT_FLEET_INTERRUPTED + "\n");
  } else {
    KillAll();
  }
  m_bDirty = true;
}

void CFleetLoop::KillAll() {
  for (Child& c : m_children) {
    if (c.pid > 0 && !c.bExited) {
      kill(-c.pid, SIGKILL);
      c.bKilled = true;
    }
  }
}

void CFleetLoop::UpdateSize() {
  winsize ws{};
  if (ioctl(m_settings.nDisplayFd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    m_nWidth = ws.ws_col;
    m_nHeight = ws.ws_row;
  }
}

int CFleetLoop::ElapsedSeconds() const {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - m_tStart).count());
}

void CFleetLoop::Draw(bool bForce) {
  if (!m_settings.bTerminal) return;
  Clock::time_point tNow = Clock::now();
  if (!bForce && (!m_bDirty || tNow - m_tLastDraw < std::chrono::milliseconds(kRedrawMs))) return;
  std::vector<RouterRow> rows;
  rows.reserve(m_children.size());
  for (const Child& c : m_children) rows.push_back(c.row);
  WriteAll(m_settings.nDisplayFd, m_screen.Redraw(TableLines(rows, m_nWidth, m_nHeight, ElapsedSeconds())));
  m_bDirty = false;
  m_tLastDraw = tNow;
}

int CFleetLoop::Run(std::string& strError) {
  if (!m_settings.strReportPath.empty()) {
    if (m_settings.strReportPath == "-") {
      m_nReportFd = dup(STDOUT_FILENO);
    } else {
      m_nReportFd = open(m_settings.strReportPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    if (m_nReportFd < 0) {
      strError = CannotOpenReportText(m_settings.strReportPath, strerror(errno));
      return kExitUsage;
    }
  }
  CSignalPipe signals;
  if (!signals.Ok()) {
    strError = CannotMakePipeText(strerror(errno));
    return kExitUsage;
  }
  if (m_settings.bTerminal) UpdateSize();
  const int nJobs = std::max(1, m_settings.nJobs);

  for (;;) {
    // Start waiting routers while there is room, unless interrupted.
    while (m_nInterrupts == 0 && m_nRunning < nJobs && m_nNextToStart < m_children.size()) {
      Child& c = m_children[m_nNextToStart++];
      c.tStarted = WallClock::now();
      c.tStartedMono = Clock::now();
      c.row.bStarted = true;
      c.row.phase = RouterPhase::RUNNING;
      if (!StartChild(c)) {
        ReportFacts facts;
        facts.strAddress = c.job.strAddress;
        facts.strResult = "failed";
        facts.nCode = ERR_OTHER;
        facts.strMessage =
            platform::SjisToUtf8(CErrorMessage::GetText(ERR_OTHER)) + " <" + CannotStartText(strerror(errno)) + ">";
        facts.tStarted = facts.tEnded = c.tStarted;
        c.row.strResult = ErrorLine(ERR_OTHER, facts.strMessage);
        EndRouter(c, RouterPhase::FAILED, MakeReportLine(facts));
        continue;
      }
      ++m_nRunning;
      c.tLastWord = Clock::now();
      Show(c, TEXT_STARTED);
    }
    // Interrupted: the routers that never started end here.
    if (m_nInterrupts > 0) {
      while (m_nNextToStart < m_children.size()) {
        Child& c = m_children[m_nNextToStart++];
        ReportFacts facts;
        facts.strAddress = c.job.strAddress;
        facts.strResult = "interrupted";
        facts.strMessage = TEXT_NOT_STARTED_MESSAGE;
        facts.tStarted = facts.tEnded = WallClock::now();
        c.row.strResult = TEXT_NOT_STARTED;
        EndRouter(c, RouterPhase::INTERRUPTED, MakeReportLine(facts));
      }
    }
    if (m_nRunning == 0 && m_nNextToStart >= m_children.size()) break;

    Draw(false);
    std::vector<pollfd> vecPoll;
    std::vector<std::pair<Child*, bool>> vecOwners;  // child, true = stdout
    vecPoll.push_back({signals.Fd(), POLLIN, 0});
    for (Child& c : m_children) {
      if (c.nOut >= 0) {
        vecPoll.push_back({c.nOut, POLLIN, 0});
        vecOwners.emplace_back(&c, true);
      }
      if (c.nErr >= 0) {
        vecPoll.push_back({c.nErr, POLLIN, 0});
        vecOwners.emplace_back(&c, false);
      }
    }
    // Wake for a pending redraw, each second for the elapsed time, and when
    // the quietest run reaches the silence limit.
    int nTimeout = -1;
    {
      auto tNow = Clock::now();
      for (Child& c : m_children) {
        if (c.pid <= 0 || c.bExited || c.bHung) continue;
        auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(
                         c.tLastWord + std::chrono::milliseconds(m_settings.nSilenceLimitMs) - tNow)
                         .count();
        if (nLeft <= 0) {
          kill(-c.pid, SIGKILL);
          c.bHung = true;
          continue;
        }
        if (nTimeout < 0 || nLeft < nTimeout) nTimeout = static_cast<int>(nLeft);
      }
    }
    if (m_settings.bTerminal) {
      auto tNow = Clock::now();
      int nToSecond = 1000 - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(tNow - m_tStart).count() % 1000);
      nTimeout = nTimeout < 0 ? nToSecond : std::min(nTimeout, nToSecond);
      if (m_bDirty) {
        int nToDraw = kRedrawMs - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(tNow - m_tLastDraw).count());
        nTimeout = std::clamp(nToDraw, 0, nTimeout);
      }
    }
    int nReady = poll(vecPoll.data(), vecPoll.size(), nTimeout);
    if (nReady < 0 && errno != EINTR) {
      strError = PollFailedText(strerror(errno));
      KillAll();
      break;
    }
    if (nReady == 0) {
      m_bDirty = m_bDirty || m_settings.bTerminal;  // the elapsed time moved on
      continue;
    }
    if (nReady > 0 && vecPoll[0].revents) {
      unsigned char sigs[64];
      ssize_t n;
      while ((n = read(signals.Fd(), sigs, sizeof sigs)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
          if (sigs[i] == SIGINT || sigs[i] == SIGTERM) Interrupt();
          if (sigs[i] == SIGCHLD) m_bChildEnded = true;
          if (sigs[i] == SIGWINCH && m_settings.bTerminal) {
            UpdateSize();
            m_bDirty = true;
          }
        }
      }
    }
    for (size_t i = 1; i < vecPoll.size(); ++i) {
      if (!vecPoll[i].revents) continue;
      Child& c = *vecOwners[i - 1].first;
      if (vecOwners[i - 1].second) ReadOutput(c);
      else ReadErrors(c);
    }
    // Reaping looks at every run: only after SIGCHLD, not for each line read.
    if (m_bChildEnded) {
      m_bChildEnded = false;
      ReapChildren();
    }
    for (Child& c : m_children) FinishIfEnded(c);
    if (m_nInterrupts >= 2) {
      // Killed: reap them now and end at once.
      for (Child& c : m_children) {
        if (c.pid <= 0) continue;
        if (!c.bExited && waitpid(c.pid, &c.nWaitStatus, 0) == c.pid) c.bExited = true;
        for (int* pFd : {&c.nOut, &c.nErr}) {
          if (*pFd >= 0) close(*pFd);
          *pFd = -1;
        }
        FinishIfEnded(c);
      }
    }
  }

  Draw(true);
  std::vector<RouterRow> rows;
  for (const Child& c : m_children) rows.push_back(c.row);
  FleetCounts counts = CountRows(rows);
  if (m_settings.bTerminal) {
    // The table cuts long lines; the failures in full below it.
    for (const Child& c : m_children)
      if (c.row.phase == RouterPhase::FAILED) WriteAll(m_settings.nDisplayFd, PlainLine(c.row.strAddress, c.row.strResult));
  } else {
    WriteAll(m_settings.nDisplayFd, TEXT_FLEET_PREFIX + SummaryText(counts, ElapsedSeconds()) + "\n");
  }
  if (m_nReportFd >= 0) close(m_nReportFd);
  if (m_nInterrupts > 0) return kExitInterrupted;
  return counts.nFailed > 0 ? kExitFailed : kExitOk;
}

}  // namespace

ChildEvent ParseChildLine(const std::string& strLine) {
  return ParseChildLineImpl(strLine);
}

int RunFleet(const std::vector<FleetJob>& vecJobs, const FleetSettings& settings, std::string& strError) {
  CFleetLoop loop(vecJobs, settings);
  return loop.Run(strError);
}

}  // namespace fleet
