#include "texts/shown_word.h"

#include <cstdio>

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

void AppendShownByte(std::string& strOut, unsigned char c) {
  if (!IsControl(c)) {
    strOut += static_cast<char>(c);
    return;
  }
  char sz[8];
  std::snprintf(sz, sizeof sz, "\\x%02X", c);
  strOut += sz;
}

std::string ShownWord(const std::string& strWord) {
  std::size_t nKept = strWord.size();
  if (nKept > SHOWN_WORD_BYTES) {
    nKept = SHOWN_WORD_BYTES;
    // Back to the start of the UTF-8 character that would be cut.
    while (nKept > 0 && (static_cast<unsigned char>(strWord[nKept]) & 0xC0) == 0x80) --nKept;
  }
  std::string strShown = ShownText(strWord.substr(0, nKept));
  if (nKept < strWord.size()) strShown += "...";
  return strShown;
}

std::string ShownText(const std::string& strText) {
  std::string strShown;
  strShown.reserve(strText.size());
  for (char c : strText) AppendShownByte(strShown, static_cast<unsigned char>(c));
  return strShown;
}
