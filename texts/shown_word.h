// Text from outside as a message or a status line shows it: a word (a
// command line argument, a word of the fleet file) cut short, and anything
// a router sends (its TFTP ERROR text, a word of its console's reply) whole;
// both with their control bytes escaped, so that a megabyte or an escape
// sequence (a window title, a cleared screen, colours) never reaches the
// terminal or a log line as it is.
#pragma once

#include <cstddef>
#include <string>

// Longest part of a word that a message shows, in bytes.
inline constexpr std::size_t SHOWN_WORD_BYTES = 64;

// The word with control bytes (below 0x20, and 0x7F) as "\xNN"; a word
// longer than SHOWN_WORD_BYTES is cut there (never inside a UTF-8
// character) and "..." follows.
std::string ShownWord(const std::string& strWord);

// The whole text with control bytes (below 0x20, and 0x7F) as "\xNN": a
// text that a router sent, as the terminal, a plain line or a log shows it.
// What is shown once is shown the same again.
std::string ShownText(const std::string& strText);

// Appends the byte, a control byte (below 0x20, and 0x7F) as "\xNN".
void AppendShownByte(std::string& strOut, unsigned char c);
