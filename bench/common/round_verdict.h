// How a benchmark judges the program against its floor from its rounds.
//
// Each round gives one ratio: the program over the floor taken beside it
// (bench_stats.h). Their median estimates the ratio; the interval around it
// that holds the true median with at least 95 % confidence, whatever the
// distribution of the rounds, runs from the k-th least ratio to the k-th
// greatest, k from the binomial distribution (n, 1/2). A quiet machine gives
// a narrow interval; one that other work disturbs for stretches widens it,
// and a verdict is only given when the interval lies clear of the bound it
// is judged by:
//   met          the interval lies at or under the target, and the median at
//                or over the floor (1);
//   missed       the interval lies wholly above the target;
//   below floor  the interval lies wholly under the floor: the floor does
//                not bound the program, a fault of the benchmark;
//   not settled  the interval reaches across the target or the floor: the
//                rounds do not decide. The benchmark then takes as many
//                rounds again and judges them all; if they still do not
//                decide, it says so, as an outcome of its own: neither a
//                pass nor a miss, and never retried until it passes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <vector>

#include "bench/common/bench_stats.h"

struct MedianInterval {
  double min = 0, low = 0, median = 0, high = 0, max = 0;
  std::size_t rounds = 0;
};

inline MedianInterval MedianIntervalOf(std::vector<double> v) {
  MedianInterval m;
  m.rounds = v.size();
  if (v.empty()) return m;
  Spread all = SpreadOf(v);
  m.min = all.min;
  m.median = all.median;
  m.max = all.max;
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  // The largest k with P(Binomial(n, 1/2) < k) <= 2.5 %: the true median
  // lies below the k-th least ratio at most that often, and above the k-th
  // greatest as often. Under six rounds no k qualifies, and the interval is
  // the whole range.
  double term = std::pow(0.5, static_cast<double>(n));  // P(X = 0)
  double below = 0;                                     // P(X < k)
  std::size_t k = 0;
  while (k < n / 2 && below + term <= 0.025) {
    below += term;
    ++k;
    term = term * static_cast<double>(n - k + 1) / static_cast<double>(k);
  }
  std::size_t i = k == 0 ? 0 : k - 1;
  m.low = v[i];
  m.high = v[n - 1 - i];
  return m;
}

// The rounds' least, median and greatest ratio.
inline Spread SpreadOf(const MedianInterval& m) { return {m.min, m.median, m.max}; }

enum class Verdict { kMet, kMissed, kBelowFloor, kNotSettled };

constexpr double kNoTarget = std::numeric_limits<double>::infinity();

// floor: the least the ratio may be (1 for a program against its floor, 0
// where nothing bounds it from below); target: the most it may be.
inline Verdict Judge(const MedianInterval& m, double floor, double target) {
  if (m.rounds == 0) return Verdict::kNotSettled;
  if (m.low > target) return Verdict::kMissed;
  if (m.high < floor) return Verdict::kBelowFloor;
  if (m.high <= target && m.median >= floor) return Verdict::kMet;
  return Verdict::kNotSettled;
}

// A ratio a over a bound that is itself measured: a <= target x b, where a
// and b come from rounds of their own. A verdict only where it holds for
// every b in b's interval: met when a's whole interval lies at or under
// target x b's least, missed when it lies wholly above target x b's most.
inline Verdict JudgeQuotient(const MedianInterval& a, const MedianInterval& b, double target) {
  if (a.rounds == 0 || b.rounds == 0) return Verdict::kNotSettled;
  if (a.high <= target * b.low) return Verdict::kMet;
  if (a.low > target * b.high) return Verdict::kMissed;
  return Verdict::kNotSettled;
}

inline const char* VerdictWord(Verdict v) {
  switch (v) {
    case Verdict::kMet: return "met";
    case Verdict::kMissed: return "MISSED";
    case Verdict::kBelowFloor: return "BELOW ITS FLOOR (a fault of the benchmark)";
    case Verdict::kNotSettled: return "NOT SETTLED (the machine did not hold still)";
  }
  return "";
}

// "1.08 (1.06-1.10 at 95 %, 41 rounds)"
inline void PrintInterval(std::FILE* f, const MedianInterval& m) {
  std::fprintf(f, "%.2f (%.2f-%.2f at 95 %%, %zu rounds)", m.median, m.low, m.high, m.rounds);
}

// Several verdicts as one: a miss or a fault outweighs everything, then a
// round that did not settle.
inline Verdict Worst(std::initializer_list<Verdict> all) {
  Verdict worst = Verdict::kMet;
  for (Verdict v : all) {
    if (v == Verdict::kMissed || v == Verdict::kBelowFloor) return v;
    if (v == Verdict::kNotSettled) worst = v;
  }
  return worst;
}

// The exit status of a benchmark: 0 every target met, 1 one missed or a
// fault of the benchmark, 3 no verdict (bench/run tells them apart).
constexpr int kExitNotSettled = 3;
inline int ExitStatusOf(Verdict v) {
  return v == Verdict::kMet ? 0 : v == Verdict::kNotSettled ? kExitNotSettled : 1;
}
