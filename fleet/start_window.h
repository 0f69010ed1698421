// The end of a rollout's start window (--stop-starting-at TIME): local
// "HH:MM", the next such moment, or an ISO 8601 date and time
// ("2026-12-16T03:00", seconds and a zone "Z" or "+09:00" optional; without
// a zone it is local time).
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace fleet {

// The moment the text names, as seen at tNow; none when it names none.
std::optional<std::chrono::system_clock::time_point> ParseStopTime(const std::string& strText,
                                                                   std::chrono::system_clock::time_point tNow);

// The moment in local time for people: "2026-12-16 03:00:00", or as
// pszFormat (strftime's) has it: "%H:%M:%S", "%z" ("+0900").
std::string LocalTimeText(std::chrono::system_clock::time_point tWhen, const char* pszFormat = "%Y-%m-%d %H:%M:%S");

}  // namespace fleet
