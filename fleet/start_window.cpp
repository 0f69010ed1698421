/*
 * Turns a stop time typed by the user into a moment on the system clock, and a moment back into
 * local text. A bare clock time is tried first and depends on tNow; a full date does not, and may
 * name a moment already past. Both ways go through a broken-down time, and the date's fields are
 * compared after the conversion to refuse impossible ones.
 */
#include "fleet/start_window.h"

#include <cstdio>
#include <ctime>
#include <regex>

namespace fleet {

namespace {

using WallClock = std::chrono::system_clock;

constexpr int MAX_YEAR = 2200;

// The fields of a broken-down time as given, before mktime/timegm may
// normalize them: a day that does not exist (31 April) is refused.
bool SameFields(const std::tm& given, const std::tm& normalized) {
  // The weekday, the day of the year and the daylight flag are left out because the conversion
  // fills them in itself.
  return given.tm_year == normalized.tm_year && given.tm_mon == normalized.tm_mon &&
         given.tm_mday == normalized.tm_mday && given.tm_hour == normalized.tm_hour &&
         given.tm_min == normalized.tm_min && given.tm_sec == normalized.tm_sec;
}

}  // namespace

std::optional<WallClock::time_point> ParseStopTime(const std::string& strText, WallClock::time_point tNow) {
  std::smatch m;
  static const std::regex clock(R"(([01][0-9]|2[0-3]):([0-5][0-9]))");
  if (std::regex_match(strText, m, clock)) {
    std::time_t nNow = WallClock::to_time_t(tNow);
    std::tm local{};
    localtime_r(&nNow, &local);
    local.tm_hour = std::stoi(m[1]);
    local.tm_min = std::stoi(m[2]);
    local.tm_sec = 0;
    // Lets mktime work out whether daylight time applies on that day.
    local.tm_isdst = -1;
    // mktime rewrites its argument, so it gets a copy and local stays as asked for the second try.
    std::tm day = local;
    std::time_t nWhen = std::mktime(&day);
    if (nWhen == -1) return std::nullopt;
    // A moment equal to now counts as past: "03:00" given at exactly 03:00:00 means tomorrow.
    if (WallClock::from_time_t(nWhen) <= tNow) {
      // The next such moment is tomorrow's.
      day = local;
      // Stepping the day, not adding 24 hours, keeps the asked hour across a daylight change;
      // mktime carries 32 December into January.
      ++day.tm_mday;
      nWhen = std::mktime(&day);
      if (nWhen == -1) return std::nullopt;
    }
    return WallClock::from_time_t(nWhen);
  }
  static const std::regex iso(
      R"(([0-9]{4})-([0-9]{2})-([0-9]{2})[T ]([0-9]{2}):([0-9]{2})(?::([0-9]{2}))?(Z|([+-])([0-9]{2}):?([0-9]{2}))?)");
  if (!std::regex_match(strText, m, iso)) return std::nullopt;
  // A year the clock's nanoseconds can still count to.
  const int nYear = std::stoi(m[1]);
  if (nYear < 1970 || nYear > MAX_YEAR) return std::nullopt;
  std::tm given{};
  given.tm_year = nYear - 1900;
  given.tm_mon = std::stoi(m[2]) - 1;
  given.tm_mday = std::stoi(m[3]);
  given.tm_hour = std::stoi(m[4]);
  given.tm_min = std::stoi(m[5]);
  given.tm_sec = m[6].matched ? std::stoi(m[6]) : 0;
  std::tm normalized = given;
  std::time_t nWhen;
  if (m[7].matched) {
    nWhen = timegm(&normalized);
    // The pattern checks digits only, so month 13 or hour 24 gets this far and is refused here.
    if (nWhen == -1 || !SameFields(given, normalized)) return std::nullopt;
    if (m[8].matched) {
      const int nHours = std::stoi(m[9]), nMinutes = std::stoi(m[10]);
      if (nHours > 23 || nMinutes > 59) return std::nullopt;
      const int nOffset = (nHours * 60 + nMinutes) * 60;
      // A zone ahead of UTC is subtracted: 03:00+09:00 is 18:00 UTC the day before.
      nWhen -= m[8] == "+" ? nOffset : -nOffset;
    }
  } else {
    normalized.tm_isdst = -1;
    nWhen = std::mktime(&normalized);
    // This also refuses a local time skipped when daylight time begins, as no moment has those
    // fields.
    if (nWhen == -1 || !SameFields(given, normalized)) return std::nullopt;
  }
  return WallClock::from_time_t(nWhen);
}

std::string LocalTimeText(WallClock::time_point tWhen, const char* pszFormat) {
  std::time_t nWhen = WallClock::to_time_t(tWhen);
  std::tm local{};
  localtime_r(&nWhen, &local);
  char sz[64];
  std::strftime(sz, sizeof sz, pszFormat, &local);
  return sz;
}

}  // namespace fleet
