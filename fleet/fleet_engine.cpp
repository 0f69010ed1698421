#include "fleet/fleet_engine.h"

#include <algorithm>

#include "fleet/network_shape.h"
#include "fleet/phase_recorder.h"
#include "platform/general_errors.h"
#include "platform/secret_text.h"

namespace fleet {

namespace {

std::vector<std::string> SitesOf(const std::vector<FleetJob>& vecJobs) {
  std::vector<std::string> vecSites;
  for (const FleetJob& job : vecJobs) vecSites.push_back(job.strSite);
  return vecSites;
}

std::vector<std::optional<size_t>> FrontsOfJobs(const std::vector<FleetJob>& vecJobs) {
  std::vector<std::string> vecAddresses, vecBehind;
  for (const FleetJob& job : vecJobs) {
    vecAddresses.push_back(job.strAddress);
    vecBehind.push_back(job.strBehind);
  }
  return FrontsOf(vecAddresses, vecBehind);
}

}  // namespace

// What a router's run told, and where its router stands.
struct CFleetEngine::Router {
  explicit Router(CFleetEngine& engine, size_t nRouter);

  std::unique_ptr<CRunListener> pListener;
  std::unique_ptr<IRun> pRun;
  bool bCleanupRun = false;  // the run is the clean-up alone of one that died
  bool bSoakRun = false;     // the run is the check after its wave's soak
  RunTold told;
  // The parts of the try as its phase lines told them, for a line the
  // engine writes itself (and its clean-up alone after it).
  CPhaseRecorder phases;
  RouterProgress progress;
  std::string strReport;
  bool bKilled = false;  // by the second stop
  bool bHung = false;    // killed after the silence limit
  TimePoint tStarted{};
  TimePoint tLastWord{};
  IFleetClock::WallTime tWallStarted{};
  // While a clean-up runs: the dead run's end; while the router waits for
  // its next try: the last try's.
  std::optional<RouterEnd> pending;
};

class CFleetEngine::CRunListener final : public IRunListener {
 public:
  CRunListener(CFleetEngine& engine, size_t nRouter) : m_engine(engine), m_nRouter(nRouter) {}
  void OnRunEvent(const ChildEvent& event) override;
  void OnRunAlive() override;
  void OnRunExit(const RunExit& exit) override;

 private:
  CFleetEngine& m_engine;
  size_t m_nRouter;
};

// Every way into the engine: once the outermost call is over, the engine
// starts what may start, ends what the rollout left out, and lets go of the
// runs that ended.
class CFleetEngine::CCall {
 public:
  explicit CCall(CFleetEngine& engine) : m_engine(engine) { ++m_engine.m_nDepth; }
  ~CCall() {
    if (m_engine.m_nDepth == 1) m_engine.Pump();
    if (--m_engine.m_nDepth == 0) m_engine.m_vecRetired.clear();
  }
  CCall(const CCall&) = delete;
  CCall& operator=(const CCall&) = delete;

 private:
  CFleetEngine& m_engine;
};

CFleetEngine::Router::Router(CFleetEngine& engine, size_t nRouter)
    : pListener(std::make_unique<CRunListener>(engine, nRouter)) {}

void CFleetEngine::CRunListener::OnRunEvent(const ChildEvent& event) {
  CCall call(m_engine);
  m_engine.OnRunEvent(m_nRouter, event);
}

void CFleetEngine::CRunListener::OnRunAlive() {
  CCall call(m_engine);
  m_engine.OnRunAlive(m_nRouter);
}

void CFleetEngine::CRunListener::OnRunExit(const RunExit& exit) {
  CCall call(m_engine);
  m_engine.OnRunExit(m_nRouter, exit);
}

CFleetEngine::CFleetEngine(std::vector<FleetJob> vecJobs, const FleetSettings& settings, const FleetParts& parts)
    : m_vecJobs(std::move(vecJobs)),
      m_settings(settings),
      m_parts(parts),
      m_plan(SitesOf(m_vecJobs), settings.rules, parts.clock.Now(), parts.clock.WallNow(), FrontsOfJobs(m_vecJobs)) {
  for (size_t n = 0; n < m_vecJobs.size(); ++n) m_vecRouters.push_back(std::make_unique<Router>(*this, n));
}

CFleetEngine::~CFleetEngine() {
  // The runs go first (a process still running is ended), then the
  // passwords.
  m_vecRouters.clear();
  m_vecRetired.clear();
  for (FleetJob& job : m_vecJobs) {
    platform::WipeSecret(job.strLogin);
    platform::WipeSecret(job.strAdmin);
  }
}

void CFleetEngine::Start() {
  CCall call(*this);
  m_bStarted = true;
  const CWavePlan& waves = m_plan.WavePlan();
  if (!waves.IsOn()) return;
  std::vector<int> vecWaveOf;
  for (size_t n = 0; n < m_vecJobs.size(); ++n) vecWaveOf.push_back(waves.WaveOf(n));
  m_parts.observer.WavesPlanned(vecWaveOf, waves.Waves());
}

void CFleetEngine::Descriptors(std::vector<pollfd>& vecFds) const {
  for (const std::unique_ptr<Router>& r : m_vecRouters)
    if (r->pRun) r->pRun->Descriptors(vecFds);
}

std::optional<CFleetEngine::TimePoint> CFleetEngine::NextDeadline() const {
  const TimePoint tNow = m_parts.clock.Now();
  std::optional<TimePoint> tNext = m_plan.NextWake(tNow);
  for (const std::unique_ptr<Router>& r : m_vecRouters) KeepEarlier(tNext, SilentAt(*r));
  return tNext;
}

void CFleetEngine::OnReady(int nFd, short nEvents) {
  CCall call(*this);
  for (const std::unique_ptr<Router>& r : m_vecRouters)
    if (r->pRun && r->pRun->OnReady(nFd, nEvents)) return;
}

void CFleetEngine::OnTime() {
  CCall call(*this);
  KillHungRuns();
}

void CFleetEngine::Stop(int nSignal) {
  CCall call(*this);
  if (m_outcome.nStopSignal == 0) m_outcome.nStopSignal = nSignal;
  if (++m_nStops >= 2) {
    // Nothing more is awaited: every run ends now, its line says so.
    for (const std::unique_ptr<Router>& r : m_vecRouters) {
      if (!r->pRun) continue;
      r->pRun->Kill();
      r->bKilled = true;
    }
    return;
  }
  // Routers still waiting do not start; running ones stop as a single run
  // does on Ctrl-C (a flash write in progress is only no longer waited for).
  m_plan.Interrupt();
  std::vector<size_t> vecFlashing;
  for (size_t n = 0; n < m_vecRouters.size(); ++n) {
    Router& r = *m_vecRouters[n];
    if (!r.pRun) continue;
    r.pRun->Stop();
    if (!r.bCleanupRun && !r.bSoakRun && r.told.phase == ReportPhase::Flashing) vecFlashing.push_back(n);
  }
  // The routers writing their flash ROM, by name: nobody may switch them off.
  if (!vecFlashing.empty()) m_parts.observer.FlashingAtStop(vecFlashing);
}

void CFleetEngine::StartTry(size_t nRouter) {
  Router& r = *m_vecRouters[nRouter];
  r.bCleanupRun = r.bSoakRun = r.bKilled = r.bHung = false;
  r.told = RunTold{};
  r.phases = CPhaseRecorder{};
  r.progress = RouterProgress{};
  r.strReport.clear();
  r.pending.reset();
  r.tStarted = r.tLastWord = m_parts.clock.Now();
  r.tWallStarted = m_parts.clock.WallNow();
  std::string strWhy;
  r.pRun = m_parts.launcher.Start({m_vecJobs[nRouter], false, m_plan.Tries(nRouter)}, *r.pListener, strWhy);
  if (!r.pRun) {
    ReportLine line;
    line.result = Result::Failed;
    line.nCode = ERR_OTHER;
    line.strMessage = m_parts.words.CannotStartMessage(strWhy);
    EndTry(nRouter, EngineEnd(nRouter, line, EndCause::CouldNotStart));
    return;
  }
  m_parts.observer.RouterStarted(nRouter, m_plan.Tries(nRouter));
}

void CFleetEngine::StartSoakCheck(size_t nRouter) {
  Router& r = *m_vecRouters[nRouter];
  r.bCleanupRun = r.bKilled = r.bHung = false;
  r.told = RunTold{};
  r.strReport.clear();
  r.tLastWord = m_parts.clock.Now();
  RunRequest request{m_vecJobs[nRouter], false, m_plan.Tries(nRouter)};
  request.bSoakCheck = true;
  std::string strWhy;
  r.pRun = m_parts.launcher.Start(request, *r.pListener, strWhy);
  if (!r.pRun) {
    EndSoakCheck(nRouter, SoakCheckEnd{});
    return;
  }
  r.bSoakRun = true;
  m_parts.observer.SoakCheckStarted(nRouter);
}

void CFleetEngine::EndSoakCheck(size_t nRouter, SoakCheckEnd end) {
  // The check's own line beside the router's, which keeps its result.
  if (end.line) {
    SetLineOfFleet(nRouter, *end.line);
    if (std::string strWhy = m_parts.sink.Write(*end.line); !strWhy.empty()) LineLost(nRouter, strWhy);
  }
  m_parts.observer.SoakChecked(nRouter, end);
  m_plan.SoakChecked(nRouter, end.bPassed);
}

bool CFleetEngine::StartCleanup(size_t nRouter, const RouterEnd& deadRun) {
  Router& r = *m_vecRouters[nRouter];
  std::string strWhy;
  r.pRun = m_parts.launcher.Start({m_vecJobs[nRouter], true, m_plan.Tries(nRouter)}, *r.pListener, strWhy);
  if (!r.pRun) return false;
  r.bCleanupRun = true;
  r.bHung = false;
  r.strReport.clear();
  r.pending = deadRun;
  r.tLastWord = m_parts.clock.Now();
  r.phases.Observe(TimedPhase::Cleanup, m_parts.clock.WallNow());
  m_parts.observer.CleanupStarted(nRouter, deadRun);
  return true;
}

void CFleetEngine::OnRunAlive(size_t nRouter) { m_vecRouters[nRouter]->tLastWord = m_parts.clock.Now(); }

void CFleetEngine::OnRunEvent(size_t nRouter, const ChildEvent& e) {
  Router& r = *m_vecRouters[nRouter];
  r.tLastWord = m_parts.clock.Now();
  // A soak's check tells only its report.
  if (r.bSoakRun && e.kind != ChildEvent::REPORT) return;
  RouterProgress& p = r.progress;
  switch (e.kind) {
    case ChildEvent::STATUS:
      if (e.strText == p.strStatus) return;
      p.strStatus = e.strText;
      p.nFlashSeconds = -1;
      break;
    case ChildEvent::PERCENT: p.nPercent = std::clamp(e.nValue, 0, 100); break;
    case ChildEvent::FLASH: p.nFlashSeconds = std::max(e.nValue, 0); break;
    case ChildEvent::REPORT: r.strReport = e.strText; return;
    case ChildEvent::PHASE:
      // A clean-up alone tells only its report.
      if (std::optional<ChildPhase> phase = ReadChildPhase(e.strText); phase && !r.bCleanupRun) {
        r.told.phase = p.phase = phase->phase;
        r.phases.Observe(phase->timed, m_parts.clock.WallNow());
      }
      break;
    case ChildEvent::TFTP_HOST:
      if (std::optional<TftpHostSetting> host = ReadTftpHostJson(e.strText); host && !r.bCleanupRun)
        r.told.tftpHostBefore = host;
      return;
    case ChildEvent::REVISION:
      if (!e.strText.empty() && !r.bCleanupRun) r.told.revisionBefore = e.strText;
      return;
    case ChildEvent::UNKNOWN: return;
  }
  m_parts.observer.RouterProgressed(nRouter, p);
}

void CFleetEngine::Retire(Router& r) {
  if (r.pRun) m_vecRetired.push_back(std::move(r.pRun));
}

void CFleetEngine::OnRunExit(size_t nRouter, const RunExit& exit) {
  Router& r = *m_vecRouters[nRouter];
  Retire(r);
  if (r.bSoakRun) {
    r.bSoakRun = false;
    EndSoakCheck(nRouter, ReadSoakCheck(r.strReport));
    return;
  }
  if (r.bCleanupRun) {
    EndTry(nRouter, AfterCleanupEnd(nRouter));
    return;
  }
  if (std::optional<RouterEnd> end = m_parts.kind.ReadReport(r.strReport)) {
    end->took = TookSoFar(r);
    EndTry(nRouter, *end);
    return;
  }
  // No report: the run's process died (or was killed by the second stop).
  // One that may have left this PC as its router's TFTP host gets a
  // clean-up alone first, never after the second stop.
  RouterEnd dead = DeadRunEnd(nRouter, exit);
  if (dead.cause == EndCause::Died && m_nStops < 2 && m_parts.kind.NeedsCleanup(r.told) &&
      StartCleanup(nRouter, dead))
    return;
  EndTry(nRouter, dead);
}

RouterEnd CFleetEngine::DeadRunEnd(size_t nRouter, const RunExit& exit) const {
  const Router& r = *m_vecRouters[nRouter];
  // What the run told before it died.
  ReportLine line;
  line.phase = r.told.phase;
  line.tftpHostBefore = r.told.tftpHostBefore;
  line.revisionBefore = r.told.revisionBefore;
  line.vecPhases = r.phases.Spans(m_parts.clock.WallNow());
  line.tftpHostAfter = r.told.phase == ReportPhase::Console && !r.told.tftpHostBefore ? HostAfter::Unchanged
                                                                                      : HostAfter::Unknown;
  if (r.bKilled) {
    line.result = Result::Interrupted;
    line.strMessage = m_parts.words.KilledMessage();
    return EngineEnd(nRouter, line, EndCause::Killed);
  }
  RunDeath death;
  death.how = r.bHung ? RunDeath::How::Silent : exit.bSignaled ? RunDeath::How::Signal : RunDeath::How::Status;
  death.nValue = exit.nValue;
  death.dSilentSeconds = m_settings.nSilenceLimitMs / 1000.0;
  death.strLastErrorLine = exit.strLastErrorLine;
  line.result = Result::Failed;
  line.nCode = ERR_OTHER;
  line.strMessage = m_parts.words.DiedMessage(death);
  return EngineEnd(nRouter, line, EndCause::Died);
}

RouterEnd CFleetEngine::AfterCleanupEnd(size_t nRouter) {
  // The dead run's line, with what its clean-up achieved: the router took
  // "tftp host none", or it may still trust this PC.
  Router& r = *m_vecRouters[nRouter];
  RouterEnd end = *r.pending;
  r.pending.reset();
  r.bCleanupRun = false;
  SetTimes(end.line, r.tWallStarted, m_parts.clock.WallNow());
  r.phases.Observe(std::nullopt, m_parts.clock.WallNow());
  end.line.vecPhases = r.phases.Spans(m_parts.clock.WallNow());
  ReportLine cleanup;
  ReadFault fault{};
  if (ReadReportLine(r.strReport, cleanup, fault) && cleanup.tftpHostAfter == HostAfter::None) {
    end.line.tftpHostAfter = HostAfter::None;
  } else {
    end.line.tftpHostAfter = HostAfter::Unknown;
    end.line.phase = ReportPhase::Cleanup;
  }
  end.took = TookSoFar(r);
  return end;
}

RouterEnd CFleetEngine::EngineEnd(size_t nRouter, ReportLine line, EndCause cause) const {
  const Router& r = *m_vecRouters[nRouter];
  line.strAddress = m_vecJobs[nRouter].strAddress;
  const bool bStarted = cause != EndCause::NotStarted;
  const IFleetClock::WallTime tWallNow = m_parts.clock.WallNow();
  SetTimes(line, bStarted ? r.tWallStarted : tWallNow, cause == EndCause::CouldNotStart ? r.tWallStarted : tWallNow);
  RouterEnd end = EndOfLine(m_parts.kind.LineWithoutRun(line), cause);
  if (bStarted) end.took = TookSoFar(r);
  return end;
}

void CFleetEngine::EndTry(size_t nRouter, RouterEnd end) {
  if (!m_plan.Ended(nRouter, end.forPlan, m_parts.clock.Now())) {
    EndRouter(nRouter, std::move(end));
    return;
  }
  // Tried again later: its line waits, and is written only if it never is.
  const int nTries = m_plan.Tries(nRouter);
  m_vecRouters[nRouter]->pending = end;
  m_parts.observer.RouterWaiting(nRouter, end, nTries + 1, m_plan.TriesAllowed(),
                                 m_plan.RetryWait(nRouter, m_parts.clock.Now()));
}

void CFleetEngine::SetLineOfFleet(size_t nRouter, ReportLine& line) const {
  const FleetJob& job = m_vecJobs[nRouter];
  line.site = job.strSite.empty() ? std::nullopt : std::optional<std::string>(job.strSite);
  const int nWave = m_plan.WavePlan().WaveOf(nRouter);
  line.wave = nWave > 0 ? std::optional<int>(nWave) : std::nullopt;
}

void CFleetEngine::EndRouter(size_t nRouter, RouterEnd end) {
  end.line.nTries = m_plan.Tries(nRouter);
  SetLineOfFleet(nRouter, end.line);
  CarryPast(m_vecJobs[nRouter].past, end.line);
  if (std::string strWhy = m_parts.sink.Write(end.line); !strWhy.empty()) LineLost(nRouter, strWhy);
  m_outcome.Add(end.resultClass);
  if (end.cause == EndCause::NotStarted) ++m_outcome.nNotStarted;
  m_parts.observer.RouterEnded(nRouter, end);
}

void CFleetEngine::LineLost(size_t nRouter, const std::string& strWhy) {
  m_outcome.vecWithoutLine.push_back(nRouter);
  if (m_outcome.bReportFailed) return;
  // The record is no longer whole: no router starts after a lost line, the
  // running ones finish and their lines are still tried.
  m_outcome.bReportFailed = true;
  m_outcome.strReportError = strWhy;
  m_parts.observer.ReportSinkFailed(strWhy);
  m_plan.StopStarting(RolloutStop::REPORT_LOST);
}

void CFleetEngine::KillHungRuns() {
  const TimePoint tNow = m_parts.clock.Now();
  for (const std::unique_ptr<Router>& r : m_vecRouters) {
    const std::optional<TimePoint> tSilent = SilentAt(*r);
    if (!tSilent || tNow < *tSilent) continue;
    r->pRun->Kill();
    r->bHung = true;
  }
}

std::optional<CFleetEngine::TimePoint> CFleetEngine::SilentAt(const Router& r) const {
  if (!r.pRun || r.bHung || r.bKilled) return std::nullopt;
  return r.tLastWord + std::chrono::milliseconds(m_settings.nSilenceLimitMs);
}

std::chrono::milliseconds CFleetEngine::TookSoFar(const Router& r) const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(m_parts.clock.Now() - r.tStarted);
}

void CFleetEngine::Pump() {
  if (!m_bStarted || m_bFinished) return;
  for (;;) {
    // Start waiting routers (and the checks after a wave's soak) while the
    // plan allows; once it stopped (a stop, a failed canary or wave gate,
    // the failure limit, the window's end, a lost line), those it will not
    // start end here. A run that could not start may have let more start.
    TellRollout();
    bool bStarted = false;
    while (std::optional<size_t> nNext = m_plan.NextToStart(m_parts.clock.Now())) {
      StartTry(*nNext);
      bStarted = true;
    }
    while (std::optional<size_t> nNext = m_plan.NextSoakCheck(m_parts.clock.Now())) {
      StartSoakCheck(*nNext);
      bStarted = true;
    }
    if (m_plan.Stop() != RolloutStop::NONE && !m_bStopTold) {
      TellStop();
      continue;
    }
    if (!bStarted) break;
  }
  if (m_plan.IsOver()) Finish();
}

void CFleetEngine::TellRollout() {
  if (m_plan.Stop() != RolloutStop::NONE) return;
  const TimePoint tNow = m_parts.clock.Now();
  const auto onWall = [&](TimePoint t) {
    return m_parts.clock.WallNow() + std::chrono::duration_cast<IFleetClock::WallTime::duration>(t - tNow);
  };
  if (std::optional<TimePoint> tOpens = m_plan.OpensAt(tNow)) {
    if (!m_bWindowTold) m_parts.observer.RolloutWaiting({RolloutWait::Why::Window, *tOpens, onWall(*tOpens), tNow, 0});
    m_bWindowTold = true;
    return;
  }
  const CWavePlan& waves = m_plan.WavePlan();
  if (!waves.IsOn()) return;
  if (waves.Current() != m_nWaveTold) {
    m_nWaveTold = waves.Current();
    m_parts.observer.WaveStarted(m_nWaveTold, waves.Waves());
  }
  if (std::optional<TimePoint> tSoak = waves.SoakEnds(); tSoak && m_nSoakTold != waves.Current()) {
    m_nSoakTold = waves.Current();
    m_parts.observer.RolloutWaiting({RolloutWait::Why::Soak, *tSoak, onWall(*tSoak), tNow, m_nSoakTold});
  }
}

void CFleetEngine::TellStop() {
  m_bStopTold = true;
  const std::vector<size_t> vecLeft = m_plan.TakeAbandoned();
  RolloutStopInfo stop;
  stop.why = m_plan.Stop();
  stop.vecStoppedBy = m_plan.StoppedBy();
  for (size_t n : vecLeft) stop.nNotStarted += m_plan.Tries(n) == 0 ? 1 : 0;
  m_parts.observer.RolloutStopped(stop);
  for (size_t n : vecLeft) {
    Router& r = *m_vecRouters[n];
    // Waiting for another try that will not come: the last try's line.
    if (r.pending) {
      RouterEnd end = std::move(*r.pending);
      r.pending.reset();
      EndRouter(n, std::move(end));
      continue;
    }
    ReportLine line;
    line.result = Result::Interrupted;
    line.strMessage = m_parts.words.NotStartedMessage(stop.why);
    line.phase = ReportPhase::NotStarted;
    line.tftpHostAfter = HostAfter::Unchanged;
    line.stop = StopCauseOf(stop.why);
    EndRouter(n, EngineEnd(n, line, EndCause::NotStarted));
  }
}

void CFleetEngine::Finish() {
  m_bFinished = true;
  m_outcome.stop = m_plan.Stop();
  m_outcome.vecStoppedBy = m_plan.StoppedBy();
  m_outcome.waveGate = m_plan.GateVerdict();
  m_parts.observer.FleetFinished(m_outcome);
}

}  // namespace fleet
