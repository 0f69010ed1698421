#include "platform/qt/qt_group_box.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace platform::qt {
namespace {

// Space in the top border on either side of the caption's text.
constexpr int CAPTION_GAP = 2;

// The caption starts about one average character in from the frame's left.
int CaptionIndent(const QFontMetrics& fm) { return std::max(6, fm.averageCharWidth()); }

}  // namespace

int TemplateGroupBox::BorderY() const { return fontMetrics().height() / 2; }

QRect TemplateGroupBox::CaptionRect() const {
  if (title().isEmpty()) return {};
  const QFontMetrics fm = fontMetrics();
  int left = CaptionIndent(fm);
  int width = fm.size(Qt::TextShowMnemonic, title()).width();
  // A caption longer than the box is cut at the frame's right side.
  width = std::min(width, this->width() - 2 * left);
  return width > 0 ? QRect(left, 0, width, fm.height()) : QRect();
}

QRect TemplateGroupBox::GapRect() const {
  QRect caption = CaptionRect();
  if (caption.isEmpty()) return {};
  return QRect(caption.left() - CAPTION_GAP, BorderY(), caption.width() + 2 * CAPTION_GAP, 2);
}

void TemplateGroupBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& pal = palette();
  const QColor shadow = pal.color(QPalette::Dark);
  const QColor light = pal.color(QPalette::Light);
  const int w = width();
  const int h = height();
  const int top = BorderY();
  if (w < 4 || h - top < 4) return;

  // An etched frame over the whole rectangle from the border's height down:
  // a dark line with a light one inside it at the top and left, and the
  // other way round at the right and bottom. Every line is one pixel wide.
  QRegion lines(rect());
  lines -= GapRect();
  painter.setClipRegion(lines);
  painter.fillRect(QRect(0, top, w - 1, 1), shadow);          // top, dark
  painter.fillRect(QRect(1, top + 1, w - 3, 1), light);       // top, light
  painter.fillRect(QRect(0, top, 1, h - top - 1), shadow);    // left, dark
  painter.fillRect(QRect(1, top + 1, 1, h - top - 3), light); // left, light
  painter.fillRect(QRect(w - 2, top, 1, h - top - 1), shadow);  // right, dark
  painter.fillRect(QRect(w - 1, top, 1, h - top), light);       // right, light
  painter.fillRect(QRect(0, h - 2, w - 1, 1), shadow);          // bottom, dark
  painter.fillRect(QRect(0, h - 1, w, 1), light);               // bottom, light
  painter.setClipping(false);

  QRect caption = CaptionRect();
  if (!caption.isEmpty()) {
    painter.setClipRect(caption);
    style()->drawItemText(&painter, caption, Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, pal, isEnabled(),
                          title(), QPalette::WindowText);
  }
}

}  // namespace platform::qt
