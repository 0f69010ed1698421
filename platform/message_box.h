// Message boxes: a modal window with a text, a caption, an icon and one OK
// button. The box runs a nested message loop that keeps dispatching every
// message of the thread until it is answered; the answer (a click on OK, or
// Enter, Space or Esc) is itself an input message in the queue, ordered
// with everything else. While the box is open its owner takes no input.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/dialog_template.h"
#include "platform/win_types.h"

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;

// Shows a box over owner (0: the innermost running modal dialog) and returns
// IDOK when it is answered. Only the OK button exists (other button sets in
// style are shown as OK). Texts are Shift_JIS; "\n" breaks lines.
int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT style = MB_OK);
// The same with the application title as caption, over the active dialog.
int AfxMessageBox(const std::string& text, UINT style = MB_OK);

namespace platform {

// The caption of AfxMessageBox (the application sets its title string).
void SetApplicationTitle(const std::string& sjisTitle);
const std::string& ApplicationTitle();

struct MessageBoxRecord {
  std::string text;     // Shift_JIS
  std::string caption;  // Shift_JIS
  UINT style = 0;
  HWND owner = 0;       // the window it was shown over (0: none)
  HWND box = 0;         // the box's own handle while it is open
};

// Every box shown since the last clear, oldest first.
const std::vector<MessageBoxRecord>& MessageBoxHistory();
void ClearMessageBoxHistory();

// Headless: called when a box opens (its loop starts right after). The
// handler answers at once or later (from a timer, another message...) with
// AnswerMessageBox. Without a handler a headless box answers itself: the
// answer is posted when the box opens, behind the messages already queued.
using MessageBoxHandler = std::function<void(const MessageBoxRecord&)>;
void SetMessageBoxHandler(MessageBoxHandler handler);
// Posts the input that presses OK on the open box (a left click on its
// button). False when no such box is open.
bool AnswerMessageBox(HWND box);
// The innermost open box's handle, or 0.
HWND OpenMessageBox();

// The template a box is shown with (icon, text, OK), sized to its text. The
// text is shown as it is ("&" included); a line wider than the box may be
// is broken (at a space where there is one, never inside a character).
DialogTemplate MessageBoxTemplate(const std::string& text, const std::string& caption, UINT style);
// Whether tmpl is a box's template (a box announces itself as an alert).
bool IsMessageBoxTemplate(const DialogTemplate& tmpl);
// The widest a box may be, in dialog units (a front end sets it from its
// screen: about two thirds of the screen's width).
void SetMessageBoxMaxWidth(int dialogUnits);
int MessageBoxMaxWidth();
// Control ids inside a box.
constexpr int IDC_MESSAGE_TEXT = 0xFFFF;
constexpr int IDC_MESSAGE_ICON = 20;

}  // namespace platform
