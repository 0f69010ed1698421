// What a person sees of a rollout: the engine's events turned into rows
// (fleet_table.h) and shown as the live table on a terminal (CLiveTable) or
// as plain address-prefixed lines (CPlainLines); the summary, why the
// rollout stopped and what the report is missing, once it is over.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "cli/fleet_table.h"
#include "fleet/check_fleet.h"
#include "fleet/fleet_observer.h"
#include "fleet/fleet_settings.h"
#include "fleet/rollout_notices.h"

namespace cli {

struct FleetViewSetup {
  const fleet::FleetSettings& settings;
  int nFd = 1;                                // where the table or the lines go
  bool bQuiet = false;                        // -q: the failures and the summary only
  const fleet::CCheckFleet* pChecks = nullptr;  // a check fleet: its plans are shown and counted
};

class CFleetView : public fleet::IFleetObserver, public fleet::IRolloutNotices {
 public:
  using Clock = std::chrono::steady_clock;
  CFleetView(const FleetViewSetup& setup, const std::vector<fleet::FleetJob>& vecJobs);

  // The host's own: when to redraw without an event (none: never), the
  // terminal's new size, and the first stop from outside.
  virtual std::optional<Clock::time_point> NextRedraw() const { return std::nullopt; }
  virtual void Redraw() {}
  virtual void Resize() {}
  virtual void Stopping() {}
  // A line on standard error beside the rollout (an output or a hook that
  // failed): the table is drawn anew below it when both share a terminal.
  virtual void Notice(const std::string& strLine);
  void OutputFailed(const fleet::ReportOutput& output, const fleet::OutputFailure& failure) override;
  void HookFailed(const fleet::HookFailure& failure) override;

  void RouterStarted(size_t nRouter, int nTry) override;
  void RouterProgressed(size_t nRouter, const fleet::RouterProgress& progress) override;
  void RouterWaiting(size_t nRouter, const fleet::RouterEnd& lastTry, int nNextTry, int nTries,
                     std::chrono::milliseconds delay) override;
  void CleanupStarted(size_t nRouter, const fleet::RouterEnd& deadRun) override;
  void RouterEnded(size_t nRouter, const fleet::RouterEnd& end) override;
  void WavesPlanned(const std::vector<int>& vecWaveOf, int nWaves) override;
  void WaveStarted(int nWave, int nWaves) override;
  void RolloutWaiting(const fleet::RolloutWait& wait) override;
  void SoakCheckStarted(size_t nRouter) override;
  void SoakChecked(size_t nRouter, const fleet::SoakCheckEnd& end) override;
  void FleetFinished(const fleet::FleetOutcome& outcome) override;

 protected:
  // A change of one router: a plain line, or a new frame of the table.
  virtual void Show(size_t nRouter, const std::string& strWhat, bool bEndedBadly = false) = 0;
  // The summary once the rollout is over, in the view's way.
  virtual void ShowSummary(const fleet::FleetOutcome& outcome) = 0;
  // A change of the whole rollout (a wave, a wait): a plain line.
  virtual void ShowFleet(const std::string& /*strWhat*/) {}
  // Something changed that no line tells (the percent between its steps).
  virtual void Touched() {}
  // The wave going and what the rollout waits for at tNow, for the summary
  // line ("" without waves or a wait).
  std::string RolloutNote(Clock::time_point tNow) const;
  void Write(const std::string& strText) const;
  int ElapsedSeconds() const;
  std::vector<std::string> AddressesOf(const std::vector<size_t>& vecRouters) const;
  // The result column of a router's (or its try's) end.
  std::string ResultText(const fleet::RouterEnd& end) const;

  FleetViewSetup m_setup;
  std::vector<RouterRow> m_rows;
  Clock::time_point m_tStart = Clock::now();

 private:
  void ShowStop(const fleet::FleetOutcome& outcome) const;
  std::vector<int> m_vecLastPercent;  // the plain lines' last 10 % step of each router
  std::vector<int> m_vecLastFlash;    // and its last flash-write line (-1: none yet)
  std::vector<int> m_vecWaveOf;       // each router's wave (empty: no waves)
  int m_nWave = 0, m_nWaves = 0;
  std::optional<fleet::RolloutWait> m_wait;
};

class CPlainLines final : public CFleetView {
 public:
  using CFleetView::CFleetView;
  void Stopping() override;
  void FlashingAtStop(const std::vector<size_t>& vecRouters) override;

 private:
  void Show(size_t nRouter, const std::string& strWhat, bool bEndedBadly) override;
  void ShowFleet(const std::string& strWhat) override;
  void ShowSummary(const fleet::FleetOutcome& outcome) override;
};

class CLiveTable final : public CFleetView {
 public:
  CLiveTable(const FleetViewSetup& setup, const std::vector<fleet::FleetJob>& vecJobs);
  std::optional<Clock::time_point> NextRedraw() const override;
  void Redraw() override { Draw(false); }
  void Resize() override;
  void FlashingAtStop(const std::vector<size_t>& vecRouters) override;
  void Notice(const std::string& strLine) override;

 private:
  void Show(size_t, const std::string&, bool) override { m_bDirty = true; }
  void ShowFleet(const std::string&) override { m_bDirty = true; }
  void Touched() override { m_bDirty = true; }
  void ShowSummary(const fleet::FleetOutcome& outcome) override;
  void Draw(bool bForce);

  CTableScreen m_screen;
  std::vector<size_t> m_vecFlashingAtStop;  // the routers writing their flash ROM when the fleet was stopped
  bool m_bDirty = true;
  Clock::time_point m_tLastDraw{};
  int m_nWidth = 80;
  int m_nHeight = 24;
};

}  // namespace cli
