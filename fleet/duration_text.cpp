#include "fleet/duration_text.h"

#include <cstdio>

namespace fleet {

namespace {

// The seconds a unit stands for, and its rank (a unit follows only larger ones).
int UnitSeconds(char cUnit, int& nRank) {
  switch (cUnit) {
    case 'h': nRank = 3; return 3600;
    case 'm': nRank = 2; return 60;
    case 's': nRank = 1; return 1;
    default: return 0;
  }
}

}  // namespace

std::optional<std::chrono::seconds> ParseDuration(const std::string& strText, std::chrono::seconds nMax) {
  if (strText.empty()) return std::nullopt;
  long long nTotal = 0;
  int nLastRank = 4;
  size_t i = 0;
  while (i < strText.size()) {
    long long nNumber = 0;
    const size_t nDigitsFrom = i;
    for (; i < strText.size() && strText[i] >= '0' && strText[i] <= '9'; ++i) {
      nNumber = nNumber * 10 + (strText[i] - '0');
      if (nNumber > nMax.count()) return std::nullopt;
    }
    if (i == nDigitsFrom) return std::nullopt;
    // A bare number is seconds, and only alone.
    if (i == strText.size() && nDigitsFrom == 0) {
      nTotal = nNumber;
      break;
    }
    int nRank = 0;
    const int nUnit = i < strText.size() ? UnitSeconds(strText[i], nRank) : 0;
    if (nUnit == 0 || nRank >= nLastRank) return std::nullopt;
    nLastRank = nRank;
    nTotal += nNumber * nUnit;
    if (nTotal > nMax.count()) return std::nullopt;
    ++i;
  }
  if (nTotal > nMax.count()) return std::nullopt;
  return std::chrono::seconds(nTotal);
}

std::string DurationText(std::chrono::seconds duration) {
  const long long nSeconds = duration.count() < 0 ? 0 : duration.count();
  char sz[48];
  if (nSeconds >= 3600)
    std::snprintf(sz, sizeof sz, "%lld:%02lld:%02lld", nSeconds / 3600, nSeconds / 60 % 60, nSeconds % 60);
  else
    std::snprintf(sz, sizeof sz, "%lld:%02lld", nSeconds / 60, nSeconds % 60);
  return sz;
}

}  // namespace fleet
