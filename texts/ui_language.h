// The language of the window texts: Japanese (the original texts) or
// English. It follows the locale the way gettext reads it; what the program
// sends to the router and writes to its settings file never depends on it.
#pragma once

#include <functional>

enum class UiLanguage { JAPANESE, ENGLISH };

// Reads one environment variable: its value, or null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// The language the environment asks for:
// - the messages locale is the first non-empty one of LC_ALL, LC_MESSAGES
//   and LANG ("C" when none is set);
// - when that locale is "C" or "POSIX", LANGUAGE is ignored (as glibc's
//   gettext ignores it there) and the texts are Japanese;
// - otherwise the entries of LANGUAGE (a colon list) are read in order and
//   the first one that names a language the program has ("ja...",
//   "en...") decides; entries for other languages are passed over;
// - when no LANGUAGE entry decides, the messages locale does: a locale that
//   names English ("en", "en_GB.UTF-8", "en_US@euro"...) gives English,
//   every other one (C.UTF-8 included) the Japanese original.
UiLanguage UiLanguageFromEnvironment(const EnvironmentLookup& lookup);
// The same from the process's own environment.
UiLanguage UiLanguageFromEnvironment();

// The language the texts are shown in; Japanese until the program sets it.
UiLanguage CurrentUiLanguage();
void SetUiLanguage(UiLanguage language);
