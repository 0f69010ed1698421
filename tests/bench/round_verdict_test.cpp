/*
 * Checks how a series of benchmark ratios becomes a verdict. MedianIntervalOf turns the rounds
 * into a median and the ranks around it, Judge and JudgeQuotient hold that interval against fixed
 * or measured bounds, and Worst and ExitStatusOf reduce several verdicts to a process status. The
 * inputs are literal or generated numbers, so nothing is timed here and the tests share no state.
 */
#include "bench/common/round_verdict.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// 1, 2, ..., n in a shuffled order: the k-th least is k.
std::vector<double> Ranks(int n) {
  std::vector<double> v(static_cast<std::size_t>(n));
  std::iota(v.begin(), v.end(), 1.0);
  // Swapping neighbours makes sorting necessary: five values become 2, 1, 4, 3, 5. Writing i + 1 <
  // size, not i < size - 1, keeps an empty vector from wrapping round.
  for (std::size_t i = 0; i + 1 < v.size(); i += 2) std::swap(v[i], v[i + 1]);
  return v;
}

TEST(MedianIntervalTest, RanksOfTheNinetyFivePercentIntervalForTheMedian) {
  struct Case {
    int rounds;
    // Since Ranks gives the k-th least the value k, these are both ranks and expected values. An
    // even count has its median halfway: 18 rounds give (9 + 10) / 2 = 9.5.
    double low, median, high;  // ranks
  } cases[] = {
      {5, 1, 3, 5},      // too few rounds for any narrower interval
      {7, 1, 4, 7},      // 1 - 2/2^7 = 98.4 %
      {9, 2, 5, 8},      // 96.1 %
      {18, 5, 9.5, 14},  // 96.9 %
      {21, 6, 11, 16},   // 97.3 %
      {41, 14, 21, 28},  // 97.2 %; one rank narrower would be 94.0 %
      {82, 32, 41.5, 51},
  };
  for (const Case& c : cases) {
    MedianInterval m = MedianIntervalOf(Ranks(c.rounds));
    EXPECT_EQ(m.low, c.low) << c.rounds << " rounds";
    EXPECT_EQ(m.median, c.median) << c.rounds << " rounds";
    EXPECT_EQ(m.high, c.high) << c.rounds << " rounds";
    EXPECT_EQ(m.rounds, static_cast<std::size_t>(c.rounds));
  }
}

TEST(JudgeTest, AVerdictOnlyWhereTheIntervalLiesClearOfTheBound) {
  struct Case {
    const char* what;
    std::vector<double> ratios;
    Verdict expected;
  } cases[] = {
      {"quiet, well within", {1.08, 1.10, 1.09, 1.12, 1.07, 1.11, 1.10, 1.09, 1.13}, Verdict::kMet},
      {"one disturbed round either way", {1.08, 1.10, 0.73, 1.12, 1.07, 1.63, 1.10, 1.09, 1.13}, Verdict::kMet},
      {"wholly above the target", {1.31, 1.40, 1.35, 1.33, 1.29, 1.38, 1.36, 1.30, 1.34}, Verdict::kMissed},
      {"wholly below the floor", {0.93, 0.95, 0.91, 0.97, 0.94, 0.96, 0.92, 0.98, 0.95}, Verdict::kBelowFloor},
      {"spread across the target", {1.10, 1.35, 1.15, 1.40, 1.20, 1.30, 1.24, 1.32, 1.18}, Verdict::kNotSettled},
      {"median under the floor, interval over it", {0.90, 1.05, 0.95, 1.10, 0.97, 1.02, 0.85, 0.99, 1.08},
       Verdict::kNotSettled},
      {"no rounds", {}, Verdict::kNotSettled},
  };
  // The floor is 1.0 and the target 1.25. Nine rounds use the 2nd and 8th values, so the disturbed
  // case drops 0.73 and 1.63 and is judged on 1.07 to 1.13.
  for (const Case& c : cases) EXPECT_EQ(Judge(MedianIntervalOf(c.ratios), 1.0, 1.25), c.expected) << c.what;
}

TEST(JudgeTest, OneSidedBounds) {
  MedianInterval low = MedianIntervalOf({0.55, 0.60, 0.58, 0.62, 0.59, 0.61, 0.57});
  EXPECT_EQ(Judge(low, 0.0, 1.0), Verdict::kMet);  // ours under curl
  EXPECT_EQ(Judge(low, 1.0, kNoTarget), Verdict::kBelowFloor);
  MedianInterval high = MedianIntervalOf({1.2, 1.4, 1.3, 1.5, 1.25, 1.35, 1.45});
  EXPECT_EQ(Judge(high, 1.0, kNoTarget), Verdict::kMet);
}

TEST(JudgeTest, AgainstAMeasuredBoundOnlyWhereItHoldsForTheBoundsWholeInterval) {
  // With factor 1.2 the limit itself spans 1.32 to 1.44: 1.25-1.31 lies below all of it, 1.45-1.60
  // above all of it, and 1.30-1.36 straddles 1.32.
  MedianInterval bound = MedianIntervalOf({1.10, 1.15, 1.12, 1.20, 1.14, 1.18, 1.13});  // 1.10-1.20
  EXPECT_EQ(JudgeQuotient(MedianIntervalOf({1.25, 1.28, 1.30, 1.26, 1.27, 1.29, 1.31}), bound, 1.2), Verdict::kMet);
  EXPECT_EQ(JudgeQuotient(MedianIntervalOf({1.50, 1.55, 1.60, 1.45, 1.52, 1.58, 1.47}), bound, 1.2),
            Verdict::kMissed);
  // Under 1.2 x the bound's median (1.14), above 1.2 x its least (1.10).
  EXPECT_EQ(JudgeQuotient(MedianIntervalOf({1.30, 1.34, 1.36, 1.32, 1.33, 1.35, 1.31}), bound, 1.2),
            Verdict::kNotSettled);
}

TEST(WorstTest, AMissOrAFaultOutweighsNoVerdictAndDecidesTheExitStatus) {
  EXPECT_EQ(Worst({Verdict::kMet, Verdict::kMet}), Verdict::kMet);
  EXPECT_EQ(Worst({Verdict::kNotSettled, Verdict::kMet}), Verdict::kNotSettled);
  EXPECT_EQ(Worst({Verdict::kNotSettled, Verdict::kMissed}), Verdict::kMissed);
  EXPECT_EQ(Worst({Verdict::kBelowFloor, Verdict::kNotSettled}), Verdict::kBelowFloor);
  EXPECT_EQ(ExitStatusOf(Verdict::kMet), 0);
  EXPECT_EQ(ExitStatusOf(Verdict::kMissed), 1);
  EXPECT_EQ(ExitStatusOf(Verdict::kBelowFloor), 1);
  // A status of its own lets a caller tell an undecided run from a failed one.
  EXPECT_EQ(ExitStatusOf(Verdict::kNotSettled), 3);
}

}  // namespace
