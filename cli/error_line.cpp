/*
 * Negative codes appear in hex as two's complement: -1 gives "error -1 (0xFFFFFFFF): ".
 */
#include "cli/error_line.h"

#include <cstdio>

namespace cli {

std::string FormatErrorLine(int nCode, const std::string& strTextUtf8) {
  char szHead[48];
  std::snprintf(szHead, sizeof szHead, "error %d (0x%X): ", nCode, static_cast<unsigned>(nCode));
  return szHead + strTextUtf8;
}

}  // namespace cli
