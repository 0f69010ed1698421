// Work of an observer's own on the host's loop, beside the engine's (the
// rewrites of the live outputs, the processes of the event hooks): the
// descriptors it wants watched, its next deadline, and whether anything is
// left to do once the rollout is over. The host calls it as it calls the
// engine; it never blocks, sleeps or starts a thread.
#pragma once

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <optional>
#include <vector>

#include "fleet/fleet_clock.h"

namespace fleet {

class ILoopWork {
 public:
  using TimePoint = IFleetClock::TimePoint;
  virtual ~ILoopWork() = default;
  // Appends the descriptors to watch (with the events to watch for).
  virtual void Descriptors(std::vector<pollfd>& /*vecFds*/) const {}
  // When it must be told of the time without any descriptor ready.
  virtual std::optional<TimePoint> NextDeadline() const = 0;
  // A descriptor is ready: true when it was one of its own.
  virtual bool OnReady(int /*nFd*/, short /*nEvents*/) { return false; }
  // Time has passed (any time: a deadline, or the host's own).
  virtual void OnTime() = 0;
  // Nothing is left to do now: once the engine is over too, the host ends.
  virtual bool IsIdle() const { return true; }
  // The host ends at once (a stop after the rollout's end, or its second
  // stop): whatever still runs ends now.
  virtual void EndNow() {}
};

// poll()'s timeout for the earliest of the deadlines as seen at tNow, in
// milliseconds rounded up, at most an hour; -1 when there is none.
inline int PollTimeout(std::initializer_list<std::optional<IFleetClock::TimePoint>> deadlines,
                       IFleetClock::TimePoint tNow) {
  std::optional<IFleetClock::TimePoint> tFirst;
  for (const std::optional<IFleetClock::TimePoint>& t : deadlines) KeepEarlier(tFirst, t);
  if (!tFirst) return -1;
  const long long nMs = std::chrono::ceil<std::chrono::milliseconds>(*tFirst - tNow).count();
  return static_cast<int>(std::clamp<long long>(nMs, 0, 3600000));
}

}  // namespace fleet
