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
#include <chrono>
#include <cstring>

#include "cli/error_line.h"
#include "cli/fd_output.h"
#include "fleet/fleet_protocol.h"
#include "texts/error_message.h"
#include "cli/fleet_table.h"
#include "cli/fleet_texts.h"
#include "fleet/rollout_plan.h"
#include "cli/report_file.h"
#include "fleet/unreachable.h"
#include "cli/signal_pipe.h"
#include "fleet/start_window.h"
#include "console/console_errors.h"
#include "platform/sjis_text.h"

extern char** environ;

namespace cli {

namespace {

using namespace fleet;

using Clock = std::chrono::steady_clock;
using WallClock = std::chrono::system_clock;

// Limit for an unfinished line held in memory; it keeps a child that sends no newline from growing
// the buffer without end.
constexpr size_t MAX_LINE = 64 * 1024;
constexpr size_t STDERR_KEPT = 2048;
// Shortest time between two redraws that are not forced, so a burst of progress lines costs one
// redraw.
constexpr int REDRAW_MS = 100;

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
  fleet::ReportPhase phase = fleet::ReportPhase::Console;  // as the run last told
  std::optional<fleet::TftpHostSetting> tftpHostBefore;   // as the run told it
  // The line of a run that died before the flash write, written once the
  // clean-up alone that runs in its place (the child now) has ended.
  std::optional<fleet::ReportLine> deadRunReport;
  std::optional<std::string> revisionBefore;       // as the run told it (null: none shown)
  Clock::time_point tLastWord;
  int nLastPlainPercent = 0;
  int nLastPlainFlash = -1;
  WallClock::time_point tStarted;
  Clock::time_point tStartedMono;
  // The line of a try that failed, kept while the router waits to be
  // tried again: the line it gets if it never is.
  fleet::ReportLine retryLine;
  RouterPhase retryPhase = RouterPhase::FAILED;
  std::string strRetryResult;
};

RolloutRules RulesOf(const FleetSettings& settings) {
  RolloutRules rules;
  rules.nJobs = std::max(1, settings.nJobs);
  rules.nCanary = settings.nCanary;
  rules.nRetries = settings.nRetries;
  rules.retryDelay = std::chrono::seconds(settings.nRetryDelaySeconds);
  rules.nMaxFailures = settings.nMaxFailures;
  rules.nMaxFailuresPercent = settings.nMaxFailuresPercent;
  rules.nPerSite = settings.nPerSite;
  // The window's end on the loop's clock, which a change of the wall
  // clock does not move.
  if (settings.tStopStarting) rules.tStopStarting = Clock::now() + (*settings.tStopStarting - WallClock::now());
  return rules;
}

std::vector<std::string> SitesOf(const std::vector<FleetJob>& vecJobs) {
  std::vector<std::string> vecSites;
  for (const FleetJob& job : vecJobs) vecSites.push_back(job.strSite);
  return vecSites;
}

class CFleetLoop {
 public:
  CFleetLoop(const std::vector<FleetJob>& vecJobs, const FleetSettings& settings)
      : m_settings(settings), m_plan(SitesOf(vecJobs), RulesOf(settings)) {
    for (const FleetJob& job : vecJobs) {
      Child& c = m_children.emplace_back();
      c.job = job;
      c.row.strAddress = job.strAddress;
    }
  }

  int Run(std::string& strError);

 private:
  bool StartChild(Child& c, bool bCleanupOnly = false);
  // A run that died without its report may have left this PC as the
  // router's TFTP host: a clean-up alone takes its place. False when none
  // is due or it could not start.
  bool StartCleanup(Child& c, const fleet::ReportLine& deadRun);
  void EndAfterCleanup(Child& c);
  void ReadOutput(Child& c);
  void ReadErrors(Child& c);
  void HandleLine(Child& c, const std::string& strLine);
  void ReapChildren();
  void FinishIfEnded(Child& c);
  void EndRouter(Child& c, RouterPhase phase, fleet::ReportLine line);
  // A run ended with this line: the router's end, or a wait for its next try.
  void RunEnded(Child& c, RouterPhase phase, const fleet::ReportLine& line);
  void StartWaiting();
  void ResetForTry(Child& c);
  // Once the rollout stopped: the routers it will not start (again) end.
  void EndAbandoned();
  // The summary's lines on why the rollout stopped, and who stopped it.
  void ShowRolloutStop();
  void Interrupt(int nSignal);
  void WriteReportLine(const std::string& strLine);
  void KillAll();
  // The report line the parent writes itself for a router.
  fleet::ReportLine LineWithoutChild(const fleet::ReportLine& report) const {
    return m_settings.pKind != nullptr ? m_settings.pKind->ReportWithoutChild(report) : report;
  }
  // A plain line (not on a terminal); with -q only for a router that ended badly.
  void Show(Child& c, const std::string& strWhat, bool bEndedBadly = false);
  void Draw(bool bForce);
  void UpdateSize();
  int ElapsedSeconds() const;

  const FleetSettings& m_settings;
  std::vector<Child> m_children;
  int m_nReportFd = -1;
  int m_nInterrupts = 0;
  int m_nStopSignal = 0;          // the first signal that stopped the fleet
  std::string m_strReportError;   // why a report line could not be written
  bool m_bChildEnded = true;  // SIGCHLD came: some run may be waiting to be reaped
  CRolloutPlan m_plan;
  size_t m_nNotStarted = 0;  // routers the rollout's stop left out
  CTableScreen m_screen;
  bool m_bDirty = true;
  Clock::time_point m_tLastDraw{};
  Clock::time_point m_tStart = Clock::now();
  int m_nWidth = 80;
  int m_nHeight = 24;
};

bool CFleetLoop::StartChild(Child& c, bool bCleanupOnly) {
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
  for (int nSignal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGWINCH, SIGPIPE}) sigaddset(&defaults, nSignal);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> vecArgs =
      m_settings.pKind != nullptr
          ? m_settings.pKind->ChildArguments(m_settings.strExecutable, c.job)
          : ChildArguments(m_settings.strExecutable, c.job.strAddress, c.job.bSeparateAdmin, m_settings.nTimeoutSeconds,
                           bCleanupOnly ? std::vector<std::string>{} : m_settings.vecRunOptions, bCleanupOnly);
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
  // The passwords go through the pipe, never the command line. A few
  // bytes: the pipe takes them at once.
  std::string strSecrets = ChildPasswordInput(c.job.strLogin, c.job.strAdmin);
  WriteAll(inPipe[1], strSecrets);
  std::fill(strSecrets.begin(), strSecrets.end(), '\0');
  close(inPipe[1]);
  fcntl(outPipe[0], F_SETFL, O_NONBLOCK);
  fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
  c.nOut = outPipe[0];
  c.nErr = errPipe[0];
  return true;
}

// With the live table this merely asks for a redraw; the text itself is printed in plain mode.
void CFleetLoop::Show(Child& c, const std::string& strWhat, bool bEndedBadly) {
  m_bDirty = true;
  if (m_settings.bTerminal || (m_settings.bQuiet && !bEndedBadly)) return;
  WriteAll(m_settings.nDisplayFd, PlainLine(c.row.strAddress, strWhat));
}

void CFleetLoop::HandleLine(Child& c, const std::string& strLine) {
  ChildEvent e = ParseChildLine(strLine);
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
    case ChildEvent::PHASE:
      if (c.deadRunReport) break;
      if (std::optional<fleet::ReportPhase> phase = fleet::PhaseFromName(e.strText)) c.phase = *phase;
      break;
    case ChildEvent::TFTP_HOST: {
      if (c.deadRunReport) break;  // a clean-up alone tells only its report
      if (std::optional<fleet::TftpHostSetting> host = fleet::ReadTftpHostJson(e.strText)) c.tftpHostBefore = host;
      break;
    }
    case ChildEvent::REVISION:
      if (!e.strText.empty()) c.revisionBefore = e.strText;
      break;
    case ChildEvent::UNKNOWN:
      break;
  }
}

// Empties the pipe in one go and passes complete lines to HandleLine. End of file, or a read error
// other than EINTR and EAGAIN, closes the descriptor and sets it to -1, one of the conditions
// FinishIfEnded waits for.
void CFleetLoop::ReadOutput(Child& c) {
  char buf[4096];
  for (;;) {
    ssize_t n = read(c.nOut, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      // Text left without a newline at the end still counts as a line, so a report cut off from
      // its newline is read.
      if (!c.strOutBuf.empty()) HandleLine(c, c.strOutBuf);
      c.strOutBuf.clear();
      close(c.nOut);
      c.nOut = -1;
      return;
    }
    // Any output puts off the silence limit, even part of a line.
    c.tLastWord = Clock::now();
    c.strOutBuf.append(buf, static_cast<size_t>(n));
    size_t nStart = 0;
    // For "ab\ncd\nef" this handles ab and cd; ef stays in the buffer until the next read
    // completes it.
    for (size_t nEnd; (nEnd = c.strOutBuf.find('\n', nStart)) != std::string::npos; nStart = nEnd + 1)
      HandleLine(c, c.strOutBuf.substr(nStart, nEnd - nStart));
    c.strOutBuf.erase(0, nStart);
    if (c.strOutBuf.size() > MAX_LINE) c.strOutBuf.clear();  // no line is that long; drop it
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
    // Keeps the newest bytes: with 2948 held, the first 900 go. The last line is what
    // FinishIfEnded quotes for a run that died.
    if (c.strErrTail.size() > STDERR_KEPT) c.strErrTail.erase(0, c.strErrTail.size() - STDERR_KEPT);
  }
}

// Asks about each running child by its pid, because several exits may arrive as a single SIGCHLD.
// WNOHANG keeps a child that is still running from blocking the loop.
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

void CFleetLoop::EndRouter(Child& c, RouterPhase phase, fleet::ReportLine line) {
  c.row.phase = phase;
  m_bDirty = true;
  const size_t nRouter = static_cast<size_t>(&c - m_children.data());
  line.nTries = m_plan.Tries(nRouter);
  line.site = c.job.strSite.empty() ? std::nullopt : std::optional<std::string>(c.job.strSite);
  WriteReportLine(fleet::WriteReportLine(line));
  std::string strWhat = c.row.strResult;
  if (phase == RouterPhase::OK && c.row.bStarted && m_settings.pKind == nullptr && c.row.strResult == TEXT_RESULT_OK)
    strWhat = OkWithSecondsText(std::chrono::duration<double>(Clock::now() - c.tStartedMono).count());
  Show(c, strWhat, phase != RouterPhase::OK);
}

void CFleetLoop::WriteReportLine(const std::string& strLine) {
  if (m_nReportFd < 0) return;
  std::string strWhy;
  if (!AppendReportLine(m_nReportFd, strLine, strWhy)) {
    // A disk that is full stays full: said once, and no line is written
    // after a missing one.
    m_strReportError = strWhy;
    close(m_nReportFd);
    m_nReportFd = -1;
  }
}

void CFleetLoop::FinishIfEnded(Child& c) {
  if (c.pid <= 0 || !c.bExited || c.nOut >= 0 || c.nErr >= 0) return;
  c.pid = -1;
  if (c.deadRunReport) {
    EndAfterCleanup(c);
    return;
  }
  fleet::ReportLine line;
  fleet::ReadFault fault{};
  const bool bRead = fleet::ReadReportLine(c.strReport, line, fault);
  RouterPhase kindPhase = RouterPhase::FAILED;
  if (bRead && m_settings.pKind != nullptr && m_settings.pKind->ReadReport(c.strReport, kindPhase, c.row.strResult)) {
    RunEnded(c, kindPhase, line);
    return;
  }
  if (bRead && m_settings.pKind == nullptr && line.kind == fleet::LineKind::Upgrade) {
    const fleet::ResultClass resultClass = fleet::InfoOf(line.result).resultClass;
    RouterPhase phase = resultClass == fleet::ResultClass::Done ? RouterPhase::OK
                        : resultClass == fleet::ResultClass::Failed || resultClass == fleet::ResultClass::Refused
                            ? RouterPhase::FAILED
                            : RouterPhase::INTERRUPTED;
    // A router left current or proven says so (its run's own words).
    c.row.strResult = phase == RouterPhase::OK
                          ? (line.result == fleet::Result::Ok || line.strMessage.empty() ? std::string(TEXT_RESULT_OK)
                                                                                         : line.strMessage)
                      : phase == RouterPhase::INTERRUPTED
                          ? (line.nCode ? InterruptedAfterErrorText(FormatErrorLine(line.nCode, line.strMessage))
                                        : std::string(TEXT_RESULT_INTERRUPTED))
                          : FormatErrorLine(line.nCode, line.strMessage);
    RunEnded(c, phase, line);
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
  fleet::ReportLine report;
  report.strAddress = c.job.strAddress;
  fleet::SetTimes(report, c.tStarted, WallClock::now());
  // What the run told before it died.
  report.phase = c.phase;
  report.tftpHostBefore = c.tftpHostBefore;
  report.revisionBefore = c.revisionBefore;
  report.tftpHostAfter = c.phase == fleet::ReportPhase::Console && !c.tftpHostBefore ? fleet::HostAfter::Unchanged
                                                                                      : fleet::HostAfter::Unknown;
  if (c.bKilled) {
    report.result = fleet::Result::Interrupted;
    report.strMessage = TEXT_KILLED_MESSAGE;
    c.row.strResult = TEXT_RESULT_KILLED;
    RunEnded(c, RouterPhase::INTERRUPTED, LineWithoutChild(report));
    return;
  }
  report.result = fleet::Result::Failed;
  report.nCode = ERR_OTHER;
  report.strMessage = platform::SjisToUtf8(CErrorMessage::GetText(ERR_OTHER)) + " <" + NoResultText(strHow, strTail) + ">";
  c.row.strResult = FormatErrorLine(ERR_OTHER, report.strMessage);
  if (StartCleanup(c, report)) return;
  RunEnded(c, RouterPhase::FAILED, LineWithoutChild(report));
}

bool CFleetLoop::StartCleanup(Child& c, const fleet::ReportLine& deadRun) {
  // Only a run that may have set the TFTP host (it had read it, or was
  // transferring), never one whose router may be writing its flash ROM, and
  // nothing more after the second interrupt.
  // A check changes nothing on its router.
  const bool bMaySetHost = c.phase == fleet::ReportPhase::Transfer ||
                           (c.phase == fleet::ReportPhase::Console && c.tftpHostBefore);
  if (m_settings.pKind != nullptr || !bMaySetHost || m_nInterrupts >= 2) return false;
  c.deadRunReport = deadRun;
  c.bExited = false;
  c.nWaitStatus = 0;
  c.bHung = false;
  c.strOutBuf.clear();
  c.strErrTail.clear();
  c.strReport.clear();
  if (!StartChild(c, true)) {
    c.deadRunReport.reset();
    return false;
  }
  c.tLastWord = Clock::now();
  c.row.strStatus = TEXT_CLEANUP_AFTER_DEATH;
  Show(c, TEXT_CLEANUP_AFTER_DEATH);
  return true;
}

void CFleetLoop::EndAfterCleanup(Child& c) {
  // The dead run's line, with what its clean-up achieved: the router took
  // "tftp host none", or it may still trust this PC.
  fleet::ReportLine report = *c.deadRunReport;
  c.deadRunReport.reset();
  fleet::SetTimes(report, c.tStarted, WallClock::now());
  fleet::ReportLine cleanup;
  fleet::ReadFault fault{};
  if (fleet::ReadReportLine(c.strReport, cleanup, fault) && cleanup.tftpHostAfter == fleet::HostAfter::None) {
    report.tftpHostAfter = fleet::HostAfter::None;
  } else {
    report.tftpHostAfter = fleet::HostAfter::Unknown;
    report.phase = fleet::ReportPhase::Cleanup;
  }
  RunEnded(c, RouterPhase::FAILED, report);
}

void CFleetLoop::RunEnded(Child& c, RouterPhase phase, const fleet::ReportLine& line) {
  const size_t nRouter = static_cast<size_t>(&c - m_children.data());
  const RouterOutcome outcome = fleet::IsDone(line.result)    ? RouterOutcome::GOOD
                                : fleet::IsUnreachable(line) ? RouterOutcome::UNREACHABLE
                                                             : RouterOutcome::FAILED;
  if (!m_plan.Ended(nRouter, outcome, Clock::now())) {
    EndRouter(c, phase, line);
    return;
  }
  // Tried again later: its line waits, and is written only if it never is.
  c.retryLine = line;
  c.retryPhase = phase;
  c.strRetryResult = c.row.strResult;
  c.row.phase = RouterPhase::WAITING;
  const int nDelay = static_cast<int>(
      std::chrono::duration_cast<std::chrono::seconds>(m_plan.RetryDelay(m_plan.Tries(nRouter))).count());
  c.row.strStatus = RetryWaitText(m_plan.Tries(nRouter) + 1, m_settings.nRetries + 1, nDelay);
  Show(c, c.row.strResult);
  Show(c, c.row.strStatus);
}

void CFleetLoop::ResetForTry(Child& c) {
  Child fresh;
  fresh.job = std::move(c.job);
  fresh.row.strAddress = c.row.strAddress;
  c = std::move(fresh);
}

void CFleetLoop::StartWaiting() {
  while (std::optional<size_t> nNext = m_plan.NextToStart(Clock::now())) {
    Child& c = m_children[*nNext];
    if (m_plan.Tries(*nNext) > 1) ResetForTry(c);
    c.tStarted = WallClock::now();
    c.tStartedMono = Clock::now();
    c.row.bStarted = true;
    c.row.phase = RouterPhase::RUNNING;
    if (!StartChild(c)) {
      fleet::ReportLine report;
      report.strAddress = c.job.strAddress;
      report.result = fleet::Result::Failed;
      report.nCode = ERR_OTHER;
      report.strMessage =
          platform::SjisToUtf8(CErrorMessage::GetText(ERR_OTHER)) + " <" + CannotStartText(strerror(errno)) + ">";
      fleet::SetTimes(report, c.tStarted, c.tStarted);
      c.row.strResult = FormatErrorLine(ERR_OTHER, report.strMessage);
      RunEnded(c, RouterPhase::FAILED, LineWithoutChild(report));
      continue;
    }
    c.tLastWord = Clock::now();
    Show(c, TEXT_STARTED);
  }
}

void CFleetLoop::EndAbandoned() {
  for (size_t nRouter : m_plan.TakeAbandoned()) {
    Child& c = m_children[nRouter];
    if (m_plan.Tries(nRouter) > 0) {
      // Waiting for another try that will not come: the last try's line.
      c.row.strResult = c.strRetryResult;
      c.row.strStatus.clear();
      EndRouter(c, c.retryPhase, c.retryLine);
      continue;
    }
    ++m_nNotStarted;
    fleet::ReportLine report;
    report.strAddress = c.job.strAddress;
    report.result = fleet::Result::Interrupted;
    switch (m_plan.Stop()) {
      case RolloutStop::CANARY: report.strMessage = TEXT_NOT_STARTED_CANARY_MESSAGE; break;
      case RolloutStop::FAILURE_LIMIT: report.strMessage = TEXT_NOT_STARTED_LIMIT_MESSAGE; break;
      case RolloutStop::TIME: report.strMessage = TEXT_NOT_STARTED_TIME_MESSAGE; break;
      default: report.strMessage = TEXT_NOT_STARTED_MESSAGE; break;
    }
    report.phase = fleet::ReportPhase::NotStarted;
    report.tftpHostAfter = fleet::HostAfter::Unchanged;
    WallClock::time_point tNow = WallClock::now();
    fleet::SetTimes(report, tNow, tNow);
    c.row.strResult = TEXT_NOT_STARTED;
    EndRouter(c, RouterPhase::INTERRUPTED, LineWithoutChild(report));
  }
}

void CFleetLoop::ShowRolloutStop() {
  std::string strWhy;
  switch (m_plan.Stop()) {
    case RolloutStop::CANARY: strWhy = CanaryStoppedText(m_nNotStarted); break;
    case RolloutStop::FAILURE_LIMIT:
      strWhy = FailureLimitStoppedText(m_settings.nMaxFailures > 0 ? std::to_string(m_settings.nMaxFailures)
                                                                   : std::to_string(m_settings.nMaxFailuresPercent) + "%",
                                       m_nNotStarted);
      break;
    case RolloutStop::TIME:
      strWhy = TimeStoppedText(m_settings.tStopStarting ? LocalTimeText(*m_settings.tStopStarting) : "", m_nNotStarted);
      break;
    default: return;
  }
  std::string strText = TEXT_FLEET_PREFIX + strWhy + "\n";
  for (size_t nRouter : m_plan.StoppedBy())
    strText += PlainLine(m_children[nRouter].row.strAddress, StoppedByText(m_children[nRouter].row.strResult));
  WriteAll(m_settings.nDisplayFd, strText);
}

void CFleetLoop::Interrupt(int nSignal) {
  ++m_nInterrupts;
  if (m_nStopSignal == 0) m_nStopSignal = nSignal;
  m_plan.Interrupt();
  if (m_nInterrupts == 1) {
    // Routers still waiting do not start; running ones stop as a single run
    // does on Ctrl-C (a flash write in progress is only no longer waited for).
    std::vector<std::string> vecFlashing;
    for (Child& c : m_children) {
      if (c.pid > 0 && !c.bExited) {
        kill(-c.pid, SIGINT);
        if (c.phase == fleet::ReportPhase::Flashing) vecFlashing.push_back(c.job.strAddress);
      }
    }
    if (!m_settings.bTerminal)
      WriteAll(m_settings.nDisplayFd, std::string(TEXT_FLEET_PREFIX) + TEXT_FLEET_INTERRUPTED + "\n");
    // The routers writing their flash ROM, by name: nobody may switch them off.
    if (!vecFlashing.empty()) {
      WriteAll(m_settings.nDisplayFd, std::string(TEXT_FLEET_PREFIX) + FlashingRoutersText(vecFlashing) + "\n");
      // On a terminal the table is drawn anew below the warning: redrawn in
      // place, it would overwrite it.
      if (m_settings.bTerminal) m_screen = CTableScreen();
    }
  } else {
    KillAll();
  }
  m_bDirty = true;
}

// Setting bKilled makes FinishIfEnded report these runs as interrupted instead of failed.
void CFleetLoop::KillAll() {
  for (Child& c : m_children) {
    if (c.pid > 0 && !c.bExited) {
      kill(-c.pid, SIGKILL);
      c.bKilled = true;
    }
  }
}

// When the size cannot be read or is zero, the last known one stays, 80 by 24 at first.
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

// Without bForce it draws only when something changed and the last draw is at least REDRAW_MS old.
// A change that comes too early stays marked in m_bDirty, and Run shortens its poll timeout for
// it.
void CFleetLoop::Draw(bool bForce) {
  if (!m_settings.bTerminal) return;
  Clock::time_point tNow = Clock::now();
  if (!bForce && (!m_bDirty || tNow - m_tLastDraw < std::chrono::milliseconds(REDRAW_MS))) return;
  std::vector<RouterRow> rows;
  rows.reserve(m_children.size());
  for (const Child& c : m_children) rows.push_back(c.row);
  WriteAll(m_settings.nDisplayFd, m_screen.Redraw(TableLines(rows, m_nWidth, m_nHeight, ElapsedSeconds())));
  m_bDirty = false;
  m_tLastDraw = tNow;
}

int CFleetLoop::Run(std::string& strError) {
  if (m_settings.nReportFd >= 0) {
    m_nReportFd = m_settings.nReportFd;
  } else if (!m_settings.strReportPath.empty()) {
    m_nReportFd = OpenFleetReport(m_settings.strReportPath, strError);
    if (m_nReportFd < 0) return EXIT_USAGE;
  }
  // Ctrl-C and SIGTERM, the children's ends and the terminal's size, on
  // the loop, with handlers of the fleet's own for that time.
  CSignalPipe signals({SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGWINCH});
  if (!signals.IsOpen()) {
    strError = CannotMakePipeText(strerror(errno));
    if (m_nReportFd >= 0) close(m_nReportFd);
    return EXIT_USAGE;
  }
  if (m_settings.bTerminal) UpdateSize();

  for (;;) {
    // Start waiting routers while the plan allows; once it stopped (Ctrl-C,
    // a failed canary, the failure limit, the window's end), those it will
    // not start end here.
    StartWaiting();
    EndAbandoned();
    if (m_plan.IsOver()) break;

    Draw(false);
    std::vector<pollfd> vecPoll;
    std::vector<std::pair<Child*, bool>> vecOwners;  // child, true = stdout
    vecPoll.push_back({signals.ReadFd(), POLLIN, 0});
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
    // Wake for the next retry or the end of the start window.
    if (std::optional<Clock::time_point> tWake = m_plan.NextWake(Clock::now())) {
      auto nLeft = std::chrono::ceil<std::chrono::milliseconds>(*tWake - Clock::now()).count();
      int nWake = static_cast<int>(std::clamp<long long>(nLeft, 0, 3600000));
      nTimeout = nTimeout < 0 ? nWake : std::min(nTimeout, nWake);
    }
    if (m_settings.bTerminal) {
      auto tNow = Clock::now();
      int nToSecond = 1000 - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(tNow - m_tStart).count() % 1000);
      nTimeout = nTimeout < 0 ? nToSecond : std::min(nTimeout, nToSecond);
      if (m_bDirty) {
        int nToDraw = REDRAW_MS - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(tNow - m_tLastDraw).count());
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
      // The stopping signals read together are one stop.
      bool bStopSeen = false;
      for (int nSignal : signals.Take()) {
        if (nSignal == SIGINT || nSignal == SIGTERM || nSignal == SIGHUP || nSignal == SIGQUIT) {
          if (!bStopSeen) Interrupt(nSignal);
          bStopSeen = true;
        }
        if (nSignal == SIGCHLD) m_bChildEnded = true;
        if (nSignal == SIGWINCH && m_settings.bTerminal) {
          UpdateSize();
          m_bDirty = true;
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
    // The table cuts long lines; the failures in full below it, and the
    // summary once more after them, where the last screen shows it.
    bool bAnyFailed = false;
    for (const Child& c : m_children) {
      if (c.row.phase != RouterPhase::FAILED) continue;
      WriteAll(m_settings.nDisplayFd, PlainLine(c.row.strAddress, c.row.strResult));
      bAnyFailed = true;
    }
    if (bAnyFailed || m_plan.Stop() != RolloutStop::NONE)
      WriteAll(m_settings.nDisplayFd, TEXT_FLEET_PREFIX + SummaryText(counts, ElapsedSeconds()) + "\n");
  } else {
    WriteAll(m_settings.nDisplayFd, TEXT_FLEET_PREFIX + SummaryText(counts, ElapsedSeconds()) + "\n");
  }
  ShowRolloutStop();
  if (m_settings.pKind != nullptr && !m_settings.pKind->Summary().empty())
    WriteAll(m_settings.nDisplayFd, TEXT_FLEET_PREFIX + m_settings.pKind->Summary() + "\n");
  if (m_nReportFd >= 0) close(m_nReportFd);
  if (!m_strReportError.empty()) strError = ReportWriteFailedText(m_strReportError);
  if (m_nInterrupts > 0) return ExitForSignal(m_nStopSignal);
  if (!m_strReportError.empty()) return EXIT_FAILED;
  return counts.nFailed > 0 || m_nNotStarted > 0 ? EXIT_FAILED : EXIT_OK;
}

}  // namespace

int OpenFleetReport(const std::string& strPath, std::string& strError) {
  // Standard output is duplicated, so closing the report later leaves the original open. A file is
  // opened for appending, which keeps the lines of earlier runs. Both are close-on-exec, so
  // children do not inherit the report.
  int nFd = strPath == "-" ? fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)
                           : open(strPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (nFd < 0) strError = CannotOpenReportText(strPath, strerror(errno));
  return nFd;
}

int RunFleet(const std::vector<FleetJob>& vecJobs, const FleetSettings& settings, std::string& strError) {
  // The loop lives only within this call, so its reference to the caller's settings stays valid.
  CFleetLoop loop(vecJobs, settings);
  return loop.Run(strError);
}

}  // namespace cli
