/*
 * Finds the message for a code in the main table, then in the run table, and falls back on the end
 * entry's text.
 */
#include "texts/error_message.h"

const char* CErrorMessage::GetText(int nCode) { return GetText(nCode, CurrentUiLanguage()); }

const char* CErrorMessage::GetText(int nCode, UiLanguage language) {
  // The scan has no other bound than the end entry, which must stay last.
  const ErrorTableEntry* entry = g_errorTable;
  while (entry->nCode != nCode && entry->nCode != ERROR_TABLE_END) ++entry;
  if (entry->nCode == ERROR_TABLE_END) {
    for (const ErrorTableEntry& runEntry : g_runErrorTable)
      if (runEntry.nCode == nCode) return runEntry.text.In(language);
  }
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
