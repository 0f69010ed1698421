// CErrorMessageBox shows an error code's text (texts/error_message.h) in a
// modal message box.
#pragma once

#include "platform/win_types.h"
#include "texts/error_message.h"

class CErrorMessageBox : public CErrorMessage {
 public:
  // Shows the code's text in a modal box captioned with the application
  // title, one OK button and the warning icon. With an extra text (even an
  // empty one) a second line "<extra>" follows. Returns the box's result.
  int Show(int nCode);
  int Show(int nCode, const char* pszExtra);
  int Show(int nCode, const char* pszExtra, UINT nStyle);
};
