// How a dialog is shown. The headless back end shows nothing; the Qt back
// end (platform/qt) builds widgets. A view mirrors the dialog's state and
// turns the user's actions into queued input messages; it never changes the
// dialog's state by itself except through CDialogControl::User* calls made
// while an input message is dispatched.
#pragma once

#include <functional>
#include <memory>

#include "platform/win_types.h"

class CDialog;
class CDialogControl;

namespace platform {

// What changed in a control (CDialogControl tells its view).
enum ControlChange : int {
  CHANGE_TEXT = 1,
  CHANGE_ENABLED = 2,
  CHANGE_VISIBLE = 4,
  CHANGE_CHECK = 8,
  CHANGE_ITEMS = 16,
  CHANGE_SELECTION = 32,
  CHANGE_PROGRESS = 64,
  CHANGE_FOCUS = 128,
  CHANGE_DEFAULT = 256,
};

class DialogView {
 public:
  virtual ~DialogView() = default;
  // The dialog's controls exist (before WM_INITDIALOG).
  virtual void Create() = 0;
  // OnInitDialog has run: show the window.
  virtual void Show() = 0;
  // The modal loop has ended: take the window down.
  virtual void Destroy() = 0;
  virtual void ControlChanged(CDialogControl& control, int what) = 0;
  virtual void CaptionChanged() {}
  virtual void IconChanged() {}
  virtual void EnabledChanged() {}
  // An input message for the dialog or one of its controls (control may be
  // null) that dialog keyboard handling did not take. Returns true when the
  // view replayed the original user event itself; false lets the control
  // apply the message to its state.
  virtual bool DeliverInput(CDialogControl* control, const MSG& msg) {
    (void)control;
    (void)msg;
    return false;
  }
};

using DialogViewFactory = std::function<std::unique_ptr<DialogView>(CDialog&)>;
// The factory used for every dialog from now on; an empty one means
// headless (no view at all).
void SetDialogViewFactory(DialogViewFactory factory);
std::unique_ptr<DialogView> MakeDialogView(CDialog& dialog);

// Called by modal loops between two messages, so that a front end whose
// events are not in the message queue can keep its screen alive while the
// queue never runs empty. Empty by default.
void SetUiServiceHook(std::function<void()> hook);
void ServiceUi();

}  // namespace platform
