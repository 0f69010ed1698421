// zb-firmcast: the program on screen. Qt shows the dialogs; everything else
// runs on the program's one message loop, which waits in Qt's event loop.
#include <QApplication>

#include <cstdio>
#include <string>

#include "app/progress_log.h"
#include "app/ui_language.h"
#include "app/upgrade_app.h"
#include "platform/message_loop.h"
#include "platform/qt/qt_ui.h"
#include "platform/sjis_text.h"

int main(int argc, char** argv) {
  // The window texts follow the locale variables as they were given to the
  // program; the console dialogue and the settings file do not depend on them.
  SetUiLanguage(UiLanguageFromEnvironment());
  QApplication application(argc, argv);
  platform::MessageLoop loop;
  platform::qt::InstallQtUi(loop);
  // The status line and the percentage, each time one of them changes.
  std::string lastStatus;
  int lastPercent = -1;
  SetProgressListener([&](const std::string& status, int percent) {
    if (status != lastStatus) std::fprintf(stderr, "status: %s\n", platform::SjisToUtf8(status).c_str());
    if (percent != lastPercent) std::fprintf(stderr, "percent: %d\n", percent);
    std::fflush(stderr);
    lastStatus = status;
    lastPercent = percent;
  });
  theApp.InitInstance();
  platform::qt::UninstallQtUi(loop);
  return 0;
}
