// Converts UTF-16LE text (as found in the wide form of a settings string) to
// Shift_JIS (code page 932) with glibc's iconv.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace settings {

// `utf16le` holds 2*n bytes. False when the text is not valid UTF-16 (a lone
// or reversed surrogate) or holds a character that code page 932 has no form
// for; `out` is then left as it was.
bool SjisFromUtf16le(std::span<const std::uint8_t> utf16le, std::string& out);

}  // namespace settings
