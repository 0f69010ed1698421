// Runs the whole program headless, in-process: theApp.InitInstance() on a
// message loop with a manual clock, against the simulated router on ports 23
// and 69 (the test binary runs in a private network namespace).
//
// While the loop has nothing to do for a short real time, the idle handler
//  - presses OK on a router check dialog that has finished and waits for it,
//  - starts the test's script once the main dialog is up and idle (the
//    script runs inside the main dialog's modal loop, as a posted message),
//  - otherwise jumps the clock to the next due timer (protocol time-outs
//    take no real time).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/upgrade_dialog.h"
#include "platform/clock.h"
#include "platform/message_loop.h"
#include "platform/window.h"
#include "settings/settings_file.h"
#include "tests/support/router_sim_child.h"

namespace apptest {

// A fresh temporary directory made the working directory for the life of
// the object (the settings file lives in the working directory).
class ScratchWorkDir {
 public:
  ScratchWorkDir();
  ~ScratchWorkDir();
  const std::string& Path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
  std::string m_previous;
};

std::string ReadFile(const std::string& path);
// The built-in firmware image's 983,040 bytes, as the router must store them.
std::string ImageBytes();
bool FileExists(const std::string& path);
// Writes the settings file of the working directory with this history.
void WriteSettings(const settings::HistoryBlock& history);
// The history stored in the working directory's settings file.
settings::HistoryBlock ReadSettings();
// A history block: the entries given, the rest empty, last used address last.
settings::HistoryBlock History(std::vector<std::string> entries, const std::string& last);

// The simulated router on 127.0.0.1, ports 23 and 69, storing into a
// temporary directory with a console transcript and a log. Stops with the
// object.
class RouterSim {
 public:
  explicit RouterSim(const std::vector<std::string>& options = {});
  ~RouterSim();
  RouterSim(const RouterSim&) = delete;
  RouterSim& operator=(const RouterSim&) = delete;
  bool Ready() const { return m_bReady; }
  std::string Transcript() const { return ReadFile(m_dir + "/transcript"); }
  std::string Log() const { return ReadFile(m_dir + "/log"); }
  std::string Stored(const std::string& name) const { return ReadFile(m_dir + "/" + name); }
  bool HasStored(const std::string& name) const { return FileExists(m_dir + "/" + name); }

 private:
  std::string m_dir;
  std::unique_ptr<RouterSimChild> m_child;
  bool m_bReady = false;
};

// What the test saw of the router check dialog when it waited for OK.
struct CheckSeen {
  bool bWaited = false;    // it stayed open and waited for OK (no router)
  std::string strStatus;   // its status line then
  std::string strHint;     // its hint box then
  std::string strCaption;  // its caption then
  std::int64_t nClockMs = 0;  // manual clock (since start) when OK was pressed
};

class ProgramRun {
 public:
  // realGraceMs: real time without activity after which the clock jumps.
  explicit ProgramRun(int realGraceMs = 300);
  ~ProgramRun();

  // Runs the program; script runs once the main dialog is shown and idle.
  // After the script, Exit is pressed if the dialog is still open.
  void Run(std::function<void(CUpgradeDlg&)> script);

  // Lets messages run until pred holds; false (and a test failure) when it
  // does not within the real-time limit.
  bool PumpUntil(const std::function<bool()>& pred, int realSeconds = 60);
  // Lets the queued messages run.
  void PumpPending();

  // --- input to the main dialog (queued like the user's) ---------------------
  static HWND Control(CUpgradeDlg& dlg, int id);
  // Replaces the text of an edit or the combo box's field by typing.
  void SetText(CUpgradeDlg& dlg, int id, const std::string& sjis);
  void Click(CUpgradeDlg& dlg, int id);
  // Presses Execute and waits until the run is over.
  void Execute(CUpgradeDlg& dlg);
  static std::string Text(CUpgradeDlg& dlg, int id);
  static bool Enabled(CUpgradeDlg& dlg, int id);
  static bool Visible(CUpgradeDlg& dlg, int id);

  // Called from the idle handler before anything else (while the program
  // waits: console replies, timers, message boxes...).
  std::function<void()> onIdle;
  // While this returns true the test clock stands still: the program waits
  // in real time (for an answer the router sends late).
  std::function<bool()> holdClock;
  // When set, the check dialog's OK is not pressed (it is left waiting).
  bool bLeaveCheckOpen = false;

  CheckSeen check;
  bool bScriptRan = false;
  // The main dialog was still open after the script (nothing had ended it).
  bool bOpenAfterScript = false;
  std::int64_t ElapsedClockMs() const { return m_clock.NowMs() - m_startMs; }
  platform::ManualClock& Clock() { return m_clock; }
  platform::MessageLoop& Loop() { return m_loop; }

 private:
  class Driver;
  bool OnIdle(std::optional<std::int64_t> next);

  platform::ManualClock m_clock;
  std::int64_t m_startMs;
  platform::MessageLoop m_loop;
  std::unique_ptr<Driver> m_driver;
  std::function<void(CUpgradeDlg&)> m_script;
  bool m_bScriptPosted = false;
  bool m_bInScript = false;
};

}  // namespace apptest
