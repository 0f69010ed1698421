#include "texts/text_width.h"

#include <cstdint>

namespace {

// Decodes the UTF-8 character at s[i]; returns its length (1 for a bad byte).
size_t NextChar(const std::string& s, size_t i, uint32_t& cp) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  bool bWhole = n > 1 && i + n <= s.size();
  for (size_t k = 1; bWhole && k < n; ++k) bWhole = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
  if (!bWhole) {  // a stray byte: one column, and the bytes after it are characters of their own
    cp = c;
    return 1;
  }
  cp = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return n;
}

int CharWidth(uint32_t cp) {
  if (cp < 0x20 || cp == 0x7F) return 0;
  if ((cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
      (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
      (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1FAFF) || (cp >= 0x20000 && cp <= 0x3FFFD))
    return 2;
  return 1;
}

}  // namespace

int DisplayWidth(const std::string& s) {
  int nWidth = 0;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    i += NextChar(s, i, cp);
    nWidth += CharWidth(cp);
  }
  return nWidth;
}

std::string FitWidth(const std::string& s, int nColumns) {
  int nWidth = 0;
  size_t i = 0;
  while (i < s.size()) {
    uint32_t cp = 0;
    size_t n = NextChar(s, i, cp);
    if (nWidth + CharWidth(cp) > nColumns) break;
    nWidth += CharWidth(cp);
    i += n;
  }
  return s.substr(0, i);
}
