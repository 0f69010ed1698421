// The one form in which an error is named, for people and for the report's
// readers alike: "error 33074 (0x8132): <text>" (the command line's lines,
// its live table, the JUnit report's failure messages).
#pragma once

#include <string>

namespace fleet {

// "error <code> (0x<hex>)".
std::string ErrorHead(int nCode);
// "error <code> (0x<hex>): " followed by strTextUtf8.
std::string FormatErrorLine(int nCode, const std::string& strTextUtf8);

}  // namespace fleet
