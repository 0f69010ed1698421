/*
 * Turns Shift_JIS pairs into EUC-JP through two 256-entry tables built at compile time, in which 0
 * marks a byte that cannot take that place. ConvertSjisToEuc walks the text and hands each valid
 * pair to SjisPairToEuc, which joins the two look-ups. The result then overwrites the same two
 * bytes.
 */
#include "console/sjis_euc.h"

#include <array>

namespace {

// The lead and trail tables, computed once from the arithmetic mapping of
// Shift_JIS onto JIS X 0208 rows and columns.
struct SjisTables {
  std::array<std::uint8_t, 256> lead{};
  std::array<std::uint8_t, 256> trail{};

  constexpr SjisTables() {
    for (int b = 0x81; b <= 0x9F; ++b) lead[b] = static_cast<std::uint8_t>(0x21 + 2 * (b - 0x81));
    for (int b = 0xE0; b <= 0xEF; ++b) lead[b] = static_cast<std::uint8_t>(0x5F + 2 * (b - 0xE0));
    for (int b = 0x40; b <= 0x7E; ++b) trail[b] = static_cast<std::uint8_t>(b - 0x1F);
    for (int b = 0x80; b <= 0x9E; ++b) trail[b] = static_cast<std::uint8_t>(b - 0x20);
    for (int b = 0x9F; b <= 0xFC; ++b) trail[b] = static_cast<std::uint8_t>(b + 2);
  }
};

constexpr SjisTables kTables;

}  // namespace

int IsSjisLeadByte(std::uint8_t byte) { return kTables.lead[byte]; }

int IsSjisTrailByte(std::uint8_t byte) { return kTables.trail[byte]; }

std::uint16_t SjisPairToEuc(std::uint16_t sjisPair) {
  int row = IsSjisLeadByte(static_cast<std::uint8_t>(sjisPair >> 8));
  if (row == 0) return 0;
  int column = IsSjisTrailByte(static_cast<std::uint8_t>(sjisPair & 0xFF));
  if (column == 0) return 0;
  // Trail bytes from 0x9F up select the second row: 0x82C2 looks up row 0x23 and column 0xC4, so
  // the row becomes 0x24 and the result 0xA4C4.
  if (column & 0x80) row += 1;
  return static_cast<std::uint16_t>(((row | 0x80) << 8) | ((column & 0x7F) | 0x80));
}

char* ConvertSjisToEuc(char* text) {
  if (text == nullptr) return text;
  auto* p = reinterpret_cast<unsigned char*>(text);
  while (*p != 0) {
    // The terminator is no trail byte, so a lead byte just before it is stepped over alone and the
    // end is never skipped.
    if (IsSjisLeadByte(p[0]) != 0 && IsSjisTrailByte(p[1]) != 0) {
      std::uint16_t euc = SjisPairToEuc(static_cast<std::uint16_t>((p[0] << 8) | p[1]));
      p[0] = static_cast<unsigned char>(euc >> 8);
      p[1] = static_cast<unsigned char>(euc & 0xFF);
      p += 2;
    } else {
      ++p;
    }
  }
  return text;
}
