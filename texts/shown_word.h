// A word from outside (a command line argument, a word of the fleet file)
// as a message shows it: cut short, and with its control bytes escaped, so
// that a megabyte or an escape sequence from a file never reaches the
// terminal as it is.
#pragma once

#include <cstddef>
#include <string>

// Longest part of a word that a message shows, in bytes.
inline constexpr std::size_t SHOWN_WORD_BYTES = 64;

// The word with control bytes (below 0x20, and 0x7F) as "\xNN"; a word
// longer than SHOWN_WORD_BYTES is cut there (never inside a UTF-8
// character) and "..." follows.
std::string ShownWord(const std::string& strWord);

// Appends the byte, a control byte (below 0x20, and 0x7F) as "\xNN".
void AppendShownByte(std::string& strOut, unsigned char c);
