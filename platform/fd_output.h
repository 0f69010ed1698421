// Writing to the program's outputs: all of a text to a descriptor, and
// whether a descriptor is a terminal that can redraw a line, and its size.
#pragma once

#include <string>

namespace platform {

// Writes all of strText to nFd (retrying short and interrupted writes);
// false on an error.
bool WriteAll(int nFd, const std::string& strText);

// nFd is a terminal that can redraw a line in place (TERM=dumb cannot).
bool IsTerminal(int nFd);
// The terminal's size in columns and rows; false (nothing set) when nFd is
// no terminal or tells none.
bool TerminalSize(int nFd, int& nColumns, int& nRows);

}  // namespace platform
