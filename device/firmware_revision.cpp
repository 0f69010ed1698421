/*
 * Finds a dotted revision in free text and orders two of them. FindFirmwareRevision tries each
 * "Rev." in turn and lets DottedNumberAt check what follows, so a mark without a valid number does
 * not end the search. CompareFirmwareRevisions splits both strings into numbers with Groups and
 * compares them from the left.
 */
#include "device/firmware_revision.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr std::string_view kRevisionMark = "Rev.";
// Nine digits stay far below the limit of uint64_t, so the sum in Groups cannot overflow on a
// revision found here.
constexpr size_t kMaxGroupDigits = 9;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The length of the run of digits at pos (0 when none).
size_t DigitRun(std::string_view text, size_t pos) {
  size_t end = pos;
  while (end < text.size() && IsDigit(text[end])) ++end;
  return end - pos;
}

// The dotted number that starts at pos, or nullopt.
std::optional<std::string> DottedNumberAt(std::string_view text, size_t pos) {
  size_t digits = DigitRun(text, pos);
  if (digits == 0 || digits > kMaxGroupDigits) return std::nullopt;
  size_t end = pos + digits;
  int groups = 1;
  // A dot belongs to the number only when digits follow it.
  while (end + 1 < text.size() && text[end] == '.' && IsDigit(text[end + 1])) {
    digits = DigitRun(text, end + 1);
    if (digits > kMaxGroupDigits) return std::nullopt;
    end += 1 + digits;
    ++groups;
  }
  if (groups < 2) return std::nullopt;
  // "3.02b" is refused whole, while "3.02." passes as "3.02" since the loop stops at a dot without
  // digits.
  if (end < text.size() && IsLetter(text[end])) return std::nullopt;
  return std::string(text.substr(pos, end - pos));
}

// Expects the bare number: "3.02.15" gives 3, 2, 15, but other characters are skipped while their
// dots still count, so "ZBN30e Rev. 3.02" would give 30, 3, 2.
std::vector<uint64_t> Groups(std::string_view revision) {
  std::vector<uint64_t> groups;
  uint64_t value = 0;
  for (char c : revision) {
    if (c == '.') {
      groups.push_back(value);
      value = 0;
    } else if (IsDigit(c)) {
      value = value * 10 + static_cast<uint64_t>(c - '0');
    }
  }
  groups.push_back(value);
  return groups;
}

}  // namespace

std::optional<std::string> FindFirmwareRevision(std::string_view text) {
  for (size_t mark = text.find(kRevisionMark); mark != std::string_view::npos;
       mark = text.find(kRevisionMark, mark + 1)) {
    size_t pos = mark + kRevisionMark.size();
    if (pos < text.size() && text[pos] == ' ') ++pos;
    if (auto revision = DottedNumberAt(text, pos)) return revision;
  }
  return std::nullopt;
}

int CompareFirmwareRevisions(std::string_view a, std::string_view b) {
  std::vector<uint64_t> left = Groups(a);
  std::vector<uint64_t> right = Groups(b);
  size_t count = std::max(left.size(), right.size());
  left.resize(count, 0);
  right.resize(count, 0);
  for (size_t i = 0; i < count; ++i) {
    if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
  }
  return 0;
}
