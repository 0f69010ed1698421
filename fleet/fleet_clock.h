// The engine's time: the loop's clock, which only moves forward, for its
// deadlines; the wall clock for the times a report line carries. Tests
// move both themselves.
#pragma once

#include <chrono>
#include <optional>

namespace fleet {

class IFleetClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using WallTime = std::chrono::system_clock::time_point;
  virtual ~IFleetClock() = default;
  virtual TimePoint Now() const = 0;
  virtual WallTime WallNow() const = 0;
};

// Keeps in tFirst the earlier of two deadlines (none: no deadline).
inline void KeepEarlier(std::optional<IFleetClock::TimePoint>& tFirst, std::optional<IFleetClock::TimePoint> tOther) {
  if (tOther && (!tFirst || *tOther < *tFirst)) tFirst = tOther;
}

class CSystemFleetClock final : public IFleetClock {
 public:
  TimePoint Now() const override { return std::chrono::steady_clock::now(); }
  WallTime WallNow() const override { return std::chrono::system_clock::now(); }
};

}  // namespace fleet
