// The one form in which the command line names an error, for people and
// for the report's readers alike: "error 33074 (0x8132): <text>".
#pragma once

#include <string>

namespace cli {

// "error <code> (0x<hex>): " followed by strTextUtf8.
std::string FormatErrorLine(int nCode, const std::string& strTextUtf8);

}  // namespace cli
