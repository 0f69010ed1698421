// zb-firmcast: the program on screen. Qt shows the dialogs; everything else
// runs on the program's one message loop, which waits in Qt's event loop.
#include <QApplication>

#include "app/upgrade_app.h"
#include "platform/message_loop.h"
#include "platform/qt/qt_ui.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  platform::MessageLoop loop;
  platform::qt::InstallQtUi(loop);
  theApp.InitInstance();
  platform::qt::UninstallQtUi(loop);
  return 0;
}
