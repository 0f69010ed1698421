// What the dialogs tell assistive technology (a screen reader, through
// Qt's AT-SPI bridge):
// - a dialog window has the role "dialog"; a message box the role "alert",
//   with its text as description;
// - a control named by a label (platform/control_labels.h) has the label's
//   text, without its "&", as accessible name, follows it when the label's
//   text changes, and has a labelled-by relation to the label (the label a
//   label-for relation back);
// - a new text of a dialog's status line reaches the reader as a
//   notification inside a status bar (roles "notification" and "status
//   bar", neither of them among the window's controls): readers speak it
//   at once, without the focus moving and without a role name;
// - a password field tells the bus only how many characters were typed or
//   deleted (each one as the field's mask character), never the characters;
// - a progress bar reports its value by tenths of its range, and a
//   text field without the focus no caret or selection and its text at
//   most four times a second (the latest always), so that a reader's event
//   queue does not overflow;
// - a text field that takes the focus reports the focus before its caret
//   and selection, so a reader announces its name and role;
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
// role "dialog", or "alert" (whose text is its label's).
void MarkDialogWindow(QWidget* window, bool alert);

// control is a status line: its changes reach the reader as they come.
void MarkStatusLine(QWidget* control);

// Has a reader speak text (a new status of window) once, without moving
// the focus.
void Announce(QWidget* window, const QString& text);

// control is named by labeller (a QLabel or QGroupBox of the same window).
void SetLabelledBy(QWidget* control, QWidget* labeller);

// labeller's text changed: the controls it names take its new text.
void LabelTextChanged(QWidget* labeller);

}  // namespace platform::qt
