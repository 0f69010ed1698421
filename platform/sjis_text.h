// Shift_JIS (code page 932) text and its UTF-8 form. Every text of the
// program is a Shift_JIS byte string; the screen front end converts to and
// from UTF-8 only where it shows or reads a text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// UTF-8 form of a Shift_JIS text. Bytes that are no Shift_JIS character
// become U+FFFD, so showing a damaged text never fails.
std::string SjisToUtf8(std::string_view sjis);

// Shift_JIS form of a UTF-8 text, or nothing when some character of it
// cannot be held in Shift_JIS (or the UTF-8 is malformed). Callers must
// refuse such a text rather than store a lossy copy.
std::optional<std::string> Utf8ToSjis(std::string_view utf8);

// Length in bytes of the Shift_JIS character that starts at text[pos]
// (2 for a lead byte followed by a byte, else 1); 0 at the end.
std::size_t SjisCharLength(std::string_view text, std::size_t pos);

// Removes the last whole character (one or two bytes) of a Shift_JIS text.
void SjisPopBack(std::string& text);

}  // namespace platform
