// The rollout as one self-contained HTML page, to show the whole company:
// the counts per result, plan, site and revision; a timeline, one row per
// router with its runs' phases as coloured segments on a shared time axis
// and the rollout's stops marked (inline SVG, with a title, a description
// and a table of the same times); the failures with their messages; and the
// table of every router, sortable and filterable by a small inline script
// (without it the table is complete). Nothing is loaded from anywhere: the
// style and the script are inline, and a Content-Security-Policy that
// allows only them (by their hashes) forbids every other load. Every text
// from a report is escaped; none reaches the script.
//
// The page holds no words of its own: the front end gives them in its
// language (HtmlWords).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fleet/report_history.h"

namespace fleet {

struct HtmlWords {
  std::string strLang;                // the page's lang attribute ("ja", "en")
  std::string strTitle;               // the page's title and heading
  std::vector<std::string> vecLead;   // lines under the heading
  std::string strContents;            // the navigation's name
  std::string strFooter;

  // Headings of the sections.
  std::string strCounts, strTimeline, strFailures, strRouters;

  // The counts: captions and columns.
  std::string strByResult, strByPlan, strBySite, strByRevision;
  std::string strCount, strMeaning;
  std::function<std::string(Result)> resultMeaning;
  std::function<std::string(Plan)> planMeaning;
  std::function<std::string(ResultClass)> className;
  std::string strNoSite;      // the site of routers without one
  std::string strNeverSeen;   // the revision of routers never seen with one
  std::string strBuiltIn;     // beside the built-in revision

  // The timeline.
  std::string strTimelineTitle, strTimelineDesc, strTimelineCaption;
  std::function<std::string(TimedPhase)> phaseName;
  std::string strWholeRun;    // a run of a line without phases
  std::string strCheck;       // a check's run
  std::string strLeftOut;     // a router the rollout's stop left out
  std::string strStop;        // the mark of a stop, in the legend
  std::function<std::string(StopCause)> stopName;
  std::string strStops, strStopAt, strLeftOutCount, strNoStops;
  std::string strTimelineTable, strRun;

  // The failures and the table of routers.
  std::string strAddress, strSite, strResult, strPlan, strCode, strPhase, strMessage, strNoFailures;
  std::string strRevisionBefore, strRevisionAfter, strLastSeen, strHostAfter, strTrusts, strImages, strTries;
  std::string strStarted, strEnded, strSeconds;
  std::function<std::string(Trust)> trustName;
  std::string strRoutersCaption;
  std::string strFilter, strFilterResults;
  std::string strShownTemplate;  // "%1 of %2 routers shown"
  std::string strNone;           // an empty cell ("-")

  // Times as people read them: date and time; the time of day (the lead
  // says which zone).
  std::function<std::string(WallTime)> formatTime;
  std::function<std::string(WallTime)> formatClock;
};

std::string HtmlReport(const std::vector<RouterHistory>& vecRouters, const RolloutSummary& summary,
                       const HtmlWords& words);

// The page's Content-Security-Policy, as its meta element carries it.
std::string HtmlContentSecurityPolicy();

}  // namespace fleet
