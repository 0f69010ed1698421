#include "platform/control_labels.h"

#include <algorithm>
#include <cstdlib>

namespace platform {
namespace {

// How far apart, in dialog units, a control and the label beside or above
// it may be.
constexpr int UNIT_GAP = 8;     // a unit label after the control ("%")
constexpr int ABOVE_GAP = 12;   // a label over the control
constexpr int ALIGN_SLACK = 4;  // a label above starts where the control starts
constexpr int OVERLAP_SLACK = 2;

struct Box {
  int left, top, right, bottom;
};

// A combo box's template height includes its dropped list; the closed box
// is one line.
Box BoxOf(const ControlTemplate& c) {
  int height = c.kind == ControlKind::COMBO_BOX ? std::min(c.cy, 14) : c.cy;
  return Box{c.x, c.y, c.x + c.cx, c.y + height};
}

bool Contains(const Box& outer, const Box& inner) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

// The innermost group box that frames controls[index], or -1.
long FrameOf(const DialogTemplate& tmpl, std::size_t index) {
  Box box = BoxOf(tmpl.controls[index]);
  long frame = -1;
  long frameArea = 0;
  for (std::size_t i = 0; i < tmpl.controls.size(); ++i) {
    const ControlTemplate& g = tmpl.controls[i];
    if (i == index || g.kind != ControlKind::GROUP_BOX || !Contains(BoxOf(g), box)) continue;
    long area = static_cast<long>(g.cx) * g.cy;
    if (frame < 0 || area < frameArea) {
      frame = static_cast<long>(i);
      frameArea = area;
    }
  }
  return frame;
}

// The label's vertical middle lies within the control's line.
bool SameLine(const Box& control, const Box& label) {
  int middle = (label.top + label.bottom) / 2;
  return middle >= control.top && middle <= control.bottom;
}

}  // namespace

bool NeedsLabel(ControlKind kind) {
  return kind == ControlKind::EDIT || kind == ControlKind::COMBO_BOX || kind == ControlKind::PROGRESS;
}

std::optional<std::size_t> LabelOf(const DialogTemplate& tmpl, std::size_t index) {
  if (index >= tmpl.controls.size() || !NeedsLabel(tmpl.controls[index].kind)) return std::nullopt;
  const Box control = BoxOf(tmpl.controls[index]);
  const long frame = FrameOf(tmpl, index);

  std::optional<std::size_t> left, above, after;
  int leftEdge = 0, aboveEdge = 0, afterEdge = 0;
  for (std::size_t i = 0; i < tmpl.controls.size(); ++i) {
    const ControlTemplate& l = tmpl.controls[i];
    if (l.kind != ControlKind::LABEL || l.text.empty() || FrameOf(tmpl, i) != frame) continue;
    const Box label = BoxOf(l);
    if (SameLine(control, label) && label.right <= control.left + OVERLAP_SLACK) {
      if (!left || label.right > leftEdge) {
        left = i;
        leftEdge = label.right;
      }
    } else if (label.bottom <= control.top + OVERLAP_SLACK && control.top - label.bottom <= ABOVE_GAP &&
               std::abs(label.left - control.left) <= ALIGN_SLACK) {
      if (!above || label.bottom > aboveEdge) {
        above = i;
        aboveEdge = label.bottom;
      }
    } else if (SameLine(control, label) && label.left >= control.right - OVERLAP_SLACK &&
               label.left - control.right <= UNIT_GAP) {
      if (!after || label.left < afterEdge) {
        after = i;
        afterEdge = label.left;
      }
    }
  }
  if (left) return left;
  if (above) return above;
  if (after) return after;
  if (frame >= 0 && !tmpl.controls[static_cast<std::size_t>(frame)].text.empty())
    return static_cast<std::size_t>(frame);
  return std::nullopt;
}

}  // namespace platform
