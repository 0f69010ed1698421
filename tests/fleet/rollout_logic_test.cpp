// The rollout's parts on their own: the plan (order, canary, retries,
// failure limits, start window, sites) run against a clock of the test's
// own, the earlier report that --resume reads, the site tag of the fleet
// file, the report fields the fleet sets, and the start window's times.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fleet/duration_text.h"
#include "fleet/fleet_file.h"
#include "fleet/network_shape.h"
#include "fleet/resume_report.h"
#include "fleet/rollout_plan.h"
#include "fleet/start_window.h"
#include "fleet/wave_list.h"
#include "fleet/loop_work.h"
#include "cli/fleet_texts.h"

using namespace cli;
using namespace fleet;
using namespace std::chrono_literals;

namespace {

// The parser's verdict, its fault in the command line's words.
bool Parse(const std::string& strText, FleetFile& f, std::string& strError) {
  FleetFileError error;
  const bool bParsed = ParseFleetText(strText, f, error);
  strError = bParsed ? "" : FleetFileFaultText(error);
  return bParsed;
}

bool ParseResume(const std::string& strText, const std::string& strPath, std::map<std::uint32_t, Result>& last,
                 std::string& strError) {
  ResumeError error;
  RouterPasts mapPasts;
  const bool bParsed = ParseResumeText(strText, mapPasts, error);
  strError = bParsed ? "" : ResumeErrorText(strPath, error);
  last.clear();
  for (const auto& [nAddress, past] : mapPasts)
    if (past.lastResult) last[nAddress] = *past.lastResult;
  return bParsed;
}

using Clock = CRolloutPlan::Clock;
constexpr RouterOutcome G = RouterOutcome::GOOD;
constexpr RouterOutcome F = RouterOutcome::FAILED;
constexpr RouterOutcome U = RouterOutcome::UNREACHABLE;
constexpr RouterOutcome R = RouterOutcome::REFUSED;

// A fleet where every run takes 10 ms of the test's clock; each router ends
// its tries as listed (the last repeats).
struct Case {
  const char* pszName;
  RolloutRules rules;
  std::vector<std::string> vecSites;
  std::map<size_t, std::vector<RouterOutcome>> mapOutcomes;  // others: GOOD
  std::vector<std::pair<size_t, int>> vecStarts;             // router, ms: the expected starts
  std::vector<size_t> vecAbandoned;
  RolloutStop stop;
  std::vector<size_t> vecStoppedBy;
  std::map<size_t, int> mapTries;  // expected tries of some routers
  std::vector<std::optional<size_t>> vecFront{};  // the router each sits behind
};

struct Outcome {
  std::vector<std::pair<size_t, int>> vecStarts;
  std::vector<size_t> vecAbandoned;
  std::vector<int> vecTries;
  int nMostAtOnce = 0;
};

// Plays the fleet without sleeping: start all that the plan allows at t, then jump to the next
// moment at which something can change. With one job, two retries and router 0 unreachable, its
// run from 0 ends at 10, the 100 ms delay makes it due at 110, that run ends at 120, and the
// doubled delay makes it due at 320.
Outcome Simulate(const Case& c, CRolloutPlan& plan) {
  // The stop time in the table counts from the same 1000 h, so the two must change together.
  const Clock::time_point t0 = Clock::time_point{} + 1000h;
  Clock::time_point t = t0;
  std::vector<std::pair<Clock::time_point, size_t>> running;
  Outcome out;
  // The cap ends the loop even if the plan is never over.
  for (int nStep = 0; nStep < 1000; ++nStep) {
    // Asked until it gives nothing, since several routers may start at the same moment. The plan
    // counts each one it returns as running from then on, which the check of Running() below
    // relies on.
    while (std::optional<size_t> n = plan.NextToStart(t)) {
      out.vecStarts.emplace_back(*n, static_cast<int>((t - t0) / 1ms));
      running.emplace_back(t + 10ms, *n);
    }
    out.nMostAtOnce = std::max(out.nMostAtOnce, static_cast<int>(running.size()));
    EXPECT_EQ(plan.Running(), static_cast<int>(running.size()));
    // Taken before the loop can break, or routers given up in the last step would be missing from
    // the outcome.
    for (size_t n : plan.TakeAbandoned()) out.vecAbandoned.push_back(n);
    if (plan.IsOver()) break;
    // The plan knows its own moments, such as when a retry is due, but learns of a run's end only
    // through Ended(). The next step is therefore the earlier of its wake and the first end among
    // the running ones.
    std::optional<Clock::time_point> tNext = plan.NextWake(t);
    for (auto& [tEnd, n] : running)
      if (!tNext || tEnd < *tNext) tNext = tEnd;
    if (!tNext) {
      ADD_FAILURE() << "nothing to wait for, and not over";
      break;
    }
    t = *tNext;
    // Pairs sort by end time, then by router number, so runs that end together are told to the
    // plan in a fixed order.
    std::sort(running.begin(), running.end());
    // All runs that have ended by t are told before the plan is asked for new starts. With a
    // canary of 2, both end at 10, and only then can routers 2 and 3 start at 10.
    while (!running.empty() && running.front().first <= t) {
      size_t n = running.front().second;
      running.erase(running.begin());
      RouterOutcome outcome = G;
      // Tries() already counts the run that is ending, so the first try reads entry 0. For {U, G}
      // the second try reads G; for {U} the index stays at 0 and each try is U.
      if (auto it = c.mapOutcomes.find(n); it != c.mapOutcomes.end())
        outcome = it->second[std::min<size_t>(plan.Tries(n) - 1, it->second.size() - 1)];
      plan.Ended(n, outcome, t);
    }
  }
  for (size_t i = 0; i < c.vecSites.size(); ++i) out.vecTries.push_back(plan.Tries(i));
  return out;
}

// Each case simulated: its starts, the routers left out, the stop and who
// made it, the tries, and never more than the job limit at once.
void CheckCase(const Case& c) {
  SCOPED_TRACE(c.pszName);
  CRolloutPlan plan(c.vecSites, c.rules, {}, {}, c.vecFront);
  Outcome out = Simulate(c, plan);
  EXPECT_EQ(out.vecStarts, c.vecStarts);
  EXPECT_EQ(out.vecAbandoned, c.vecAbandoned);
  EXPECT_EQ(plan.Stop(), c.stop);
  EXPECT_EQ(plan.StoppedBy(), c.vecStoppedBy);
  for (auto [n, nTries] : c.mapTries) EXPECT_EQ(out.vecTries[n], nTries) << "router " << n;
  EXPECT_LE(out.nMostAtOnce, c.rules.nJobs);
}

// The delay is ten times the length of a run, so other routers can visibly run while one waits for
// its retry.
RolloutRules Rules(int nJobs) {
  RolloutRules r;
  r.nJobs = nJobs;
  r.retryDelay = 100ms;
  return r;
}
// Takes the rules by value and returns the changed copy, so calls can be nested to set several
// rules. It fits the int rules only; times are set directly.
RolloutRules With(RolloutRules r, int RolloutRules::*pField, int nValue) {
  r.*pField = nValue;
  return r;
}

TEST(RolloutPlan, OrderStopsAndRetriesOverATable) {
  const std::vector<std::string> six(6), ten(10);
  RolloutRules stopAt15 = Rules(1);
  // The window ends 15 ms past the start of the simulation, as the wall
  // clock names it.
  stopAt15.tStopStarting = std::chrono::system_clock::time_point{} + 1000h + 15ms;
  const Case cases[] = {
      {"plain: the job limit, in the file's order", Rules(2), {"", "", ""}, {},
       {{0, 0}, {1, 0}, {2, 10}}, {}, RolloutStop::NONE, {}, {}},
      {"canary 2, all good: the rest waits for both", With(Rules(4), &RolloutRules::nCanary, 2), {"", "", "", ""},
       {{0, {G}}}, {{0, 0}, {1, 0}, {2, 10}, {3, 10}}, {}, RolloutStop::NONE, {}, {}},
      {"canary 2, one fails: nothing else starts", With(Rules(4), &RolloutRules::nCanary, 2), {"", "", "", ""},
       {{1, {F}}}, {{0, 0}, {1, 0}}, {2, 3}, RolloutStop::CANARY, {1}, {}},
      {"canary 1 unreachable, then good on its retry: the rest follows it",
       With(With(Rules(4), &RolloutRules::nCanary, 1), &RolloutRules::nRetries, 1), {"", "", ""},
       {{0, {U, G}}}, {{0, 0}, {0, 110}, {1, 120}, {2, 120}}, {}, RolloutStop::NONE, {}, {{0, 2}}},
      {"retry 2: to the back of the queue, the delay doubled", With(Rules(1), &RolloutRules::nRetries, 2),
       {"", "", ""}, {{0, {U, U, G}}}, {{0, 0}, {1, 10}, {2, 20}, {0, 110}, {0, 320}}, {}, RolloutStop::NONE, {},
       {{0, 3}, {1, 1}}},
      {"retry 1, never reachable: two tries, then its failure", With(Rules(2), &RolloutRules::nRetries, 1),
       {"", ""}, {{1, {U}}}, {{0, 0}, {1, 0}, {1, 110}}, {}, RolloutStop::NONE, {}, {{1, 2}}},
      {"no retry for a router that failed otherwise", With(Rules(1), &RolloutRules::nRetries, 3), {"", ""},
       {{0, {F}}}, {{0, 0}, {1, 10}}, {}, RolloutStop::NONE, {}, {{0, 1}}},
      {"max-failures 2: stops at the second failure", With(Rules(1), &RolloutRules::nMaxFailures, 2), six,
       {{1, {F}}, {3, {U}}}, {{0, 0}, {1, 10}, {2, 20}, {3, 30}}, {4, 5}, RolloutStop::FAILURE_LIMIT, {1, 3}, {}},
      {"max-failures 20% of 10: stops at two", With(Rules(1), &RolloutRules::nMaxFailuresPercent, 20), ten,
       {{0, {F}}, {1, {F}}}, {{0, 0}, {1, 10}}, {2, 3, 4, 5, 6, 7, 8, 9}, RolloutStop::FAILURE_LIMIT, {0, 1}, {}},
      {"max-failures 25% of 6: 1.5 routers, so two", With(Rules(1), &RolloutRules::nMaxFailuresPercent, 25), six,
       {{0, {F}}, {2, {F}}}, {{0, 0}, {1, 10}, {2, 20}}, {3, 4, 5}, RolloutStop::FAILURE_LIMIT, {0, 2}, {}},
      {"a router waiting for its retry when the limit is reached ends with its last try",
       With(With(Rules(1), &RolloutRules::nRetries, 1), &RolloutRules::nMaxFailures, 1), {"", "", ""},
       {{0, {U}}, {1, {F}}}, {{0, 0}, {1, 10}}, {0, 2}, RolloutStop::FAILURE_LIMIT, {1}, {{0, 1}, {2, 0}}},
      {"per-site 1: never two of one site at once; no site, no limit", With(Rules(4), &RolloutRules::nPerSite, 1),
       {"a", "a", "b", "", "", "b"}, {}, {{0, 0}, {2, 0}, {3, 0}, {4, 0}, {1, 10}, {5, 10}}, {}, RolloutStop::NONE,
       {}, {}},
      {"stop-starting-at: running ones finish, the rest never starts", stopAt15, {"", "", "", ""}, {},
       {{0, 0}, {1, 10}}, {2, 3}, RolloutStop::TIME, {}, {}},
  };
  for (const Case& c : cases) CheckCase(c);
}

// The wall clock's moment ms past the simulation's start (the plan is made
// at the epoch of both clocks, so the two agree).
std::chrono::system_clock::time_point WallAt(int nMs) {
  return std::chrono::system_clock::time_point{} + 1000h + std::chrono::milliseconds(nMs);
}
RolloutRules Waves(RolloutRules r, std::vector<WaveStep> vecSteps, int nSuccessPercent = 100) {
  r.vecWaves = std::move(vecSteps);
  r.nWaveSuccessPercent = nSuccessPercent;
  return r;
}
constexpr WaveStep ALL{100, true};

TEST(RolloutPlan, WavesWindowsRetriesAndTheNetworksShapeOverATable) {
  const std::vector<std::string> four(4), twelve(12);
  RolloutRules startAt50 = Rules(2);
  startAt50.tStartAt = WallAt(50);
  RolloutRules until5s = Rules(1);
  until5s.retryDelay = 2s;
  until5s.tRetryUntil = WallAt(5000);
  RolloutRules until5sOr1 = until5s;
  until5sOr1.nRetries = 1;
  RolloutRules limit1 = With(Rules(1), &RolloutRules::nMaxFailures, 1);
  const Case cases[] = {
      {"waves 1,50%,100% of four: each wave after the one before", Waves(Rules(4), {{1, false}, {50, true}, ALL}),
       four, {}, {{0, 0}, {1, 10}, {2, 20}, {3, 20}}, {}, RolloutStop::NONE, {}, {}},
      {"a failure in a wave that needs 100 %: nothing more starts, the wave's running ones finish",
       Waves(Rules(4), {{2, false}, ALL}), four, {{1, {F}}}, {{0, 0}, {1, 0}}, {2, 3}, RolloutStop::WAVE_GATE, {1}, {}},
      {"gate 80 %: one failure in ten goes on", Waves(Rules(10), {{1, false}, {11, false}, ALL}, 80), twelve,
       {{3, {F}}}, {{0, 0}, {1, 10}, {2, 10}, {3, 10}, {4, 10}, {5, 10}, {6, 10}, {7, 10}, {8, 10}, {9, 10}, {10, 10}, {11, 20}},
       {}, RolloutStop::NONE, {}, {}},
      {"gate 80 %: the third failure in ten stops at once", Waves(Rules(1), {{1, false}, {11, false}, ALL}, 80), twelve,
       {{1, {F}}, {2, {F}}, {3, {F}}}, {{0, 0}, {1, 10}, {2, 20}, {3, 30}}, {4, 5, 6, 7, 8, 9, 10, 11},
       RolloutStop::WAVE_GATE, {1, 2, 3}, {}},
      {"a refused router fails no gate and no canary", With(Rules(4), &RolloutRules::nCanary, 1), four, {{0, {R}}},
       {{0, 0}, {1, 10}, {2, 10}, {3, 10}}, {}, RolloutStop::NONE, {}, {}},
      {"refusals count toward no failure limit", limit1, four, {{0, {R}}, {1, {R}}, {3, {F}}},
       {{0, 0}, {1, 10}, {2, 20}, {3, 30}}, {}, RolloutStop::FAILURE_LIMIT, {3}, {}},
      {"start-at: nothing before the window opens", startAt50, {"", "", ""}, {}, {{0, 50}, {1, 50}, {2, 60}}, {},
       RolloutStop::NONE, {}, {}},
      {"retry-until: tried with backoff until the time, the last try at it", until5s, {""}, {{0, {U, U, U, G}}},
       {{0, 0}, {0, 2010}, {0, 5000}}, {}, RolloutStop::NONE, {}, {{0, 3}}},
      {"retry-until: a router that comes back is upgraded", until5s, {""}, {{0, {U, G}}}, {{0, 0}, {0, 2010}}, {},
       RolloutStop::NONE, {}, {{0, 2}}},
      {"retry-until and --retry 1: whichever ends first", until5sOr1, {""}, {{0, {U}}}, {{0, 0}, {0, 2010}}, {},
       RolloutStop::NONE, {}, {{0, 2}}},
      {"behind: the routers behind go first, the front waits for both", Rules(4), four, {},
       {{1, 0}, {2, 0}, {3, 0}, {0, 10}}, {}, RolloutStop::NONE, {}, {}, {std::nullopt, 0, 0, std::nullopt}},
      {"behind a router behind another: the chain from its end", Rules(4), {"", "", ""}, {},
       {{2, 0}, {1, 10}, {0, 20}}, {}, RolloutStop::NONE, {}, {}, {std::nullopt, 0, 1}},
      {"behind: a leaf that failed lets its front go", Rules(4), {"", ""}, {{1, {F}}}, {{1, 0}, {0, 10}}, {},
       RolloutStop::NONE, {}, {}, {std::nullopt, 0}},
      {"behind, in waves: the waves are cut in the start order", Waves(Rules(4), {{1, false}, ALL}), four, {},
       {{1, 0}, {2, 10}, {3, 10}, {0, 20}}, {}, RolloutStop::NONE, {}, {}, {std::nullopt, 0, 0, std::nullopt}},
  };
  for (const Case& c : cases) CheckCase(c);
}

// A wave's soak: the wait, the checks of its routers that ended well (at
// most --jobs at once), and the gate they make.
TEST(RolloutPlan, ASoakWaitsThenChecksTheWaveAndItsFailuresHoldTheNext) {
  for (bool bRouterGone : {false, true}) {
    SCOPED_TRACE(bRouterGone ? "a router gone" : "all still there");
    RolloutRules rules = Waves(Rules(2), {{3, false}, ALL});
    rules.soak = 60s;
    CRolloutPlan plan({"", "", "", "", ""}, rules);
    const Clock::time_point t0 = Clock::time_point{} + 1000h;
    ASSERT_EQ(plan.NextToStart(t0), std::optional<size_t>(0));
    ASSERT_EQ(plan.NextToStart(t0), std::optional<size_t>(1));
    plan.Ended(0, G, t0 + 1s);
    plan.Ended(1, R, t0 + 1s);  // refused: not checked, counted neither way
    ASSERT_EQ(plan.NextToStart(t0 + 1s), std::optional<size_t>(2));
    plan.Ended(2, G, t0 + 2s);
    // The wave is over: nothing starts, nothing is checked before its soak ends.
    EXPECT_FALSE(plan.NextToStart(t0 + 2s));
    EXPECT_FALSE(plan.NextSoakCheck(t0 + 2s));
    EXPECT_EQ(plan.NextWake(t0 + 2s), t0 + 62s);
    EXPECT_FALSE(plan.IsOver());
    EXPECT_FALSE(plan.NextSoakCheck(t0 + 61s));
    ASSERT_EQ(plan.NextSoakCheck(t0 + 62s), std::optional<size_t>(0));
    ASSERT_EQ(plan.NextSoakCheck(t0 + 62s), std::optional<size_t>(2));
    EXPECT_FALSE(plan.NextToStart(t0 + 62s));  // the next wave waits for the checks
    plan.SoakChecked(0, true);
    EXPECT_FALSE(plan.NextToStart(t0 + 63s));
    plan.SoakChecked(2, !bRouterGone);
    if (!bRouterGone) {
      EXPECT_EQ(plan.NextToStart(t0 + 63s), std::optional<size_t>(3));
      EXPECT_EQ(plan.Stop(), RolloutStop::NONE);
      continue;
    }
    EXPECT_FALSE(plan.NextToStart(t0 + 63s));
    EXPECT_EQ(plan.Stop(), RolloutStop::WAVE_GATE);
    EXPECT_EQ(plan.StoppedBy(), (std::vector<size_t>{2}));
    EXPECT_EQ(plan.TakeAbandoned(), (std::vector<size_t>{3, 4}));
    std::optional<WaveGateVerdict> gate = plan.GateVerdict();
    ASSERT_TRUE(gate);
    EXPECT_EQ(gate->nWave, 1);
    EXPECT_EQ(gate->nWaves, 2);
    EXPECT_EQ(gate->nGood, 1);
    EXPECT_EQ(gate->nJudged, 2);
    EXPECT_TRUE(gate->bSoak);
    EXPECT_EQ(gate->vecSoakFailed, (std::vector<size_t>{2}));
    EXPECT_TRUE(plan.IsOver());
  }
}

TEST(RolloutPlan, TheWindowsWaitAndItsInterruptAndATimedRetrysLength) {
  const Clock::time_point t0 = Clock::time_point{} + 5h;
  const std::chrono::system_clock::time_point tWall0 = std::chrono::system_clock::time_point{} + 800h;
  RolloutRules rules = Rules(1);
  rules.tStartAt = tWall0 + 90min;
  rules.retryFor = 30min;
  rules.retryDelay = 0s;
  CRolloutPlan plan({"", ""}, rules, t0, tWall0);
  EXPECT_EQ(plan.OpensAt(t0), t0 + 90min);
  EXPECT_EQ(plan.NextWake(t0), t0 + 90min);
  EXPECT_FALSE(plan.NextToStart(t0 + 89min));
  ASSERT_EQ(plan.NextToStart(t0 + 90min), std::optional<size_t>(0));
  EXPECT_FALSE(plan.OpensAt(t0 + 90min));
  // Tried again for 30 minutes from the opening, never back to back.
  EXPECT_TRUE(plan.Ended(0, U, t0 + 90min));
  EXPECT_EQ(plan.RetryWait(0, t0 + 90min), MIN_TIMED_RETRY_WAIT);
  EXPECT_EQ(plan.TriesAllowed(), 0);
  ASSERT_EQ(plan.NextToStart(t0 + 90min), std::optional<size_t>(1));
  plan.Ended(1, G, t0 + 91min);
  ASSERT_EQ(plan.NextToStart(t0 + 91min), std::optional<size_t>(0));
  EXPECT_FALSE(plan.Ended(0, U, t0 + 120min));  // the half hour is over
  EXPECT_TRUE(plan.IsOver());

  // Ctrl-C while the window is still closed: everything is left out at once.
  CRolloutPlan waiting({"", ""}, rules, t0, tWall0);
  waiting.Interrupt();
  EXPECT_EQ(waiting.TakeAbandoned(), (std::vector<size_t>{0, 1}));
  EXPECT_TRUE(waiting.IsOver());
  EXPECT_FALSE(waiting.NextWake(t0));
  EXPECT_FALSE(waiting.OpensAt(t0));
}

TEST(RolloutPlan, TheRetryDelayDoublesUpToADay) {
  RolloutRules rules = With(Rules(1), &RolloutRules::nRetries, 100);
  rules.retryDelay = 30s;
  CRolloutPlan plan({""}, rules);
  EXPECT_EQ(plan.RetryDelay(1), 30s);
  EXPECT_EQ(plan.RetryDelay(2), 60s);
  // The argument is the number of tries made: after the fourth the delay has doubled three times,
  // 30 s * 8.
  EXPECT_EQ(plan.RetryDelay(4), 240s);
  // Doubling 30 s passes a day at the thirteenth try (30 s * 4096 = 122880 s), and from there the
  // delay stays at 24 h.
  EXPECT_EQ(plan.RetryDelay(100), 24h);
  rules.retryDelay = 86400s;
  EXPECT_EQ(CRolloutPlan({""}, rules).RetryDelay(100), 24h);
  // A hundred retries of a router never reached: the plan's clock never
  // overflows, each wait is at most a day.
  const Clock::time_point t0 = Clock::time_point{} + 1000h;
  Clock::time_point t = t0;
  // One first try and a hundred retries make 101 passes.
  for (int i = 0; i <= 100; ++i) {
    std::optional<Clock::time_point> tWake = plan.NextWake(t);
    if (tWake) t = *tWake;
    ASSERT_EQ(plan.NextToStart(t), std::optional<size_t>(0)) << i;
    // Ended() returns whether the router will be tried again, so it turns false at the last pass.
    // The run ends at the moment it started, so t moves only by the waits.
    EXPECT_EQ(plan.Ended(0, U, t), i < 100);
  }
  EXPECT_EQ(plan.Tries(0), 101);
  // There are 100 waits of at most a day each, so the total stays below 101 days.
  EXPECT_LT(t - t0, 101 * 24h);
  EXPECT_TRUE(plan.IsOver());
}

TEST(RolloutPlan, InterruptStartsNothingMore) {
  // One retry is allowed so that the refusal after the interrupt comes from the interrupt and not
  // from used-up tries.
  CRolloutPlan plan({"", "", ""}, With(Rules(1), &RolloutRules::nRetries, 1));
  const Clock::time_point t = Clock::time_point{} + 1h;
  ASSERT_EQ(plan.NextToStart(t), std::optional<size_t>(0));
  EXPECT_FALSE(plan.NextToStart(t));  // the job limit
  // Router 0 is still running here; the plan is over only after its end has been told.
  plan.Interrupt();
  EXPECT_FALSE(plan.Ended(0, U, t));  // no retry once stopped
  EXPECT_EQ(plan.TakeAbandoned(), (std::vector<size_t>{1, 2}));
  // Each abandoned router is handed out once, which lets Simulate ask at every step without
  // recording one twice.
  EXPECT_TRUE(plan.TakeAbandoned().empty());
  EXPECT_TRUE(plan.IsOver());
  EXPECT_EQ(plan.Stop(), RolloutStop::INTERRUPT);
  EXPECT_FALSE(plan.NextWake(t));
}

TEST(ResumeReport, TheLastLineOfEachRouterCounts) {
  std::map<std::uint32_t, fleet::Result> last;
  std::string strError;
  ASSERT_TRUE(ParseResume(
      "{\"address\":\"10.0.0.1\",\"result\":\"failed\",\"code\":33041}\n"
      "\n"
      "{\"address\":\"10.0.0.2\",\"result\":\"ok\"}\r\n"
      "{\"address\":\"10.0.0.1\",\"result\":\"verified\",\"tftp_host_before\":{\"mode\":\"none\",\"address\":\"\"}}\n"
      "{\"address\":\"10.0.0.2\",\"result\":\"ok\",\"plan\":\"upgrade\"}\n"
      "{\"address\":\"10.0.0.3\",\"result\":\"interrupted\",\"phase\":\"not-started\"}\n",
      "r", last, strError))
      << strError;
  EXPECT_EQ(last.size(), 3u);
  EXPECT_EQ(last[*FleetAddressNumber("10.0.0.1")], fleet::Result::Verified);
  EXPECT_EQ(last[*FleetAddressNumber("10.0.0.2")], fleet::Result::Ok);
  EXPECT_EQ(last[*FleetAddressNumber("10.0.0.3")], fleet::Result::Interrupted);

  const char* const broken[] = {
      "{\"address\":\"10.0.0.1\",\"result\":\"ok\"",          // cut short
      "{\"address\":\"10.0.0.1\"}",                           // no result
      "{\"result\":\"ok\"}",                                  // no address
      "{\"address\":\"router1\",\"result\":\"ok\"}",          // no IPv4 address
      "{\"address\":10,\"result\":\"ok\"}",                   // not a string
      "10.0.0.1 ok",
      "\x1b[2J{\"address\":\"10.0.0.1\",\"result\":\"ok\"}",  // bytes before the object
      "{\"address\":\"10.0.0.1\",\"result\":\"fine\"}",          // no result the report knows
  };
  for (const char* psz : broken) {
    strError.clear();
    EXPECT_FALSE(ParseResume(std::string("{\"address\":\"10.0.0.9\",\"result\":\"ok\"}\n") + psz + "\n",
                                 "old.jsonl", last, strError))
        << psz;
    EXPECT_EQ(strError,
              "old.jsonl: 2 行目はレポートの行 (\"address\" と \"result\" を持つ JSON オブジェクト) ではありません");
  }
}

TEST(FleetFile, SiteTags) {
  FleetFile f;
  std::string strError;
  ASSERT_TRUE(Parse("10.0.0.1 site=tokyo-1\n10.0.0.2 pw site=osaka adm\n10.0.0.3 site=x.y_Z pw\n10.0.0.4 pw\n",
                             f, strError))
      << strError;
  ASSERT_EQ(f.vecRouters.size(), 4u);
  EXPECT_EQ(f.vecRouters[0].strSite, "tokyo-1");
  EXPECT_FALSE(f.vecRouters[0].bOwnPasswords);
  EXPECT_EQ(f.vecRouters[1].strSite, "osaka");
  EXPECT_EQ(f.vecRouters[1].strLogin, "pw");
  EXPECT_EQ(f.vecRouters[1].strAdmin.value_or("-"), "adm");
  EXPECT_EQ(f.vecRouters[2].strSite, "x.y_Z");
  EXPECT_EQ(f.vecRouters[2].strLogin, "pw");
  EXPECT_EQ(f.vecRouters[3].strSite, "");
  EXPECT_TRUE(f.vecRouters[2].bOwnPasswords && !f.vecRouters[2].strAdmin);
  ASSERT_TRUE(Parse("10.0.0.1 a b site=s\n", f, strError)) << strError;  // the tag is no fourth word
  // Only an unquoted "site=" makes a tag: a password may begin with it.
  ASSERT_TRUE(Parse("10.0.0.1 'site=x' site=\"s 1\"x\n", f, strError) == false) << strError;
  ASSERT_TRUE(Parse("10.0.0.1 'site=x' \\site=y site=\"lab\"\n", f, strError)) << strError;
  EXPECT_EQ(f.vecRouters[0].strLogin, "site=x");
  EXPECT_EQ(f.vecRouters[0].strAdmin.value_or("-"), "site=y");
  EXPECT_EQ(f.vecRouters[0].strSite, "lab");

  const std::pair<const char*, const char*> refused[] = {
      {"10.0.0.1 site=\n", "1 行目: サイト名 \"\" は使えません (英数字と . _ - で 64 文字まで)"},
      {"10.0.0.1 site=a/b\n", "1 行目: サイト名 \"a/b\" は使えません"},
      {"10.0.0.1 site=東京\n", "1 行目: サイト名 "},
      {"10.0.0.1 site=a site=b\n", "1 行目: site= が 2 つあります"},
      {"10.0.0.1 a b c site=s\n", "1 行目: アドレスと 2 つのパスワードより後ろに語があります"},
  };
  for (auto [pszText, pszWhy] : refused) {
    strError.clear();
    EXPECT_FALSE(Parse(pszText, f, strError)) << pszText;
    EXPECT_EQ(strError.rfind(pszWhy, 0), 0u) << strError;
  }
  EXPECT_TRUE(IsSiteName(std::string(64, 's')));
  EXPECT_FALSE(IsSiteName(std::string(65, 's')));
}

TEST(FleetFile, BehindTagsNameARouterOfTheFileAndMakeNoLoop) {
  FleetFile f;
  std::string strError;
  ASSERT_TRUE(Parse("10.0.0.1 site=a\n10.0.0.2 behind=10.0.0.1 pw\n10.0.0.3 pw adm behind=10.0.0.2 site=b\n", f,
                    strError))
      << strError;
  EXPECT_EQ(f.vecRouters[0].strBehind, "");
  EXPECT_EQ(f.vecRouters[1].strBehind, "10.0.0.1");
  EXPECT_EQ(f.vecRouters[1].strLogin, "pw");
  EXPECT_EQ(f.vecRouters[2].strBehind, "10.0.0.2");
  EXPECT_EQ(f.vecRouters[2].strAdmin.value_or("-"), "adm");
  EXPECT_EQ(f.vecRouters[2].strSite, "b");
  // A front may stand on a later line.
  ASSERT_TRUE(Parse("10.0.0.2 behind=10.0.0.1\n10.0.0.1\n", f, strError)) << strError;

  const std::pair<const char*, const char*> refused[] = {
      {"10.0.0.1\n10.0.0.2 behind=10.0.0.9\n", "2 行目: behind=10.0.0.9 のルータは一覧にありません"},
      {"10.0.0.1 behind=10.0.0.1\n", "1 行目: behind=10.0.0.1 でルータが互いの後ろに回ります (ループ)"},
      // The loop is named at its first router in the file, past a tail into it.
      {"10.0.0.9 behind=10.0.0.2\n10.0.0.1 behind=10.0.0.3\n10.0.0.2 behind=10.0.0.1\n10.0.0.3 behind=10.0.0.2\n",
       "2 行目: behind=10.0.0.3 でルータが互いの後ろに回ります (ループ)"},
      {"10.0.0.1\n10.0.0.2 behind=10.0.0.1 behind=10.0.0.1\n", "2 行目: behind= が 2 つあります"},
      {"10.0.0.1\n10.0.0.2 behind=router1\n", "2 行目: \"router1\" は IPv4 アドレス"},
      {"10.0.0.1\n10.0.0.2 behind=\n", "2 行目: \"\" は IPv4 アドレス"},
  };
  for (auto [pszText, pszWhy] : refused) {
    strError.clear();
    EXPECT_FALSE(Parse(pszText, f, strError)) << pszText;
    EXPECT_EQ(strError.rfind(pszWhy, 0), 0u) << strError;
  }
}

TEST(NetworkShape, TheStartOrderPutsEachRouterAfterTheOnesBehindIt) {
  const std::optional<size_t> none;
  // 0 behind 3; 1 behind 0; 4 behind 3: 3's leaves first, each after its own.
  EXPECT_EQ(StartOrder({3, 0, none, none, 3, none}), (std::vector<size_t>{2, 1, 0, 4, 3, 5}));
  EXPECT_EQ(StartOrder({none, none, none}), (std::vector<size_t>{0, 1, 2}));
  // By the jobs' addresses; an address not among them (a router a resume
  // left out) holds nothing, and a loop is never made.
  EXPECT_EQ(FrontsOf({"10.0.0.1", "10.0.0.2", "10.0.0.3"}, {"", "10.0.0.1", "10.0.0.9"}),
            (std::vector<std::optional<size_t>>{none, 0, none}));
  EXPECT_EQ(FrontsOf({"10.0.0.1", "10.0.0.2"}, {"10.0.0.2", "10.0.0.1"}), (std::vector<std::optional<size_t>>{1, none}));
  // A chain as long as a fleet file may be takes no recursion.
  std::vector<std::optional<size_t>> vecChain(200000);
  for (size_t i = 1; i < vecChain.size(); ++i) vecChain[i] = i - 1;
  const std::vector<size_t> vecOrder = StartOrder(vecChain);
  ASSERT_EQ(vecOrder.size(), vecChain.size());
  EXPECT_EQ(vecOrder.front(), vecChain.size() - 1);
  EXPECT_EQ(vecOrder.back(), 0u);
}

TEST(WaveList, StepsCountsSharesAndTheWavesTheyCut) {
  using Steps = std::vector<WaveStep>;
  EXPECT_EQ(ParseWaveList("1,5%,25%,100%", 1000), (Steps{{1, false}, {5, true}, {25, true}, {100, true}}));
  EXPECT_EQ(ParseWaveList("10,50%,200", 1000), (Steps{{10, false}, {50, true}, {200, false}}));
  for (const char* psz : {"", ",", "1,", ",1", "0,100%", "5,3", "50%,20%", "101%", "1,,100%", "1.5", "-1", "1 ,2",
                          "2000", "10%%"})
    EXPECT_FALSE(ParseWaveList(psz, 1000)) << psz;
  // One step alone (--max-failures, --wave-success).
  EXPECT_EQ(ParseCountOrShare("7", 10), (WaveStep{7, false}));
  EXPECT_EQ(ParseCountOrShare("100%", 10), (WaveStep{100, true}));
  for (const char* psz : {"11", "0", "0%", "101%", "%", "2.5%", " 5", "+5"})
    EXPECT_FALSE(ParseCountOrShare(psz, 10)) << psz;
  EXPECT_TRUE(ReachesFleet({{1, false}, {100, true}}, 7));
  EXPECT_TRUE(ReachesFleet({{1, false}, {7, false}}, 7));
  EXPECT_FALSE(ReachesFleet({{1, false}, {6, false}}, 7));
  EXPECT_FALSE(ReachesFleet({{50, true}}, 7));
  // 5 % of 10 rounds down to none: that step makes no wave.
  EXPECT_EQ(WaveEnds({{1, false}, {5, true}, {25, true}, {100, true}}, 10), (std::vector<size_t>{1, 2, 10}));
  EXPECT_EQ(WaveEnds({{1, false}, {5, true}, {25, true}, {100, true}}, 200), (std::vector<size_t>{1, 10, 50, 200}));
  EXPECT_EQ(WaveEnds({{30, false}, {100, true}}, 20), (std::vector<size_t>{20}));  // a canary larger than the fleet
  EXPECT_EQ(WaveEnds({{10, true}, {5, false}, {100, true}}, 100), (std::vector<size_t>{10, 100}));
}

// A host loop's poll() waits for the earliest deadline, rounded up, never
// less than nothing nor more than an hour, and without any for ever.
TEST(LoopWork, PollWaitsForTheEarliestDeadline) {
  const IFleetClock::TimePoint t0{std::chrono::hours(1000)};
  using std::chrono::microseconds;
  EXPECT_EQ(PollTimeout({std::nullopt, std::nullopt}, t0), -1);
  EXPECT_EQ(PollTimeout({t0 + microseconds(5200), std::nullopt, t0 + microseconds(1200)}, t0), 2);
  EXPECT_EQ(PollTimeout({t0 - std::chrono::seconds(3)}, t0), 0);
  EXPECT_EQ(PollTimeout({t0 + std::chrono::hours(5)}, t0), 3600000);
}

TEST(Duration, SecondsOrUnitsLargestFirst) {
  const std::pair<const char*, long long> given[] = {
      {"90", 90}, {"90s", 90}, {"15m", 900}, {"1h", 3600}, {"1h30m", 5400}, {"2h15m30s", 8130}, {"0", 0}, {"1m1s", 61},
  };
  for (auto [psz, nSeconds] : given) {
    std::optional<std::chrono::seconds> d = ParseDuration(psz, std::chrono::hours(168));
    ASSERT_TRUE(d) << psz;
    EXPECT_EQ(d->count(), nSeconds) << psz;
  }
  for (const char* psz : {"", "s", "1x", "1s30m", "1m1m", "1h 30m", "-5", "1.5h", "169h", "99999999999999999999", "5S"})
    EXPECT_FALSE(ParseDuration(psz, std::chrono::hours(168))) << psz;
  EXPECT_EQ(DurationText(std::chrono::seconds(5025)), "1:23:45");
  EXPECT_EQ(DurationText(std::chrono::seconds(245)), "4:05");
  EXPECT_EQ(DurationText(std::chrono::seconds(-3)), "0:00");
}

TEST(StartWindow, ClockTimesAndIsoTimes) {
  // A fixed zone makes the local times below the same on every machine; tzset() makes the C
  // library take it up.
  setenv("TZ", "Asia/Tokyo", 1);
  tzset();
  using WallClock = std::chrono::system_clock;
  // 2026-12-16 01:30:00 in Tokyo (16:30 UTC the day before).
  const WallClock::time_point tNow = WallClock::from_time_t(1797352200);
  // Checked first because every expected time below depends on the zone being in force. In UTC
  // this would read 2026-12-15 16:30:00.
  ASSERT_EQ(LocalTimeText(tNow), "2026-12-16 01:30:00");
  // A time without a zone is local, and a bare clock time means its next occurrence. With an
  // offset, 19:00 at -0900 is 04:00 UTC the next day, which is 13:00 in Tokyo.
  const std::pair<const char*, const char*> given[] = {
      {"03:00", "2026-12-16 03:00:00"},
      {"01:30", "2026-12-17 01:30:00"},  // now: the next such moment is tomorrow's
      {"00:05", "2026-12-17 00:05:00"},
      {"2026-12-16T03:00", "2026-12-16 03:00:00"},
      {"2026-12-16 03:00:30", "2026-12-16 03:00:30"},
      {"2026-12-15T18:00Z", "2026-12-16 03:00:00"},
      {"2026-12-16T03:00+09:00", "2026-12-16 03:00:00"},
      {"2026-12-15T19:00:00-0900", "2026-12-16 13:00:00"},
  };
  for (auto [pszText, pszLocal] : given) {
    std::optional<WallClock::time_point> t = ParseStopTime(pszText, tNow);
    ASSERT_TRUE(t) << pszText;
    EXPECT_EQ(LocalTimeText(*t), pszLocal) << pszText;
  }
  // The form is strict: two-digit hours, minutes required, nothing after the time. February 30
  // must be refused and not roll over to March 2, as mktime would make it.
  for (const char* psz : {"3:00", "24:00", "12:60", "noon", "2026-02-30T03:00", "2026-12-16T03", "2026-12-16",
                          "2026-12-16T03:00+25:00", "03:00 ", "",
                          "9999-12-31T23:59Z", "1969-12-31T23:59Z"})
    EXPECT_FALSE(ParseStopTime(psz, tNow)) << psz;
  // The zone belongs to the whole process, so it is dropped again before other tests run.
  unsetenv("TZ");
  tzset();
}

}  // namespace
