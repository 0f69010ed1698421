/*
 * Turns an error code into its table text, adds an optional second line and shows the result in a
 * message box; the shorter Show calls all end in the one that takes a style.
 */
#include "app/error_message.h"

#include "platform/message_box.h"

const char* CErrorMessage::GetText(int nCode) { return GetText(nCode, CurrentUiLanguage()); }

const char* CErrorMessage::GetText(int nCode, UiLanguage language) {
  // The scan also stops at the ERROR_TABLE_END entry, so an unknown code gets that entry's text.
  // The table must keep that entry, or the loop would run past its end.
  const ErrorTableEntry* entry = g_errorTable;
  while (entry->nCode != nCode && entry->nCode != ERROR_TABLE_END) ++entry;
  return entry->text.In(language);
}

std::string CErrorMessage::BuildMessage(int nCode, const char* pszExtra) {
  std::string message = GetText(nCode);
  if (pszExtra != nullptr) {
    message += "\n<";
    message += pszExtra;
    message += ">";
  }
  return message;
}

int CErrorMessage::Show(int nCode) { return Show(nCode, nullptr, MB_OK); }

int CErrorMessage::Show(int nCode, const char* pszExtra) { return Show(nCode, pszExtra, MB_OK); }

int CErrorMessage::Show(int nCode, const char* pszExtra, UINT nStyle) {
  // A style that names no icon gets the warning icon.
  if ((nStyle & MB_ICONMASK) == 0) nStyle |= MB_ICONEXCLAMATION;
  return AfxMessageBox(BuildMessage(nCode, pszExtra), nStyle);
}
