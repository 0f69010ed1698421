// A group box drawn the way dialog templates lay it out: the frame fills the
// control's rectangle, except that its top border runs at the middle of the
// caption's line, and the caption sits on that border with a short gap in
// the line behind it. Controls placed a little below the group's top are
// then well inside the frame. (Qt's own group box puts the caption above the
// frame and pushes the frame down into those controls.)
#pragma once

#include <QGroupBox>

namespace platform::qt {

class TemplateGroupBox final : public QGroupBox {
 public:
  explicit TemplateGroupBox(QWidget* parent) : QGroupBox(parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Where the parts lie, in the widget's coordinates.
  int BorderY() const;        // the top border's dark line
  QRect CaptionRect() const;  // the caption's text line
  QRect GapRect() const;      // the part of the top border left out
};

}  // namespace platform::qt
