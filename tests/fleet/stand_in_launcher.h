// Runs without processes for the fleet engine's tests: the test says what
// each run tells and when it ends, on a clock the test moves.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fleet/fleet_clock.h"
#include "fleet/report_line.h"
#include "fleet/run_launcher.h"

namespace fleet_test {

class CTestClock final : public fleet::IFleetClock {
 public:
  TimePoint Now() const override { return m_tNow; }
  WallTime WallNow() const override { return m_tWall; }
  void Advance(std::chrono::milliseconds ms) {
    m_tNow += ms;
    m_tWall += ms;
  }

 private:
  TimePoint m_tNow = TimePoint{} + std::chrono::hours(1000);
  WallTime m_tWall = WallTime{} + std::chrono::hours(500000);
};

// One run the engine started, as the test sees it.
struct StandInRun {
  std::string strAddress;
  bool bCleanupOnly = false;
  bool bSoakCheck = false;
  int nTry = 0;
  fleet::IRunListener* pListener = nullptr;
  bool bStopped = false;  // the first stop reached it
  bool bKilled = false;
  bool bEnded = false;
};

class CStandInLauncher final : public fleet::IRunLauncher {
 public:
  std::unique_ptr<fleet::IRun> Start(const fleet::RunRequest& request, fleet::IRunListener& listener,
                                     std::string& strWhy) override {
    if (request.job.strAddress == m_strRefused) {
      strWhy = "No such file or directory";
      return nullptr;
    }
    auto run = std::make_shared<StandInRun>();
    run->strAddress = request.job.strAddress;
    run->bCleanupOnly = request.bCleanupOnly;
    run->bSoakCheck = request.bSoakCheck;
    run->nTry = request.nTry;
    run->pListener = &listener;
    m_vecRuns.push_back(run);
    return std::make_unique<CRun>(run);
  }

  // Every run started so far, in the order they started.
  const std::vector<std::shared_ptr<StandInRun>>& Runs() const { return m_vecRuns; }
  // The runs going now.
  std::vector<std::shared_ptr<StandInRun>> Running() const {
    std::vector<std::shared_ptr<StandInRun>> vec;
    for (const auto& run : m_vecRuns)
      if (!run->bEnded) vec.push_back(run);
    return vec;
  }
  // The latest run of the router.
  std::shared_ptr<StandInRun> Latest(const std::string& strAddress) const {
    for (auto it = m_vecRuns.rbegin(); it != m_vecRuns.rend(); ++it)
      if ((*it)->strAddress == strAddress) return *it;
    return nullptr;
  }
  // A router whose run cannot be started.
  void RefuseToStart(const std::string& strAddress) { m_strRefused = strAddress; }

  // What the run tells.
  static void Say(StandInRun& run, fleet::ChildEvent::Kind kind, const std::string& strText = {}, int nValue = 0) {
    fleet::ChildEvent event;
    event.kind = kind;
    event.strText = strText;
    event.nValue = nValue;
    run.pListener->OnRunEvent(event);
  }
  // It ends with its report line (none: without one) and its exit.
  static void End(StandInRun& run, const std::optional<fleet::ReportLine>& line, bool bSignaled = false,
                  int nValue = 0, const std::string& strLastErrorLine = {}) {
    if (line) Say(run, fleet::ChildEvent::REPORT, fleet::WriteReportLine(*line));
    run.bEnded = true;
    run.pListener->OnRunExit({bSignaled, nValue, strLastErrorLine});
  }

 private:
  class CRun final : public fleet::IRun {
   public:
    explicit CRun(std::shared_ptr<StandInRun> run) : m_run(std::move(run)) {}
    void Descriptors(std::vector<pollfd>&) const override {}
    bool OnReady(int, short) override { return false; }
    void Stop() override { m_run->bStopped = true; }
    void Kill() override { m_run->bKilled = true; }

   private:
    std::shared_ptr<StandInRun> m_run;
  };

  std::vector<std::shared_ptr<StandInRun>> m_vecRuns;
  std::string m_strRefused;
};

}  // namespace fleet_test
