// Which static text names a control that has no text of its own (an edit
// field, a combo box, a progress bar): what a screen reader announces for
// it. Worked out from the template's layout, the way a reader of the dialog
// would pair them:
//   1. the label on the same line, left of the control (the nearest one);
//   2. else the label just above it, starting where the control starts;
//   3. else the label right after it on the same line (a unit such as "%");
//   4. else the caption of the group box that frames it.
// A label counts only when it lies in the same group box as the control (or
// both lie in none) and its text is not empty. Buttons, check boxes, labels
// and group boxes carry their own text and get no label.
#pragma once

#include <cstddef>
#include <optional>

#include "platform/dialog_template.h"

namespace platform {

// Whether a control of this kind is named by a label.
bool NeedsLabel(ControlKind kind);

// The index in tmpl.controls of the label (or group box) that names
// controls[index], or nothing.
std::optional<std::size_t> LabelOf(const DialogTemplate& tmpl, std::size_t index);

}  // namespace platform
