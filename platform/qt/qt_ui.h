// The Qt 6 Widgets front end of the dialogs.
//
// InstallQtUi makes Qt the renderer of every dialog and message box, makes
// the loop wait in Qt's event loop (QtEventWaiter) and shows the wait cursor
// as Qt::WaitCursor. User input is swallowed by an event filter and posted
// as input messages (platform/dialog_input.h); see platform/dialog.h.
//
// The template font "ＭＳ Ｐゴシック" does not exist here: the dialogs use a
// Japanese proportional Gothic (IPAPGothic, falling back to IPAGothic or
// any font with Japanese glyphs) at the template's point size, and convert
// dialog units to pixels from that font's average character width and
// height the way Windows does.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

#include <string>

#include "platform/event_waiter.h"

class QWidget;
class CDialog;

namespace platform {
class MessageLoop;
struct DialogTemplate;

namespace qt {

// Needs a QApplication. Installs the view factory, the waiter on loop, the
// wait cursor handler and the UI service hook.
void InstallQtUi(MessageLoop& loop);
// Undoes InstallQtUi (headless again; the loop gets a PollWaiter).
void UninstallQtUi(MessageLoop& loop);

// Waits in Qt's event loop: a QSocketNotifier per watched descriptor, a
// single-shot QTimer for the time-out, Wake() through the event dispatcher.
class QtEventWaiter final : public EventWaiter {
 public:
  bool Wait(MessageLoop& loop, int timeoutMs) override;
  void Wake() override;
};

// The dialog font and its base units (pixels per 4 horizontal / 8 vertical
// dialog units).
QFont DialogFont(const DialogTemplate& tmpl);
struct DialogBaseUnits {
  int x = 0;  // average character width in pixels
  int y = 0;  // character height in pixels
  QRect ToPixels(int x, int y, int cx, int cy) const;
};
DialogBaseUnits BaseUnitsFor(const QFont& font);

// The top-level widget of a running dialog shown with Qt, or nullptr.
QWidget* DialogWidget(const CDialog& dialog);
// The widget of control id of a running dialog, or nullptr.
QWidget* ControlWidget(const CDialog& dialog, int controlId);
// Renders the running dialog into a PNG file (works offscreen).
bool GrabDialogToPng(const CDialog& dialog, const QString& path);

}  // namespace qt
}  // namespace platform
