// Writing to the program's outputs: all of a text to a descriptor, and
// whether a descriptor is a terminal that can redraw a line.
#pragma once

#include <string>

namespace platform {

// Writes all of strText to nFd (retrying short and interrupted writes);
// false on an error.
bool WriteAll(int nFd, const std::string& strText);

// nFd is a terminal that can redraw a line in place (TERM=dumb cannot).
bool IsTerminal(int nFd);

}  // namespace platform
