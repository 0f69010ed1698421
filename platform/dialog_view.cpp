/*
 * Holds the program-wide view factory and service hook; while they are empty, dialogs get no view
 * and ServiceUi does nothing.
 */
#include "platform/dialog_view.h"

#include <utility>

namespace platform {
namespace {
// Built on first use, so registration also works during static initialization.
DialogViewFactory& Factory() {
  static DialogViewFactory factory;
  return factory;
}
std::function<void()>& ServiceHook() {
  static std::function<void()> hook;
  return hook;
}
}  // namespace

void SetDialogViewFactory(DialogViewFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<DialogView> MakeDialogView(CDialog& dialog) {
  return Factory() ? Factory()(dialog) : nullptr;
}

void SetUiServiceHook(std::function<void()> hook) { ServiceHook() = std::move(hook); }

void ServiceUi() {
  if (ServiceHook()) ServiceHook()();
}

}  // namespace platform
