// The language of the window texts, chosen from the locale variables the
// way gettext reads them.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "texts/ui_language.h"

namespace {

using Environment = std::map<std::string, std::string>;

UiLanguage From(const Environment& env) {
  return UiLanguageFromEnvironment([&env](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  });
}

constexpr UiLanguage JA = UiLanguage::JAPANESE;
constexpr UiLanguage EN = UiLanguage::ENGLISH;

TEST(UiLanguage, FollowsTheLocaleVariablesLikeGettext) {
  struct Case {
    Environment env;
    UiLanguage expected;
  };
  const Case cases[] = {
      // Nothing set is the C locale.
      {{}, JA},
      // The locale names English, or another language.
      {{{"LANG", "en_US.UTF-8"}}, EN},
      {{{"LANG", "en"}}, EN},
      {{{"LANG", "en_GB"}}, EN},
      {{{"LANG", "en_IE@euro"}}, EN},
      {{{"LANG", "ja_JP.UTF-8"}}, JA},
      {{{"LANG", "de_DE.UTF-8"}}, JA},
      {{{"LANG", "eng"}}, JA},
      {{{"LANG", "C"}}, JA},
      {{{"LANG", "POSIX"}}, JA},
      {{{"LANG", "C.UTF-8"}}, JA},
      // LC_ALL before LC_MESSAGES before LANG; an empty one counts as unset.
      {{{"LC_ALL", "ja_JP.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}, {"LANG", "en_US.UTF-8"}}, JA},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", "en_US.UTF-8"}, {"LANG", "ja_JP.UTF-8"}}, EN},
      {{{"LC_MESSAGES", "C"}, {"LANG", "en_US.UTF-8"}}, JA},
      {{{"LC_ALL", "en_GB.UTF-8"}, {"LANG", "C"}}, EN},
      // LANGUAGE is ignored in the C and POSIX locales (glibc's rule), also
      // when no locale variable is set at all...
      {{{"LANGUAGE", "en"}}, JA},
      {{{"LANGUAGE", "en"}, {"LANG", "C"}}, JA},
      {{{"LANGUAGE", "en"}, {"LC_ALL", "POSIX"}, {"LANG", "en_US.UTF-8"}}, JA},
      // ...but not in C.UTF-8, which glibc treats as a locale of its own.
      {{{"LANGUAGE", "en"}, {"LANG", "C.UTF-8"}}, EN},
      // Elsewhere it comes first: its first entry that names Japanese or
      // English decides; empty entries and other languages are passed over.
      {{{"LANGUAGE", "en_US:ja"}, {"LANG", "ja_JP.UTF-8"}}, EN},
      {{{"LANGUAGE", "ja:en"}, {"LANG", "en_US.UTF-8"}}, JA},
      {{{"LANGUAGE", "::en"}, {"LANG", "de_DE.UTF-8"}}, EN},
      {{{"LANGUAGE", "de:fr:en_GB"}, {"LANG", "de_DE.UTF-8"}}, EN},
      {{{"LANGUAGE", "de:fr:ja"}, {"LANG", "en_US.UTF-8"}}, JA},
      // No entry decides, or LANGUAGE is empty: the locale does.
      {{{"LANGUAGE", "de:fr"}, {"LANG", "en_US.UTF-8"}}, EN},
      {{{"LANGUAGE", "de:fr"}, {"LANG", "de_DE.UTF-8"}}, JA},
      {{{"LANGUAGE", ""}, {"LANG", "en_US.UTF-8"}}, EN},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& [name, value] : c.env) shown += name + "=" + value + " ";
    EXPECT_EQ(From(c.env), c.expected) << shown;
  }
}

TEST(UiLanguage, IsJapaneseUntilTheProgramSetsIt) {
  EXPECT_EQ(CurrentUiLanguage(), JA);
  SetUiLanguage(EN);
  EXPECT_EQ(CurrentUiLanguage(), EN);
  SetUiLanguage(JA);
  EXPECT_EQ(CurrentUiLanguage(), JA);
}

}  // namespace
