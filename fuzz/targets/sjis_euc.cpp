// Shift_JIS to EUC-JP conversion. The input is a text (a NUL is added after
// it; an earlier NUL ends the text and everything after it must stay as it
// was). The result is compared with a pair-wise reference built on the usual
// arithmetic mapping of Shift_JIS to JIS X 0208 rows and columns: the length
// never changes, bytes outside converted pairs (ASCII, half-width katakana,
// broken pairs) never change, and converted pairs never produce a NUL.
#include <cstring>
#include <vector>

#include "console/sjis_euc.h"
#include "fuzz_check.h"
#include "fuzz_targets.h"

namespace {

bool IsLead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF); }
bool IsTrail(std::uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// The JIS X 0208 row and column of a valid pair.
void JisOf(std::uint8_t lead, std::uint8_t trail, int& row, int& column) {
  row = lead <= 0x9F ? (lead - 0x71) * 2 + 1 : (lead - 0xB1) * 2 + 1;
  if (trail >= 0x9F) {
    ++row;
    column = trail - 0x7E;
  } else {
    column = trail >= 0x80 ? trail - 0x20 : trail - 0x1F;
  }
}

void ReferenceConvert(std::vector<std::uint8_t>& text) {
  for (std::size_t i = 0; i < text.size() && text[i] != 0;) {
    if (IsLead(text[i]) && i + 1 < text.size() && IsTrail(text[i + 1])) {
      int row = 0, column = 0;
      JisOf(text[i], text[i + 1], row, column);
      text[i] = static_cast<std::uint8_t>(row | 0x80);
      text[i + 1] = static_cast<std::uint8_t>(column | 0x80);
      i += 2;
    } else {
      ++i;
    }
  }
}

}  // namespace

int FuzzSjisEuc(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> text(data, data + size);
  text.push_back(0);
  std::vector<std::uint8_t> expected = text;
  ReferenceConvert(expected);

  char* converted = reinterpret_cast<char*>(text.data());
  const std::size_t length = std::strlen(converted);
  FUZZ_CHECK(ConvertSjisToEuc(converted) == converted);
  FUZZ_CHECK(std::strlen(converted) == length);
  FUZZ_CHECK(text == expected);
  for (std::size_t i = 0; i < length; ++i) {
    if (data[i] < 0x80 && text[i] != data[i]) FUZZ_CHECK(i > 0 && IsLead(data[i - 1]));  // only as a trail byte
  }

  // The single-pair operations on the first two bytes.
  if (size >= 2) {
    const std::uint8_t lead = data[0], trail = data[1];
    int row = 0, column = 0;
    if (IsLead(lead)) JisOf(lead, 0x40, row, column);
    FUZZ_CHECK(IsSjisLeadByte(lead) == (IsLead(lead) ? row : 0));
    const std::uint16_t pair = SjisPairToEuc(static_cast<std::uint16_t>((lead << 8) | trail));
    if (IsLead(lead) && IsTrail(trail)) {
      JisOf(lead, trail, row, column);
      FUZZ_CHECK(pair == (((row | 0x80) << 8) | (column | 0x80)));
      FUZZ_CHECK((IsSjisTrailByte(trail) & 0x7F) == column);
      FUZZ_CHECK(((IsSjisTrailByte(trail) & 0x80) != 0) == (trail >= 0x9F));
    } else {
      FUZZ_CHECK(pair == 0);
    }
    if (!IsTrail(trail)) FUZZ_CHECK(IsSjisTrailByte(trail) == 0);
  }
  return 0;
}
