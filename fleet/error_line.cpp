#include "fleet/error_line.h"

#include <cstdio>

namespace fleet {

std::string ErrorHead(int nCode) {
  char szHead[48];
  std::snprintf(szHead, sizeof szHead, "error %d (0x%X)", nCode, static_cast<unsigned>(nCode));
  return szHead;
}

std::string FormatErrorLine(int nCode, const std::string& strTextUtf8) { return ErrorHead(nCode) + ": " + strTextUtf8; }

}  // namespace fleet
