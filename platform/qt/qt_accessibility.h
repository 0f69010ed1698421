// What the dialogs tell assistive technology (a screen reader, through
// Qt's AT-SPI bridge):
// - a dialog window has the role "dialog"; a message box the role "alert",
//   with its text as description;
// - a control named by a label (platform/control_labels.h) has the label's
//   text, without its "&", as accessible name, follows it when the label's
//   text changes, and has a labelled-by relation to the label (the label a
//   label-for relation back);
// - everything else (texts, values, states, actions) is Qt's own.
#pragma once

#include <QString>

class QWidget;

namespace platform::qt {

// Hooks our windows into Qt's accessibility; once per QApplication.
void InstallAccessibility();

// A label's text as shown: "&X" shows X ("&&" shows one "&").
QString StripMnemonic(const QString& text);

// Marks window as one of our dialog windows (before its controls exist):
// role "dialog", or "alert" with description as description.
void MarkDialogWindow(QWidget* window, bool alert, const QString& description);

// control is named by labeller (a QLabel or QGroupBox of the same window).
void SetLabelledBy(QWidget* control, QWidget* labeller);

// labeller's text changed: the controls it names take its new text.
void LabelTextChanged(QWidget* labeller);

}  // namespace platform::qt
