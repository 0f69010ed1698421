// The loop's time source. The program runs on the steady clock; tests run on
// a manual clock that they move themselves, so no test sleeps for a timer.
#pragma once

#include <cstdint>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary, fixed start.
  virtual std::int64_t NowMs() const = 0;
  // True when time moves only when somebody moves it.
  virtual bool IsManual() const { return false; }
};

class SteadyClock final : public Clock {
 public:
  std::int64_t NowMs() const override;
};

class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t startMs = 1'000'000) : m_now(startMs) {}
  std::int64_t NowMs() const override { return m_now; }
  bool IsManual() const override { return true; }
  void Advance(std::int64_t ms) { m_now += ms; }
  void Set(std::int64_t nowMs) { m_now = nowMs; }

 private:
  std::int64_t m_now;
};

}  // namespace platform
