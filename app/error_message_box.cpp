#include "app/error_message_box.h"

#include "platform/message_box.h"

int CErrorMessageBox::Show(int nCode) { return Show(nCode, nullptr, MB_OK); }

int CErrorMessageBox::Show(int nCode, const char* pszExtra) { return Show(nCode, pszExtra, MB_OK); }

int CErrorMessageBox::Show(int nCode, const char* pszExtra, UINT nStyle) {
  // A style that names no icon gets the warning icon.
  if ((nStyle & MB_ICONMASK) == 0) nStyle |= MB_ICONEXCLAMATION;
  return AfxMessageBox(BuildMessage(nCode, pszExtra), nStyle);
}
