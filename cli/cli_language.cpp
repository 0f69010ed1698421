/*
 * Keeps the CCliText objects on one linked list, so that a change of language can repoint what
 * each of them shows.
 */
#include "cli/cli_language.h"

namespace cli {

namespace {

// The pointer is a local static set to null before any constructor runs, so texts in different
// source files may register in any order.
CCliText*& FirstText() {
  static CCliText* pFirst = nullptr;
  return pFirst;
}

}  // namespace

CCliText::CCliText(const char* pszJapanese, const char* pszEnglish)
    : m_pszJapanese(pszJapanese), m_pszEnglish(pszEnglish), m_pszShown(pszJapanese), m_pNext(FirstText()) {
  FirstText() = this;
}

void SetCliLanguage(UiLanguage language) {
  SetUiLanguage(language);
  for (CCliText* p = FirstText(); p != nullptr; p = p->m_pNext)
    p->m_pszShown = language == UiLanguage::ENGLISH ? p->m_pszEnglish : p->m_pszJapanese;
}

void ForEachCliText(const std::function<void(const char*, const char*)>& visit) {
  for (const CCliText* p = FirstText(); p != nullptr; p = p->m_pNext) visit(p->m_pszJapanese, p->m_pszEnglish);
}

void ChooseCliLanguage() { SetCliLanguage(UiLanguageFromEnvironment()); }

}  // namespace cli
