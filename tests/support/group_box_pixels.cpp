#include "tests/support/group_box_pixels.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/dialog.h"
#include "platform/qt/qt_ui.h"

namespace grouptest {
namespace {

int InkInRow(const QImage& img, int y, int x0, int x1, QColor bg) {
  int n = 0;
  for (int x = x0; x <= x1; ++x) n += IsInk(img.pixel(x, y), bg) ? 1 : 0;
  return n;
}

int InkInColumn(const QImage& img, int x, int y0, int y1, QColor bg) {
  int n = 0;
  for (int y = y0; y <= y1; ++y) n += IsInk(img.pixel(x, y), bg) ? 1 : 0;
  return n;
}

// Bounding rectangle of the ink in a region (empty when there is none).
QRect InkBounds(const QImage& img, const QRect& region, QColor bg) {
  QRect bounds;
  for (int y = region.top(); y <= region.bottom(); ++y)
    for (int x = region.left(); x <= region.right(); ++x)
      if (IsInk(img.pixel(x, y), bg)) bounds |= QRect(x, y, 1, 1);
  return bounds;
}

}  // namespace

bool IsInk(QRgb pixel, QColor background) { return std::abs(qGray(pixel) - qGray(background.rgb())) >= 20; }

std::string FrameOnScreen::Describe() const {
  std::ostringstream out;
  out << "scale " << scale << ", box x " << box.left() << ".." << box.right() << " y " << box.top() << ".."
      << box.bottom() << "; top border row " << top << " (" << thickness << " px thick), left line x " << left
      << ", right line x " << right << ", bottom line y " << bottom << "; caption ink x " << caption.left() << ".."
      << caption.right() << " y " << caption.top() << ".." << caption.bottom() << "; border without ink at";
  for (const auto& [first, last] : breaks) out << " " << first << ".." << last;
  return out.str();
}

FrameOnScreen ReadFrame(const QImage& img, const QRect& box, int scale, QColor bg) {
  FrameOnScreen f;
  f.scale = scale;
  f.box = box;
  const QRect area = box & img.rect();
  if (area.width() < 8 || area.height() < 8) return f;

  // The side lines: the outermost columns with ink in 80 % of the rows of
  // the box's lower half; the bottom line likewise over the columns between.
  const int lowerTop = area.top() + area.height() / 2;
  const int rows = area.bottom() - lowerTop + 1;
  for (int x = area.left(); x < area.left() + area.width() / 4 && f.left < 0; ++x)
    if (InkInColumn(img, x, lowerTop, area.bottom(), bg) * 5 >= rows * 4) f.left = x;
  for (int x = area.right(); x > area.right() - area.width() / 4 && f.right < 0; --x)
    if (InkInColumn(img, x, lowerTop, area.bottom(), bg) * 5 >= rows * 4) f.right = x;
  if (f.left < 0 || f.right < 0) return f;
  const int cols = f.right - f.left + 1;
  for (int y = area.bottom(); y > area.bottom() - area.height() / 4 && f.bottom < 0; --y)
    if (InkInRow(img, y, f.left, f.right, bg) * 5 >= cols * 4) f.bottom = y;

  // The top border: where the left line ends going up (a rounded corner
  // bends into the next few columns); as thick as it is next to the top
  // right corner, away from the caption.
  const int corner = std::min(f.right, f.left + 3 * scale);
  int row = lowerTop;
  while (row > area.top() && InkInRow(img, row - 1, f.left, corner, bg) > 0) --row;
  f.top = row;
  const int probe = std::max(f.left, f.right - 4 * scale);
  for (; row <= area.bottom() && IsInk(img.pixel(probe, row), bg); ++row) ++f.thickness;
  const int below = f.top + std::max(f.thickness, 1);

  // The caption: the ink above the top border, and the ink under it in the
  // same columns down to the first row without any.
  const int innerLeft = f.left + scale;
  const int innerRight = f.right - scale;
  if (f.top > area.top())
    f.caption = InkBounds(img, QRect(QPoint(innerLeft, area.top()), QPoint(innerRight, f.top - 1)), bg);
  if (!f.caption.isEmpty()) {
    const int x0 = std::max(innerLeft, f.caption.left() - scale);
    const int x1 = std::min(innerRight, f.caption.right() + scale);
    for (int y = below; y <= area.bottom() && InkInRow(img, y, x0, x1, bg) > 0; ++y)
      f.caption |= InkBounds(img, QRect(QPoint(x0, y), QPoint(x1, y)), bg);
  }

  for (int x = f.left; x <= f.right; ++x) {
    if (IsInk(img.pixel(x, f.top), bg)) continue;
    if (!f.breaks.empty() && f.breaks.back().second == x - 1) {
      f.breaks.back().second = x;
    } else {
      f.breaks.emplace_back(x, x);
    }
  }
  return f;
}

std::vector<FrameOnScreen> ExpectGroupBoxesDrawnAsLaidOut(const CDialog& dialog) {
  std::vector<FrameOnScreen> frames;
  QWidget* window = platform::qt::DialogWidget(dialog);
  if (window == nullptr) {
    ADD_FAILURE() << "the dialog is not on screen";
    return frames;
  }
  const QPixmap grabbed = window->grab();
  const QImage img = grabbed.toImage();
  const int scale = qRound(grabbed.devicePixelRatio());
  const QColor bg = window->palette().color(QPalette::Window);
  auto onPicture = [scale](const QRect& r) {
    return QRect(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale);
  };

  for (const auto& group : dialog.Controls()) {
    if (group->Kind() != platform::ControlKind::GROUP_BOX || !group->IsWindowVisible()) continue;
    QWidget* groupWidget = platform::qt::ControlWidget(dialog, group->GetDlgCtrlID());
    if (groupWidget == nullptr) continue;
    FrameOnScreen f = ReadFrame(img, onPicture(groupWidget->geometry()), scale, bg);
    frames.push_back(f);
    SCOPED_TRACE("group box " + std::to_string(group->GetDlgCtrlID()) + ": " + f.Describe());
    if (!f.Found()) {
      ADD_FAILURE() << "no frame on the pixels";
      continue;
    }
    const QRect& box = f.box;

    // One line, one logical pixel thick, with the caption across it.
    EXPECT_EQ(f.thickness, scale) << "the top border is not one line";
    if (!group->GetText().empty()) {
      if (f.caption.isEmpty()) {
        ADD_FAILURE() << "no caption above the top border";
        continue;
      }
      EXPECT_LT(f.caption.top(), f.top) << "the caption is not on the top border";
      EXPECT_GE(f.caption.bottom(), f.top + f.thickness) << "the caption floats above the top border";
      const double border = f.top + (f.thickness - 1) / 2.0;
      EXPECT_LE(std::abs((f.caption.top() + f.caption.bottom()) / 2.0 - border), f.caption.height() / 4.0)
          << "the top border is not at the caption's middle";
      // Unbroken apart from a short gap around the caption's text.
      if (f.breaks.empty()) {
        ADD_FAILURE() << "no gap behind the caption";
        continue;
      }
      EXPECT_LT(f.breaks.front().first, f.caption.left()) << "the line runs into the caption";
      EXPECT_GE(f.breaks.front().first, f.caption.left() - 4 * scale) << "the top border is broken left of the caption";
      EXPECT_GT(f.breaks.back().second, f.caption.right()) << "the line runs into the caption";
      EXPECT_LE(f.breaks.back().second, f.caption.right() + 4 * scale)
          << "the top border is broken right of the caption";
    } else {
      EXPECT_TRUE(f.breaks.empty()) << "the top border is broken";
    }
    // The other lines on the template's rectangle (an etched frame has its
    // light line outermost at the right and the bottom).
    EXPECT_GE(f.left, box.left());
    EXPECT_LT(f.left, box.left() + scale);
    EXPECT_LE(f.right, box.right());
    EXPECT_GT(f.right, box.right() - 2 * scale);
    EXPECT_LE(f.bottom, box.bottom());
    EXPECT_GT(f.bottom, box.bottom() - 2 * scale);

    // Whatever the template places within the box lies inside the lines and
    // clear of them; borderless read-only fields show the dialog's background.
    const QRect inside(QPoint(f.left + 2 * scale, f.top + 2 * scale), QPoint(f.right - scale, f.bottom - scale));
    for (const auto& control : dialog.Controls()) {
      QWidget* w = platform::qt::ControlWidget(dialog, control->GetDlgCtrlID());
      if (control.get() == group.get() || w == nullptr || !control->IsWindowVisible()) continue;
      if (!w->geometry().intersects(groupWidget->geometry())) continue;
      const QRect r = onPicture(w->geometry());
      EXPECT_TRUE(inside.contains(r)) << "control " << control->GetDlgCtrlID() << " at x " << r.left() << ".."
                                      << r.right() << " y " << r.top() << ".." << r.bottom()
                                      << " touches the frame";
      auto* edit = qobject_cast<QLineEdit*>(w);
      if (edit != nullptr && edit->isReadOnly() && !edit->hasFrame()) {
        for (QPoint corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
          EXPECT_EQ(QColor(img.pixel(corner)), bg)
              << "field " << control->GetDlgCtrlID() << " at " << corner.x() << "," << corner.y();
      }
    }
  }
  return frames;
}

}  // namespace grouptest
