// Compiled by the tests, once per case: case 0 must build; every other case
// is a text without its translation, or with a bad one, and must not build.
#include "texts/error_message.h"
#include "texts/localized_text.h"

#if CASE == 0
const LocalizedText texts[2] = {{"\x8e\xc0\x8d\x73", "Execute"}, {"", ""}};
const ErrorTableEntry entries[1] = {{1, {"\x8e\xc0\x8d\x73", "Execute"}}};
#elif CASE == 1
const LocalizedText texts[2] = {{"\x8e\xc0\x8d\x73", "Execute"}};  // an entry left out of a table
#elif CASE == 2
const ErrorTableEntry entries[1] = {{1, "\x8e\xc0\x8d\x73"}};  // an entry without its English text
#elif CASE == 3
const LocalizedText text{"\x8e\xc0\x8d\x73", ""};  // an empty translation
#elif CASE == 4
const LocalizedText text{"\x8e\xc0\x8d\x73", "\xe5\xae\x9f\xe8\xa1\x8c"};  // not plain ASCII
#endif
