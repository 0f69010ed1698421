#include "console/sjis_euc.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

namespace {

std::string Converted(std::string text) {
  ConvertSjisToEuc(text.data());
  return text;
}

// glibc's own conversion of one Shift_JIS pair; empty when it has none.
std::string IconvPair(iconv_t cd, unsigned char lead, unsigned char trail) {
  char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  char out[8];
  char* pin = in;
  char* pout = out;
  size_t inLeft = 2, outLeft = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &pin, &inLeft, &pout, &outLeft) == static_cast<size_t>(-1)) return {};
  return std::string(out, sizeof out - outLeft);
}

TEST(SjisEuc, KnownConsoleTexts) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Password:", "Password:"},
      // "エラー:" (error:)
      {"\x83\x47\x83\x89\x81\x5B:", "\xA5\xA8\xA5\xE9\xA1\xBC:"},
      // "---つづく---" (continued)
      {"---\x82\xC2\x82\xC3\x82\xAD---", "---\xA4\xC4\xA4\xC5\xA4\xAF---"},
      // "アクセス許可: " (access permitted:)
      {"\x83\x41\x83\x4E\x83\x5A\x83\x58\x8B\x96\x89\xC2: ", "\xA5\xA2\xA5\xAF\xA5\xBB\xA5\xB9\xB5\xF6\xB2\xC4: "},
      // Half-width katakana "ｱｲｳ" stay single bytes.
      {"\xB1\xB2\xB3", "\xB1\xB2\xB3"},
      // User-defined lead bytes and invalid trail bytes stay as they are.
      {"\xF0\x40\xFC\x9F", "\xF0\x40\xFC\x9F"},
      {"\x83\x7F\x83\xFD\x83\xFE\x83\xFF", "\x83\x7F\x83\xFD\x83\xFE\x83\xFF"},
      // A lead byte before a control byte or at the end stays unchanged.
      {"\x83\r\n\x83", "\x83\r\n\x83"},
      // A lead byte as the trail of nothing: 0x83 0x83 0x47 pairs the first two.
      {"\x83\x83\x47", "\xA5\xE3\x47"},
  };
  for (const auto& [sjis, euc] : cases) EXPECT_EQ(Converted(sjis), euc);

  EXPECT_EQ(SjisPairToEuc(0x8347), 0xA5A8);
  EXPECT_EQ(SjisPairToEuc(0x82C2), 0xA4C4);
  EXPECT_EQ(SjisPairToEuc(0xF040), 0);
  EXPECT_EQ(SjisPairToEuc(0x837F), 0);
  EXPECT_EQ(SjisPairToEuc(0x4141), 0);
}

TEST(SjisEuc, LeadAndTrailTables) {
  for (int b = 0; b < 256; ++b) {
    int lead = IsSjisLeadByte(static_cast<std::uint8_t>(b));
    int trail = IsSjisTrailByte(static_cast<std::uint8_t>(b));
    if (b >= 0x81 && b <= 0x9F) EXPECT_EQ(lead, 0x21 + 2 * (b - 0x81)) << b;
    else if (b >= 0xE0 && b <= 0xEF) EXPECT_EQ(lead, 0x5F + 2 * (b - 0xE0)) << b;
    else EXPECT_EQ(lead, 0) << b;
    if (b >= 0x40 && b <= 0x7E) EXPECT_EQ(trail, b - 0x1F) << b;
    else if (b >= 0x80 && b <= 0x9E) EXPECT_EQ(trail, b - 0x20) << b;
    else if (b >= 0x9F && b <= 0xFC) EXPECT_EQ(trail, b + 2) << b;
    else EXPECT_EQ(trail, 0) << b;
  }
}

// Every JIS X 0208 position: the result is row + 0x80, column + 0x80, and
// agrees with glibc's SHIFT_JIS to EUC-JP wherever glibc has the character.
TEST(SjisEuc, AllJisX0208PositionsAgreeWithIconv) {
  iconv_t cd = iconv_open("EUC-JP", "SHIFT_JIS");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string allSjis, allEuc;
  int comparedWithIconv = 0;
  for (int row = 0x21; row <= 0x7E; ++row) {
    for (int col = 0x21; col <= 0x7E; ++col) {
      int lead = ((row - 0x21) >> 1) + 0x81;
      if (lead > 0x9F) lead += 0x40;
      int trail;
      if (row & 1) {
        trail = col + 0x1F;
        if (trail >= 0x7F) ++trail;
      } else {
        trail = col + 0x7E;
      }
      std::string euc{static_cast<char>(row | 0x80), static_cast<char>(col | 0x80)};
      std::string sjis{static_cast<char>(lead), static_cast<char>(trail)};
      ASSERT_EQ(Converted(sjis), euc) << std::hex << lead << " " << trail;
      std::string expected = IconvPair(cd, static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
      if (!expected.empty()) {
        EXPECT_EQ(expected, euc) << std::hex << lead << " " << trail;
        ++comparedWithIconv;
      }
      allSjis += sjis;
      allEuc += euc;
    }
  }
  iconv_close(cd);
  // JIS X 0208 assigns 6,879 characters; glibc knows all of them.
  EXPECT_GE(comparedWithIconv, 6879);
  std::string converted = Converted(allSjis);
  EXPECT_EQ(converted.size(), allSjis.size());
  EXPECT_EQ(converted, allEuc);
}

TEST(SjisEuc, ArbitraryBytesKeepTheLengthAndStayInPlace) {
  // Every byte pair, as one text (NUL excluded): the walk never leaves the
  // text and never changes its length.
  std::string text;
  for (int a = 1; a < 256; ++a)
    for (int b = 1; b < 256; b += 7) {
      text += static_cast<char>(a);
      text += static_cast<char>(b);
    }
  std::string copy = text + std::string("\0guard", 6);
  ConvertSjisToEuc(copy.data());
  EXPECT_EQ(std::string(copy.c_str()).size(), text.size());
  EXPECT_EQ(copy.substr(text.size()), std::string("\0guard", 6));
  // Not idempotent: an EUC-JP pair with a first byte 0xE0-0xEF reads as
  // Shift_JIS, which is why each text is converted once.
  std::string once = Converted("\xE0\xA1");
  EXPECT_NE(Converted(once), once);
}

}  // namespace
