// What the benchmarks take of repeated timings, and where they run.
//
// The program and its floor are measured interleaved, round by round, so
// that both see the same stretches of the machine's load. A floor is a lower
// bound, and each side's least time is shown; but a verdict does not stand
// on the two least times. When other work disturbs the machine for stretches
// at a time, both sides' times rise together (by a quarter to a third here),
// and whichever side happened to catch the one quiet round came out ahead:
// the same build met its target, missed it, and fell below its floor from
// one run to the next. Each round's ratio sets the program against the floor
// taken right beside it, in the same state of the machine; the verdict is
// the median of the rounds' ratios, which a few rounds disturbed on one side
// only do not move. The spread (minimum, median, maximum) of both sides and
// of the ratios is shown.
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

// Round by round, a[i] / b[i] (rounds where b[i] is not above 0 left out).
inline std::vector<double> RoundRatios(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (b[i] > 0) r.push_back(a[i] / b[i]);
  return r;
}

// "min 19.5, median 20.3, max 21.6" (with one decimal)
inline void PrintSpread(std::FILE* f, const Spread& s, int decimals = 1) {
  std::fprintf(f, "min %.*f, median %.*f, max %.*f", decimals, s.min, decimals, s.median, decimals, s.max);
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

// The cores this process may run on, in order.
inline std::vector<int> AllowedCores() {
  std::vector<int> cores;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return cores;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) cores.push_back(cpu);
  return cores;
}

// Keeps this process, and every process it starts from now on, on these
// cores; false when it could not.
inline bool PinToCores(const std::vector<int>& cores) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : cores) CPU_SET(cpu, &set);
  return !cores.empty() && ::sched_setaffinity(0, sizeof set, &set) == 0;
}

// "0-1", "0,2,5-7"
inline std::string CoresText(const std::vector<int>& cores) {
  std::string text;
  for (std::size_t i = 0; i < cores.size();) {
    std::size_t j = i;
    while (j + 1 < cores.size() && cores[j + 1] == cores[j] + 1) ++j;
    if (!text.empty()) text += ",";
    text += std::to_string(cores[i]);
    if (j > i) text += "-" + std::to_string(cores[j]);
    i = j + 1;
  }
  return text;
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
