// What the report lines of a rollout say of each router, all taken
// together: a rollout and its resumes, a check before it, lines of any form.
// A router's lines are taken in the order they ended; its latest word is
// its latest upgrade line (a router that was only checked: its latest
// check), with what every line before said of it: the revision it was last
// seen with, how many images it received, its tries, its site, the plan of
// its latest check, whether it still trusts this PC as its TFTP host. Pure:
// lines in, facts out; the machine formats and the HTML page are written
// from it, after the rollout (zb-firmcast-cli report) or while it goes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fleet/report_line.h"
#include "fleet/results.h"

namespace fleet {

// Whether the router trusts this PC as its TFTP host, as far as the lines
// tell: this-pc (yes); none or restored, or never changed by a run (no: as
// before this program); a failed or unanswered "tftp host" (unknown).
enum class Trust { Yes, No, Unknown };
const char* TrustName(Trust trust);  // "yes", "no", "unknown"

// A stop of the rollout: when the routers it left out got their lines.
struct StopMark {
  StopCause cause;
  WallTime tAt;
  int nRoutersLeftOut = 0;
};

// What the history needs to know that the lines do not say.
struct HistoryRules {
  // The revision this program writes ("3.02.15"); none: nothing is.
  std::function<bool(std::string_view strRevision)> isBuiltIn;
  // Why a router's line says it was never started, for a line without
  // "stop" (by its message, in either language of the program); none:
  // Unknown.
  std::function<StopCause(const ReportLine& line)> stopCauseOf;
};

struct RouterHistory {
  std::string strAddress;
  std::optional<std::string> site;  // of its latest line that names one
  ReportLine word;                  // the latest word
  std::vector<ReportLine> vecRuns;  // its upgrade lines, in the order they ended
  std::optional<Plan> plan;         // its latest check's plan
  bool bChecked = false;            // a check's line was read
  // The revision it was last seen with (an upgrade's revision after, or
  // before, a check's revision), and when; nullopt: never seen with one.
  std::optional<std::string> lastRevision;
  std::optional<WallTime> tRevisionSeen;
  std::optional<bool> onBuiltIn;  // lastRevision is the built-in one; nullopt: never seen
  int nImagesReceived = 0;        // upgrade lines whose run delivered the image (router_past.h)
  int nTries = 0;                 // over every upgrade line
  Trust trust = Trust::No;
};

// A line that is no report line: the report it came from (its index in the
// order they were added) and its number (from 1).
struct UnreadableLine {
  int nReport = 0;
  int nLine = 0;
  ReadFault fault = ReadFault::NotJson;
};

// Counts over the routers' latest words.
struct SiteCounts {
  int nRouters = 0;
  std::map<ResultClass, int> byClass;
};
struct RolloutSummary {
  int nRouters = 0;
  std::map<Result, int> byResult;
  std::map<Plan, int> byPlan;                  // the routers whose latest check planned
  std::map<std::string, SiteCounts> bySite;    // "": no site
  std::map<std::string, int> byRevision;       // the last revision seen; "": none seen
  int nOnBuiltIn = 0, nNotOnBuiltIn = 0, nRevisionUnknown = 0;
  // The rollout's first start and last end (its upgrades; a check's lines
  // alone when no upgrade was read); nullopt: no line.
  std::optional<WallTime> tStart, tEnd;
  std::vector<StopMark> vecStops;           // in the order they came
};

class CReportHistory {
 public:
  explicit CReportHistory(HistoryRules rules = {}) : m_rules(std::move(rules)) {}

  // One line read from report nReport at line nLine.
  void Add(const ReportLine& line, int nReport, int nLine);
  // A whole report's text (JSON Lines; blank lines passed over, a CR before
  // the line end too); lines that are no report lines are counted.
  void AddReportText(std::string_view strText, int nReport);
  void AddUnreadable(const UnreadableLine& unreadable) { m_vecUnreadable.push_back(unreadable); }

  // Every router, in the order of their addresses.
  std::vector<RouterHistory> Routers() const;
  RolloutSummary Summarize(const std::vector<RouterHistory>& vecRouters) const;
  const std::vector<UnreadableLine>& Unreadable() const { return m_vecUnreadable; }
  std::size_t LineCount() const { return m_nLines; }

 private:
  struct Entry {
    ReportLine line;
    int nReport;
    int nLine;
  };
  RouterHistory Fold(std::vector<Entry> vecEntries) const;

  HistoryRules m_rules;
  std::map<std::uint32_t, std::vector<Entry>> m_mapEntries;  // by the address as a number
  std::vector<UnreadableLine> m_vecUnreadable;
  std::size_t m_nLines = 0;
};

// The line is a router that the rollout's stop left out: never started
// (its phase "not-started").
bool IsLeftOut(const ReportLine& line);

// What a router's latest word means for the rollout, as test reports count
// it: passed (upgraded, verified, or planned for an upgrade); skipped (it
// runs the built-in revision: skipped, or a check that planned skip);
// failed (failed, refused, not proven by the verify, unreachable, a check
// that planned refuse); error (interrupted, never started, past its time
// limit: it could not run to its end).
enum class Outcome { Passed, Skipped, Failed, Error };
Outcome OutcomeOf(const RouterHistory& router);

}  // namespace fleet
