#include "fleet/markup_text.h"

#include <cstdint>
#include <optional>

namespace fleet {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD

// The next character of strText from i (UTF-8, shortest form, no
// surrogates), moving i past it; nullopt for a byte that begins none, i
// then past that byte.
std::optional<char32_t> NextCharacter(std::string_view strText, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(strText[k]); };
  const unsigned char lead = byte(i);
  std::size_t nLength = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
  if (nLength == 0 || i + nLength > strText.size()) {
    ++i;
    return std::nullopt;
  }
  char32_t c = nLength == 1 ? lead : nLength == 2 ? (lead & 0x1F) : nLength == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (std::size_t k = 1; k < nLength; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return std::nullopt;
    }
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  constexpr char32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < SMALLEST[nLength] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return std::nullopt;
  }
  i += nLength;
  return c;
}

bool IsForbidden(char32_t c) {
  if (c == '\t' || c == '\n' || c == '\r') return false;
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;        // control characters
  if (c >= 0xFDD0 && c <= 0xFDEF) return true;                   // noncharacters
  return (c & 0xFFFE) == 0xFFFE;                                 // U+FFFE, U+FFFF in every plane
}

// Each character through onCharacter, a line end (CR LF, CR or LF) as one
// LF, whatever may not be there as U+FFFD.
template <typename OnCharacter>
std::string Rewrite(std::string_view strText, OnCharacter onCharacter) {
  std::string strOut;
  strOut.reserve(strText.size());
  for (std::size_t i = 0; i < strText.size();) {
    if (strText[i] == '\r') {
      i += i + 1 < strText.size() && strText[i + 1] == '\n' ? 2 : 1;
      onCharacter(U'\n', "\n", strOut);
      continue;
    }
    const std::size_t nStart = i;
    std::optional<char32_t> c = NextCharacter(strText, i);
    if (!c || IsForbidden(*c)) strOut += REPLACEMENT;
    else onCharacter(*c, strText.substr(nStart, i - nStart), strOut);
  }
  return strOut;
}

}  // namespace

std::string EscapeMarkup(std::string_view strText) {
  return Rewrite(strText, [](char32_t c, std::string_view strBytes, std::string& strOut) {
    switch (c) {
      case '&': strOut += "&amp;"; break;
      case '<': strOut += "&lt;"; break;
      case '>': strOut += "&gt;"; break;
      case '"': strOut += "&quot;"; break;
      case '\'': strOut += "&#39;"; break;
      case '\t': strOut += "&#9;"; break;
      case '\n': strOut += "&#10;"; break;
      default: strOut += strBytes; break;
    }
  });
}

std::string PlainText(std::string_view strText) {
  return Rewrite(strText, [](char32_t, std::string_view strBytes, std::string& strOut) { strOut += strBytes; });
}

}  // namespace fleet
