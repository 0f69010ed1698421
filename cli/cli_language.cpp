/*
 * Links each CCliText into one list as it is constructed, and switches language by walking that
 * list and repointing what each text shows. A text starts out in Japanese, so it must exist before
 * SetCliLanguage to be switched.
 */
#include "cli/cli_language.h"

#include <deque>

namespace cli {

namespace {

// A function-local static is ready on first use, whatever order static texts in other sources are
// constructed in.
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

// A deque never moves its elements on emplace_back, so the returned reference and the list's links
// stay valid.
const char* const& KeptText(const char* pszJapanese, const char* pszEnglish) {
  static std::deque<CCliText> texts;
  return texts.emplace_back(pszJapanese, pszEnglish).Shown();
}

// Finds the text by the address of its shown pointer; a copy of that pointer matches nothing and
// gives false.
bool IsTextOf(std::string_view strText, const char* const& namedText) {
  for (const CCliText* p = FirstText(); p != nullptr; p = p->m_pNext)
    if (&p->Shown() == &namedText) return p->Is(strText);
  return false;
}

void ChooseCliLanguage() { SetCliLanguage(UiLanguageFromEnvironment()); }

}  // namespace cli
