// One text the user sees, in both languages side by side: the Japanese
// original (Shift_JIS bytes) and its English translation (plain ASCII, so
// valid Shift_JIS as well). A text is made only at compile time, and only
// whole: a missing or empty translation of a non-empty text, or an English
// text that is not plain ASCII, stops the build.
#pragma once

#include "texts/ui_language.h"

struct LocalizedText {
  consteval LocalizedText(const char* pszJapanese, const char* pszEnglish)
      : japanese(pszJapanese), english(pszEnglish) {
    if (pszJapanese == nullptr || pszEnglish == nullptr) throw "a text is missing";
    if ((*pszJapanese == '\0') != (*pszEnglish == '\0')) throw "the English text is missing";
    for (const char* p = pszEnglish; *p != '\0'; ++p) {
      auto c = static_cast<unsigned char>(*p);
      if (c >= 0x80 || (c < 0x20 && c != '\r' && c != '\n')) throw "an English text is plain ASCII";
    }
  }

  const char* In(UiLanguage language) const { return language == UiLanguage::ENGLISH ? english : japanese; }
  // The text in the language the program shows.
  const char* Shown() const { return In(CurrentUiLanguage()); }

  const char* japanese;
  const char* english;
};
