/*
 * Drives the real upgrade program from a test, with simulated input and a clock that jumps ahead
 * instead of waiting. Run starts the application; when its main dialog is idle, OnIdle posts a
 * message to a driver window, which runs the test's script inside the dialog's modal loop and then
 * posts a second message to leave the program. The script acts through helpers that post input and
 * pump messages until the effect has happened. Around this stand a scratch working directory,
 * readers and writers for the settings file, and a child process that plays the router.
 */
#include "app_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "app/resources/app_resources.h"
#include "app/router_check_dialog.h"
#include "app/upgrade_app.h"
#include "platform/dialog_input.h"
#include "platform/message_box.h"
#include "settings/settings_names.h"
#include "device/zbn30e_image.h"

namespace apptest {

// --- files ---------------------------------------------------------------------------

ScratchWorkDir::ScratchWorkDir() {
  // The old directory is noted before the change so that the destructor can return to it. The
  // settings file has a relative name, so it is created inside the scratch directory and not in
  // the user's.
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) != nullptr) m_previous = buf;
  char tmpl[] = "/tmp/firmcast-app-XXXXXX";
  if (::mkdtemp(tmpl) != nullptr) m_path = tmpl;
  if (m_path.empty() || ::chdir(m_path.c_str()) != 0) ADD_FAILURE() << "no scratch working directory";
}

ScratchWorkDir::~ScratchWorkDir() {
  // Leaves the directory before deleting it. The chmod is needed because rm cannot remove entries
  // from a directory that a test has made read-only.
  if (!m_previous.empty() && ::chdir(m_previous.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << m_previous;
  if (!m_path.empty()) std::system(("chmod -R u+w '" + m_path + "' 2>/dev/null; rm -rf '" + m_path + "'").c_str());
}

std::string ImageBytes() {
  std::string bytes;
  // Image blocks are numbered from 1, so the loop includes IMAGE_BLOCKS itself.
  for (int n = 1; n <= IMAGE_BLOCKS; ++n) {
    const TftpBlock* block = GetImageBlock(n);
    bytes.append(reinterpret_cast<const char*>(block->data), static_cast<std::size_t>(block->length));
  }
  return bytes;
}

// A file that cannot be opened gives an empty string, the same as an empty file; use FileExists to
// tell them apart.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

// Must build the same name as CSetData::GetFileName, or the tests and the program would use
// different files.
static std::string SettingsFileName() {
  return std::string(settings::APP_TITLE) + settings::SETTINGS_FILE_TAG + ".dat";
}

void WriteSettings(const settings::HistoryBlock& history) {
  std::vector<std::uint8_t> bytes = settings::EncodeHistory(history);
  std::ofstream f(SettingsFileName(), std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The decode status is dropped: with a missing or damaged file, the strings from the first
// unreadable one onwards come back empty.
settings::HistoryBlock ReadSettings() {
  std::string raw = ReadFile(SettingsFileName());
  std::vector<std::uint8_t> bytes(raw.begin(), raw.end());
  settings::HistoryBlock history;
  settings::DecodeHistory(bytes, history);
  return history;
}

// Entries beyond the tenth are ignored and missing ones stay empty, so index 10 is left for
// `last`.
settings::HistoryBlock History(std::vector<std::string> entries, const std::string& last) {
  settings::HistoryBlock history;
  for (std::size_t i = 0; i < entries.size() && i < settings::HISTORY_ENTRY_COUNT; ++i) history[i] = entries[i];
  history[settings::HISTORY_ENTRY_COUNT] = last;
  return history;
}

// --- the simulated router ------------------------------------------------------------

RouterSim::RouterSim(const std::vector<std::string>& options) {
  char tmpl[] = "/tmp/firmcast-sim-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return;
  m_dir = tmpl;
  std::vector<std::string> args = {RouterSimChild::DefaultBinary(), "--store-dir", m_dir, "--transcript",
                                   m_dir + "/transcript", "--log", m_dir + "/log"};
  args.insert(args.end(), options.begin(), options.end());
  m_child = std::make_unique<RouterSimChild>(args);
  // rfind with position 0 tests for a prefix, so further text after the two ports is accepted.
  m_bReady = m_child->ReadyLine().rfind("READY telnet=23 tftp=69", 0) == 0;
}

RouterSim::~RouterSim() {
  // The child goes first, since its store, transcript and log lie in the directory removed next.
  m_child.reset();
  if (!m_dir.empty()) std::system(("rm -rf '" + m_dir + "'").c_str());
}

// --- running the program ---------------------------------------------------------------

namespace {
constexpr UINT WM_RUN_SCRIPT = WM_USER + 500;
constexpr UINT WM_AFTER_SCRIPT = WM_USER + 501;
}

// A window of its own lets the script arrive as a message, so that it runs within the main
// dialog's modal loop rather than before or after it.
class ProgramRun::Driver final : public CWnd {
 public:
  explicit Driver(ProgramRun& run) : m_run(run) { CreateHandle(0); }
  LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
    if (message == WM_AFTER_SCRIPT) {
      // Reached only while the main dialog's modal loop still runs.
      auto* dlg = dynamic_cast<CUpgradeDlg*>(CDialog::ActiveModal());
      m_run.bOpenAfterScript = dlg != nullptr;
      // Exit is clicked only when no run is in progress. If the script has already closed the
      // dialog, the cast gives null and there is nothing to click.
      if (dlg != nullptr && dlg->GetRunState() == RUN_IDLE) m_run.Click(*dlg, IDCANCEL);
      return 0;
    }
    if (message != WM_RUN_SCRIPT) return 0;
    auto* dlg = dynamic_cast<CUpgradeDlg*>(CDialog::ActiveModal());
    if (dlg == nullptr) {
      ADD_FAILURE() << "the main dialog is not the active window";
      return 0;
    }
    m_run.m_bInScript = true;
    m_run.bScriptRan = true;
    if (m_run.m_script) m_run.m_script(*dlg);
    m_run.m_bInScript = false;
    // Leave the program by the Exit button, once the modal loop has shown
    // that it still runs.
    PostMessage(WM_AFTER_SCRIPT, 0, 0);
    return 0;
  }

 private:
  ProgramRun& m_run;
};

ProgramRun::ProgramRun(int realGraceMs) : m_startMs(m_clock.NowMs()), m_loop(&m_clock) {
  m_driver = std::make_unique<Driver>(*this);
  m_loop.SetAutoAdvance(true, realGraceMs);
  m_loop.SetIdleHandler([this](std::optional<std::int64_t> next) { return OnIdle(next); });
  platform::SetMessageBoxHandler(nullptr);  // boxes answer themselves
  platform::ClearMessageBoxHistory();
}

ProgramRun::~ProgramRun() {
  // The handler captures `this`, so it is removed before the members it uses are destroyed.
  m_loop.SetIdleHandler(nullptr);
  m_driver->DestroyHandle();
}

// Takes one step per call, in a fixed order: answer a finished router check, start the script, and
// only then let time pass. `next` is the delay until the next timed event, not a point in time.
bool ProgramRun::OnIdle(std::optional<std::int64_t> next) {
  if (onIdle) onIdle();
  CDialog* active = CDialog::ActiveModal();
  if (auto* checkDlg = dynamic_cast<CRouterCheckDlg*>(active)) {
    CDialogControl* ok = checkDlg->GetDlgItem(IDOK);
    if (checkDlg->GetRunState() == CHECK_IDLE && ok != nullptr && ok->IsWindowEnabled() && !check.bWaited &&
        !bLeaveCheckOpen) {
      // Set before the click, so that a further idle call cannot answer the check twice. The texts
      // and the clock are also read first, because the click can close the dialog.
      check.bWaited = true;
      check.strStatus = checkDlg->GetDlgItem(IDC_CHECK_STATUS)->GetText();
      check.strHint = checkDlg->GetDlgItem(IDC_CHECK_HINT)->GetText();
      checkDlg->GetWindowText(check.strCaption);
      check.nClockMs = ElapsedClockMs();
      platform::input::Click(ok->GetSafeHwnd());
      return true;
    }
  }
  if (auto* mainDlg = dynamic_cast<CUpgradeDlg*>(active)) {
    if (!m_bScriptPosted && mainDlg->GetRunState() == RUN_IDLE) {
      // Set before posting: the dialog may still be idle at the next call, and the script must not
      // run twice.
      m_bScriptPosted = true;
      m_driver->PostMessage(WM_RUN_SCRIPT, 0, 0);
      return true;
    }
  }
  if (next && !(holdClock && holdClock())) {
    // With 250 ms to go, the clock moves 250 ms at once; at zero or below the event is already
    // due.
    if (*next > 0) m_clock.Advance(*next);
    return true;
  }
  // Nothing due: wake the pump so that a waiting test can look at its clock.
  m_driver->PostMessage(WM_NULL, 0, 0);
  return true;
}

// The script runs inside InitInstance, so bScriptRan is settled by the time that call returns.
void ProgramRun::Run(std::function<void(CUpgradeDlg&)> script) {
  m_script = std::move(script);
  theApp.InitInstance();
  EXPECT_TRUE(bScriptRan) << "the main dialog never came up idle";
}

bool ProgramRun::PumpUntil(const std::function<bool()>& pred, int realSeconds) {
  // The limit counts real seconds, because the simulated clock may leap far ahead or be held. It
  // is checked only between messages, which is why OnIdle posts an empty one when no event is due.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(realSeconds);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "condition not reached within " << realSeconds << " s";
      return false;
    }
    // False means the quit message was taken from the queue. It is posted again so that the
    // enclosing modal loop ends too.
    if (!::AfxPumpMessage()) {
      ::PostQuitMessage(0);
      return false;
    }
  }
  return true;
}

void ProgramRun::PumpPending() {
  MSG msg;
  // Peeking without removal leaves the message for the pump and ends the loop on an empty queue
  // instead of waiting for more.
  while (::PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE)) {
    if (!::AfxPumpMessage()) {
      ::PostQuitMessage(0);
      return;
    }
  }
}

HWND ProgramRun::Control(CUpgradeDlg& dlg, int id) {
  CDialogControl* control = dlg.GetDlgItem(id);
  return control != nullptr ? control->GetSafeHwnd() : 0;
}

void ProgramRun::SetText(CUpgradeDlg& dlg, int id, const std::string& sjis) {
  HWND hwnd = Control(dlg, id);
  platform::input::Click(hwnd);
  std::size_t n = dlg.GetDlgItem(id)->GetText().size();
  for (std::size_t i = 0; i < n; ++i) platform::input::PressKey(hwnd, VK_BACK);
  platform::input::Type(hwnd, sjis);
  PumpPending();
}

void ProgramRun::Click(CUpgradeDlg& dlg, int id) {
  platform::input::Click(Control(dlg, id));
  PumpPending();
}

void ProgramRun::Execute(CUpgradeDlg& dlg) {
  platform::input::Click(Control(dlg, IDC_EXECUTE));
  // The click must be handled before the wait begins: the dialog is still RUN_IDLE until then, and
  // PumpUntil would return at once.
  PumpPending();
  PumpUntil([&] { return dlg.GetRunState() == RUN_IDLE; });
}

// Unlike Control, this and the two queries below need an `id` that exists in the dialog, as the
// control is used without a null check.
std::string ProgramRun::Text(CUpgradeDlg& dlg, int id) { return dlg.GetDlgItem(id)->GetText(); }
bool ProgramRun::Enabled(CUpgradeDlg& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
bool ProgramRun::Visible(CUpgradeDlg& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowVisible() != FALSE; }

}  // namespace apptest
