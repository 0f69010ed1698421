/*
 * Chooses the language of the texts from locale variables and holds the current choice for the
 * whole process. Reading the environment only returns a language; it takes effect when passed to
 * SetUiLanguage.
 */
#include "texts/ui_language.h"

#include <cstdlib>
#include <string_view>

namespace {

UiLanguage g_language = UiLanguage::JAPANESE;

// The language part of a locale name: "en" of "en_US.UTF-8@euro".
std::string_view LanguagePart(std::string_view locale) {
  // Without a separator find_first_of gives npos, and substr then keeps the whole name, as for
  // "ja".
  return locale.substr(0, locale.find_first_of("_.@"));
}

bool NamesEnglish(std::string_view locale) { return LanguagePart(locale) == "en"; }
bool NamesJapanese(std::string_view locale) { return LanguagePart(locale) == "ja"; }

// Treats an empty variable like an unset one, so the search goes on to the next name.
const char* NonEmpty(const EnvironmentLookup& lookup, const char* name) {
  const char* value = lookup(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

UiLanguage UiLanguageFromEnvironment(const EnvironmentLookup& lookup) {
  const char* locale = nullptr;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = NonEmpty(lookup, name);
    if (locale != nullptr) break;
  }
  std::string_view messagesLocale = locale != nullptr ? locale : "C";
  if (messagesLocale == "C" || messagesLocale == "POSIX") return UiLanguage::JAPANESE;

  if (const char* language = NonEmpty(lookup, "LANGUAGE")) {
    std::string_view list = language;
    // With "fr:en_GB:ja", "fr" matches neither language and is cut off, then "en_GB" returns
    // English before "ja" is read.
    while (!list.empty()) {
      std::size_t colon = list.find(':');
      std::string_view entry = list.substr(0, colon);
      if (NamesEnglish(entry)) return UiLanguage::ENGLISH;
      if (NamesJapanese(entry)) return UiLanguage::JAPANESE;
      list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
  }
  return NamesEnglish(messagesLocale) ? UiLanguage::ENGLISH : UiLanguage::JAPANESE;
}

UiLanguage UiLanguageFromEnvironment() {
  return UiLanguageFromEnvironment([](const char* name) -> const char* { return std::getenv(name); });
}

UiLanguage CurrentUiLanguage() { return g_language; }

void SetUiLanguage(UiLanguage language) { g_language = language; }
