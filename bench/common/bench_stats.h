// What the benchmarks take of repeated timings, and where they run.
//
// A floor is a lower bound: its least time over the runs is the one that
// counts. The program's time is taken the same way, so that a busy machine,
// which only ever adds time, moves neither side of the ratio: both are
// measured interleaved, round by round, and both minima come from the same
// stretch of time. The spread (minimum, median, maximum) is shown for both.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

struct Spread {
  double min = 0, median = 0, max = 0;
};

inline Spread SpreadOf(std::vector<double> v) {
  Spread s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  s.min = v.front();
  s.max = v.back();
  s.median = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return s;
}

// "min 19.5, median 20.3, max 21.6"
inline void PrintSpread(std::FILE* f, const Spread& s) {
  std::fprintf(f, "min %.1f, median %.1f, max %.1f", s.min, s.median, s.max);
}

// Keeps this process, and every process it starts from now on, on the one
// core it is running on. A lock-step exchange between two processes that may
// each run on either core costs, at every step, whatever the scheduler chose
// at that moment: a wake-up on the core the sender is on (a switch), or on
// the other one, which may have to be woken itself first (an idle virtual
// CPU is halted). That choice, not the work, made the floors swing. On one
// core both sides of a comparison pay the same switches and nothing else.
// Returns the core, or -1 when the process could not be pinned.
inline int PinToThisCore() {
  int cpu = ::sched_getcpu();
  if (cpu < 0) return -1;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return ::sched_setaffinity(0, sizeof set, &set) == 0 ? cpu : -1;
}

// The CPU time a process has had so far, in ms, to the nanosecond
// (/proc/PID/schedstat); 0 when it cannot be read.
inline double ProcessCpuMs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = 0;
  in >> ns;
  return in ? ns / 1e6 : 0;
}

// The busy time of a lock-step exchange on one core: the CPU time of the
// processes taking part. With the core to themselves, exactly one of them
// runs at every moment of the exchange (each waits only for the other), so
// this is the wall time the exchange takes on a quiet core; other processes
// that the system runs on the same core meanwhile (other builds, other
// benchmarks) lengthen the wall time but not this. Shown beside the wall
// time, whose spread shows how busy the machine was.
