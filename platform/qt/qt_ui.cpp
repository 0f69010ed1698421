#include "platform/qt/qt_ui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include "platform/dialog.h"
#include "platform/dialog_view.h"
#include "platform/message_box.h"
#include "platform/message_loop.h"
#include "platform/qt/qt_accessibility.h"
#include "platform/qt/qt_dialog_view.h"
#include "platform/sjis_text.h"
#include "platform/wait_cursor.h"

namespace platform::qt {

QRect DialogBaseUnits::ToPixels(int xDu, int yDu, int cxDu, int cyDu) const {
  // Rounded like MulDiv(value, base, 4 or 8).
  auto h = [this](int v) { return (v * x + (v >= 0 ? 2 : -2)) / 4; };
  auto v = [this](int u) { return (u * y + (u >= 0 ? 4 : -4)) / 8; };
  return QRect(h(xDu), v(yDu), h(cxDu), v(cyDu));
}

DialogBaseUnits BaseUnitsFor(const QFont& font) {
  QFontMetrics metrics(font);
  DialogBaseUnits units;
  // The average width of the 52 Latin letters, rounded, as Windows takes it
  // for a dialog font; the height is the font's full line height.
  int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  units.x = (width / 26 + 1) / 2;
  units.y = metrics.height();
  return units;
}

QFont DialogFont(const DialogTemplate& tmpl) {
  QFont font;
  QStringList families = {QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"), QStringLiteral("IPAGothic"),
                          QStringLiteral("IPAexGothic"), QStringLiteral("Noto Sans CJK JP"),
                          QStringLiteral("VL PGothic")};
  QString face = QString::fromStdString(SjisToUtf8(tmpl.fontFace));
  if (QFontDatabase::hasFamily(face)) families.prepend(face);
  font.setFamilies(families);
  font.setPointSize(tmpl.fontPoints > 0 ? tmpl.fontPoints : 9);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

QWidget* DialogWidget(const CDialog& dialog) {
  QtDialogView* view = QtDialogView::Find(dialog);
  return view ? view->Window() : nullptr;
}

QWidget* ControlWidget(const CDialog& dialog, int controlId) {
  QtDialogView* view = QtDialogView::Find(dialog);
  return view ? view->WidgetOf(controlId) : nullptr;
}

bool GrabDialogToPng(const CDialog& dialog, const QString& path) {
  QWidget* window = DialogWidget(dialog);
  if (window == nullptr) return false;
  QPixmap client = window->grab();
  // A window manager draws the title bar; the picture gets a plain one so
  // that it shows the caption and icon like the dialog on screen. It is
  // drawn at the window's scale (QT_SCALE_FACTOR), in the window's units.
  const int bar = 22;
  const qreal scale = client.devicePixelRatio();
  const QSize clientSize = client.deviceIndependentSize().toSize();
  const int width = clientSize.width() + 2;
  const int height = clientSize.height() + bar + 1;
  QImage image(QSize(qRound(width * scale), qRound(height * scale)), QImage::Format_ARGB32);
  image.setDevicePixelRatio(scale);
  image.fill(QColor(0x40, 0x40, 0x40));
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, width, 0);
  gradient.setColorAt(0, QColor(0x0a, 0x24, 0x6a));
  gradient.setColorAt(1, QColor(0xa6, 0xca, 0xf0));
  painter.fillRect(QRect(1, 1, width - 2, bar - 1), gradient);
  int textX = 6;
  QIcon icon = window->windowIcon();
  if (!icon.isNull()) {
    painter.drawPixmap(4, 3, icon.pixmap(16, 16));
    textX = 24;
  }
  QFont titleFont = window->font();
  titleFont.setBold(true);
  painter.setFont(titleFont);
  painter.setPen(Qt::white);
  painter.drawText(QRect(textX, 1, width - textX - 24, bar - 1), Qt::AlignVCenter | Qt::AlignLeft,
                   window->windowTitle());
  if (window->windowFlags() & Qt::WindowCloseButtonHint) {
    QRect box(width - 21, 4, 16, 14);
    painter.fillRect(box, QColor(0xd4, 0xd0, 0xc8));
    painter.setPen(Qt::black);
    painter.drawLine(box.topLeft() + QPoint(4, 3), box.bottomRight() - QPoint(4, 3));
    painter.drawLine(box.topRight() + QPoint(-4, 3), box.bottomLeft() + QPoint(4, -3));
  }
  painter.drawPixmap(1, bar, client);
  painter.end();
  return image.save(path, "PNG");
}

void InstallQtUi(MessageLoop& loop) {
  InstallAccessibility();
  loop.SetWaiter(std::make_unique<QtEventWaiter>());
  // A message box is at most two thirds of the screen wide.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    DialogBaseUnits units = BaseUnitsFor(DialogFont(MessageBoxTemplate("", "", MB_OK)));
    if (units.x > 0) SetMessageBoxMaxWidth(screen->availableGeometry().width() * 2 / 3 * 4 / units.x);
  }
  SetDialogViewFactory([](CDialog& dialog) -> std::unique_ptr<DialogView> {
    return std::make_unique<QtDialogView>(dialog);
  });
  SetWaitCursorHandler([](bool on) {
    if (on) {
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
      QGuiApplication::restoreOverrideCursor();
    }
  });
  // While the queue never runs empty (a long run of step messages), Qt's
  // own events (painting, input) are still taken every few milliseconds.
  SetUiServiceHook([] {
    static QElapsedTimer since;
    if (!since.isValid() || since.elapsed() >= 30) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      since.restart();
    }
  });
}

void UninstallQtUi(MessageLoop& loop) {
  SetUiServiceHook(nullptr);
  SetWaitCursorHandler(nullptr);
  SetDialogViewFactory(nullptr);
  loop.SetWaiter(nullptr);
}

}  // namespace platform::qt
