// A length of time as the user writes it (--soak 15m, --retry-until 2h):
// whole seconds ("90"), or numbers each with its unit, largest first
// ("90s", "15m", "1h", "1h30m", "2h15m30s").
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace fleet {

// The time the text names, at most nMax; none when it names none.
std::optional<std::chrono::seconds> ParseDuration(const std::string& strText, std::chrono::seconds nMax);

// For people: "1:23:45" (hours, minutes, seconds) or "4:05" below an hour.
std::string DurationText(std::chrono::seconds duration);

}  // namespace fleet
