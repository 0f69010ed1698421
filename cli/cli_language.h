// The language of the command line's own texts: the same choice as the
// window program's (texts/ui_language.h: LC_ALL, LC_MESSAGES, LANG and
// LANGUAGE; English for "en..." locales, Japanese otherwise), made once at
// start-up. Its texts are UTF-8 in both languages; what machines read (the
// report's keys and values, the fleet child's lines, "error <code>
// (0x<hex>):") is the same in both.
#pragma once

#include <functional>
#include <string_view>

#include "texts/ui_language.h"

namespace cli {

// Sets the language from the environment, for every text that follows
// (the error table's and the status line's texts too).
void ChooseCliLanguage();
// Sets it as given (tests).
void SetCliLanguage(UiLanguage language);

// Every fixed text (CCliText) in both languages, for the tests that check
// that each has its English form.
void ForEachCliText(const std::function<void(const char* pszJapanese, const char* pszEnglish)>& visit);

// The text in the language chosen.
inline const char* Tr(const char* pszJapanese, const char* pszEnglish) {
  return CurrentUiLanguage() == UiLanguage::ENGLISH ? pszEnglish : pszJapanese;
}

// A fixed text in both languages, read through Shown() (a reference that
// follows the language once it is chosen), so that a named text
// (TEXT_STOPPING) reads as a plain const char*.
class CCliText {
 public:
  CCliText(const char* pszJapanese, const char* pszEnglish);
  CCliText(const CCliText&) = delete;
  CCliText& operator=(const CCliText&) = delete;
  constexpr const char* const& Shown() const { return m_pszShown; }
  // strText is this text, in either language (a report written in the
  // other one).
  bool Is(std::string_view strText) const { return strText == m_pszJapanese || strText == m_pszEnglish; }

 private:
  friend void SetCliLanguage(UiLanguage language);
  friend void ForEachCliText(const std::function<void(const char*, const char*)>& visit);
  const char* m_pszJapanese;
  const char* m_pszEnglish;
  const char* m_pszShown;
  CCliText* m_pNext;  // every text, for the choice of the language
};

}  // namespace cli
