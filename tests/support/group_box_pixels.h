// Reads the group boxes of a running dialog back from its pixels: where the
// frame's lines run, where the caption's ink lies, where the top border is
// broken, and checks them against the template's rectangle. All positions
// are device pixels of the window's picture (at QT_SCALE_FACTOR=2 one
// logical pixel is 2 x 2 of them).
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <string>
#include <utility>
#include <vector>

class CDialog;

namespace grouptest {

struct FrameOnScreen {
  int scale = 1;       // device pixels per logical pixel
  QRect box;           // the group control's rectangle
  int top = -1;        // first row of the top border
  int thickness = 0;   // its rows
  int left = -1;       // outermost column of the left line
  int right = -1;      // outermost column of the right line
  int bottom = -1;     // outermost row of the bottom line
  QRect caption;       // the caption's ink
  std::vector<std::pair<int, int>> breaks;  // runs [first, last] of the top border's first row without ink
  bool Found() const { return top >= 0 && left >= 0 && right >= 0 && bottom >= 0; }
  std::string Describe() const;
};

// "Ink": a pixel that stands out from the dialog's background (text and the
// frame's dark lines; not the light line of an etched frame).
bool IsInk(QRgb pixel, QColor background);

FrameOnScreen ReadFrame(const QImage& picture, const QRect& box, int scale, QColor background);

// Checks (with EXPECT) every visible group box of the dialog: its top border
// one line, broken only by a short gap behind the caption; the caption on
// that line, the line at its middle; the other three lines on the
// template's rectangle; every control within the box inside the lines,
// borderless read-only fields on the dialog's background. Returns what it
// read.
std::vector<FrameOnScreen> ExpectGroupBoxesDrawnAsLaidOut(const CDialog& dialog);

}  // namespace grouptest
