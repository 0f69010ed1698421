// Shift_JIS to EUC-JP for the double-byte characters of JIS X 0208. The
// conversion works in place, pair by pair, and never changes the length of a
// text: single bytes (ASCII, half-width katakana) and anything that is not a
// valid pair stay as they are. It is not idempotent, so a text must be
// converted exactly once.
#pragma once

#include <cstdint>

// The JIS X 0208 row of the first row of the lead byte's row pair, or 0 when
// the byte is no lead byte (0x81-0x9F and 0xE0-0xEF are lead bytes).
int IsSjisLeadByte(std::uint8_t byte);
// The JIS X 0208 column of a trail byte, with 0x80 set when the character
// lies in the second row of the pair; 0 when the byte is no trail byte.
int IsSjisTrailByte(std::uint8_t byte);
// A Shift_JIS pair (lead byte in the high 8 bits) as an EUC-JP pair (first
// byte in the high 8 bits); 0 when either byte is not valid.
std::uint16_t SjisPairToEuc(std::uint16_t sjisPair);
// Converts the NUL-terminated text in place and returns it.
char* ConvertSjisToEuc(char* text);
