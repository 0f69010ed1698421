// zb-firmcast: the program on screen. Qt shows the dialogs; everything else
// runs on the program's one message loop, which waits in Qt's event loop.
#include <QApplication>

#include "app/progress_log.h"
#include "texts/ui_language.h"
#include "app/upgrade_app.h"
#include "platform/message_loop.h"
#include "platform/process_hardening.h"
#include "platform/qt/qt_ui.h"

int main(int argc, char** argv) {
  // The passwords typed into the window stay out of core files and debuggers.
  platform::MakeProcessUndumpable();
  // The window texts follow the locale variables as they were given to the
  // program; the console dialogue and the settings file do not depend on them.
  SetUiLanguage(UiLanguageFromEnvironment());
  QApplication application(argc, argv);
  platform::MessageLoop loop;
  platform::qt::InstallQtUi(loop);
  // The status line and the percentage on standard error, when asked for.
  if (ProgressReportRequested()) ReportProgressTo(stderr);
  theApp.InitInstance();
  platform::qt::UninstallQtUi(loop);
  return 0;
}
