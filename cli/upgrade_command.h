// zb-firmcast-cli upgrade ADDRESS: one whole run of the run sequencer, as
// the window program makes it, shown on a IProgressDisplay, with Ctrl-C
// handled on the loop, ending in a report.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "cli/cli_window.h"
#include "cli/progress_display.h"
#include "cli/run_report.h"
#include "run/run_session.h"
#include "run/run_view.h"
#include "run/upgrade_run.h"

namespace cli {

class CUpgradeCommand : public CWnd, public IRunView {
 public:
  CUpgradeCommand(std::string address, bool separateAdmin, IProgressDisplay& display);

  // Runs the upgrade with the passwords (Shift_JIS; missing: the typed text
  // has no Shift_JIS form, refused like one that is too long) on the
  // current loop until it is over. Returns the exit status: 0 success, 1
  // failed, 130 stopped by Ctrl-C. report gets the run's facts.
  int Run(const std::optional<std::string>& loginSjis, const std::optional<std::string>& adminSjis,
          RunReport& report);

  // -v: the console dialogue goes to the trace (passwords masked).
  void SetConsoleTrace(ConsoleTrace trace) { m_session.Console().SetTrace(std::move(trace)); }

  // A second Ctrl-C: called with the report so far, just before the
  // program ends at once.
  std::function<void(const RunReport&)> onEndNow;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // IRunView
  void ShowTftpState(std::int16_t nState) override;
  void ShowPercent(std::int16_t nPercent) override;
  void EnableInputs(bool) override {}
  void ReportError(int nCode, const char* pszExtra) override;
  void RunSucceeded() override { m_bSucceeded = true; }
  void RunEnded() override;

 private:
  void OnSignal();
  void Tick();
  void FillReport(RunReport& report) const;

  std::string m_strAddress;
  bool m_bSeparateAdmin;
  IProgressDisplay& m_display;
  CRunSession m_session;
  CUpgradeRun m_run{*this, *this, m_session};
  std::int64_t m_nStartMs = 0;
  std::int64_t m_nFlashStartMs = -1;
  std::chrono::system_clock::time_point m_tStarted;
  int m_nSignals = 0;
  bool m_bSucceeded = false;
  int m_nRefusedCode = 0;        // the passwords were refused before the run
  std::string m_strEndMessage;   // the report's message of the code that ended the run
};

}  // namespace cli
