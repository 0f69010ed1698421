// zb-firmcast-screenshot: the picture of the main window that the software
// centres show (AppStream), in the language the locale picks as in the
// program. It runs the program itself, on Qt's offscreen platform, as a
// user sees it after start-up with no settings file: the
// router check of 192.168.0.1 finds nothing and is confirmed with OK, then
// the main window is rendered the way the window tests render it, and left
// by Exit.
//   zb-firmcast-screenshot OUTPUT.png
// It must run where only loopback exists (tests/netns-run): the start-up
// check probes 192.168.0.1. It works in a fresh temporary folder, so the
// settings file it writes goes nowhere else.
#include <unistd.h>

#include <QApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "app/router_check_dialog.h"
#include "texts/ui_language.h"
#include "app/upgrade_app.h"
#include "app/upgrade_dialog.h"
#include "platform/clock.h"
#include "platform/dialog_input.h"
#include "platform/message_box.h"
#include "platform/message_loop.h"
#include "platform/qt/qt_ui.h"

namespace {

// Steps of the program's start-up, taken while its loop is idle.
class Photographer {
 public:
  explicit Photographer(QString output) : m_output(std::move(output)) {}

  void OnIdle() {
    if (platform::OpenMessageBox() != 0) {
      Fail("a message box opened");
      return;
    }
    CDialog* active = CDialog::ActiveModal();
    if (auto* check = dynamic_cast<CRouterCheckDlg*>(active)) {
      CDialogControl* ok = check->GetDlgItem(IDOK);
      if (check->GetRunState() == CHECK_IDLE && ok != nullptr && ok->IsWindowEnabled() && !m_bCheckConfirmed) {
        m_bCheckConfirmed = true;
        platform::input::Click(ok->GetSafeHwnd());
      }
      return;
    }
    auto* main = dynamic_cast<CUpgradeDlg*>(active);
    if (main == nullptr || main->GetRunState() != RUN_IDLE || m_bDone) return;
    m_bDone = true;
    QApplication::processEvents();
    m_bSaved = platform::qt::GrabDialogToPng(*main, m_output);
    if (!m_bSaved) std::fprintf(stderr, "zb-firmcast-screenshot: cannot write %s\n", qPrintable(m_output));
    platform::input::Click(main->GetDlgItem(IDCANCEL)->GetSafeHwnd());
  }

  bool Saved() const { return m_bSaved; }

 private:
  void Fail(const char* what) {
    std::fprintf(stderr, "zb-firmcast-screenshot: %s; no picture taken\n", what);
    std::_Exit(1);
  }

  QString m_output;
  bool m_bCheckConfirmed = false;
  bool m_bDone = false;
  bool m_bSaved = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
    return 2;
  }
  const QString output = QString::fromLocal8Bit(std::filesystem::absolute(argv[1]).c_str());
  std::error_code error;
  char pattern[] = "/tmp/zb-firmcast-screenshot.XXXXXX";
  if (::mkdtemp(pattern) == nullptr || ::chdir(pattern) != 0) {
    std::perror("zb-firmcast-screenshot: temporary folder");
    return 1;
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

  int status = 1;
  {
    QApplication application(argc, argv);
    // Protocol waits take no real time: the clock jumps to the next timer
    // whenever the program has nothing else to do.
    platform::ManualClock clock;
    platform::MessageLoop loop(&clock);
    Photographer photographer(output);
    loop.SetIdleHandler([&](std::optional<std::int64_t> next) {
      photographer.OnIdle();
      if (next && *next > 0) clock.Advance(*next);
      return true;
    });
    platform::qt::InstallQtUi(loop);
    SetUiLanguage(UiLanguageFromEnvironment());
    theApp.InitInstance();
    platform::qt::UninstallQtUi(loop);
    loop.SetIdleHandler(nullptr);
    status = photographer.Saved() ? 0 : 1;
  }
  std::filesystem::remove_all(pattern, error);
  return status;
}
