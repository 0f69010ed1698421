// What `report` makes of report lines, from the readers' side: the history
// of each router (its latest word, what earlier lines said, unreadable
// lines), the phases a run records, and the escaping of every output
// (CSV cells a spreadsheet would run, XML and HTML text, Prometheus label
// values), with router text that tries to break out of each.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fleet/html_report.h"
#include "fleet/inventory.h"
#include "fleet/junit_report.h"
#include "fleet/markup_text.h"
#include "fleet/phase_recorder.h"
#include "fleet/prometheus_metrics.h"
#include "fleet/report_history.h"

using namespace fleet;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

const WallTime T0 = WallTime(milliseconds(1797342301250));  // 2026-12-15T13:45:01.250Z

// The phase must fit the result, because the count of images goes by where a run ended.
// NotVerified is not done but has written its image, so it gets Done, while Failed gets Console
// and counts for none.
ReportLine Upgrade(const char* pszAddress, Result result, WallTime tStarted, int nSeconds) {
  ReportLine line;
  line.strAddress = pszAddress;
  line.result = result;
  // Where such a run ends: past the transfer when it wrote the image.
  line.phase = IsDone(result) || InfoOf(result).bImageWritten ? ReportPhase::Done : ReportPhase::Console;
  SetTimes(line, tStarted, tStarted + seconds(nSeconds));
  return line;
}

// Built on an upgrade that went well and took one second, so the result is Ok whatever the plan
// says. A null revision leaves the field empty, which means that none was seen.
ReportLine Check(const char* pszAddress, Plan plan, const char* pszRevision, WallTime tStarted) {
  ReportLine line = Upgrade(pszAddress, Result::Ok, tStarted, 1);
  line.kind = LineKind::Check;
  line.plan = plan;
  if (pszRevision != nullptr) line.revision = pszRevision;
  return line;
}

// Stands in for what the history must be told from outside: which revision is the built-in one and
// why a run was stopped. The lines below set no stop cause, so it comes from the message, and any
// text but "canary" counts as an interrupt.
HistoryRules Rules() {
  HistoryRules rules;
  rules.isBuiltIn = [](std::string_view strRevision) { return strRevision == "3.02.15"; };
  rules.stopCauseOf = [](const ReportLine& line) {
    return line.strMessage == "canary" ? StopCause::Canary : StopCause::Interrupt;
  };
  return rules;
}

// Finds by address so that the tests do not depend on the order of the routers. The reference
// points into the vector passed in, so that vector must be a named one that outlives it.
const RouterHistory& Find(const std::vector<RouterHistory>& vecRouters, const std::string& strAddress) {
  for (const RouterHistory& router : vecRouters)
    if (router.strAddress == strAddress) return router;
  // A static object gives the function something to refer to when nothing is found. The failure is
  // recorded and the test goes on with an empty history, so further failures after this one follow
  // from it.
  static RouterHistory none;
  ADD_FAILURE() << strAddress << " not found";
  return none;
}

TEST(ReportHistory, TheLatestWordWithWhatEarlierLinesSaid) {
  CReportHistory history(Rules());
  // The resume's report is given first: lines count in the order they ended.
  // 10.0.0.1: checked (plan upgrade), upgraded but not proven (the image
  // went), then failed at the console in the resume with nothing seen.
  ReportLine notVerified = Upgrade("10.0.0.1", Result::NotVerified, T0 + seconds(60), 30);
  notVerified.revisionBefore = "3.01.07";
  notVerified.revisionAfter = "3.01.07";
  notVerified.site = "tokyo";
  notVerified.tftpHostAfter = HostAfter::ThisPc;
  // This run names no revision and no site, and it ended at the console. What the checks below
  // find for those must therefore come from the earlier lines.
  ReportLine failedLater = Upgrade("10.0.0.1", Result::Failed, T0 + seconds(3600), 20);
  failedLater.tftpHostAfter = HostAfter::Unchanged;
  failedLater.nTries = 2;
  // The second argument is the index of the report, from 0, and the third the line's number in it,
  // from 1. This line ends at T0 + 3620 s and is added before lines that ended long before it, so
  // the order of adding must not matter.
  history.Add(failedLater, 1, 1);
  history.Add(Check("10.0.0.1", Plan::Upgrade, "3.01.07", T0), 0, 1);
  history.Add(notVerified, 0, 2);
  // 10.0.0.2: verified and restored; a check afterwards sees it on the new
  // revision and plans skip.
  ReportLine verified = Upgrade("10.0.0.2", Result::Verified, T0 + seconds(10), 50);
  verified.revisionBefore = "3.01.07";
  verified.revisionAfter = "3.02.15";
  verified.tftpHostAfter = HostAfter::Restored;
  history.Add(verified, 0, 3);
  history.Add(Check("10.0.0.2", Plan::Skip, "3.02.15", T0 + seconds(7200)), 1, 2);
  // 10.0.0.3: only checked, never seen with a revision.
  history.Add(Check("10.0.0.3", Plan::Unreachable, nullptr, T0), 0, 4);

  const std::vector<RouterHistory> routers = history.Routers();
  ASSERT_EQ(routers.size(), 3u);
  const RouterHistory& one = Find(routers, "10.0.0.1");
  EXPECT_EQ(one.word.result, Result::Failed);
  EXPECT_EQ(one.lastRevision.value_or("-"), "3.01.07");
  // The upgrade saw 3.01.07 last, at its end, T0 + 90 s. The check saw the same revision earlier,
  // at about T0 + 1 s, and the later failed run saw none, so it must not move the time forward.
  EXPECT_EQ(one.tRevisionSeen, notVerified.tEnded);
  // Comparing with false asks for a known answer of no. The third router is tested with
  // EXPECT_FALSE on the value itself, because there the answer is missing altogether.
  EXPECT_EQ(one.onBuiltIn, false);
  EXPECT_EQ(one.nImagesReceived, 1);
  // One try of the upgrade and two of the resume make 3. The check's line has a try of its own,
  // which is not counted, just as the check is not among the two runs.
  EXPECT_EQ(one.nTries, 3);
  EXPECT_EQ(one.site.value_or("-"), "tokyo");  // its latest line names none
  EXPECT_EQ(one.plan, Plan::Upgrade);
  EXPECT_EQ(one.trust, Trust::Yes);  // nothing since set it back
  EXPECT_EQ(one.vecRuns.size(), 2u);
  EXPECT_EQ(OutcomeOf(one), Outcome::Failed);

  const RouterHistory& two = Find(routers, "10.0.0.2");
  EXPECT_EQ(two.word.result, Result::Verified);  // the check after it is no upgrade
  EXPECT_EQ(two.plan, Plan::Skip);
  EXPECT_EQ(two.lastRevision.value_or("-"), "3.02.15");
  EXPECT_EQ(two.onBuiltIn, true);
  EXPECT_EQ(two.trust, Trust::No);
  EXPECT_EQ(OutcomeOf(two), Outcome::Passed);

  const RouterHistory& three = Find(routers, "10.0.0.3");
  // With no upgrade in its history, a router's latest check speaks for it.
  EXPECT_EQ(three.word.kind, LineKind::Check);
  EXPECT_FALSE(three.lastRevision);
  EXPECT_FALSE(three.onBuiltIn);
  // The check's own result is Ok, so the failure can only come from its plan, Unreachable.
  EXPECT_EQ(OutcomeOf(three), Outcome::Failed);

  const RolloutSummary summary = history.Summarize(routers);
  EXPECT_EQ(summary.byResult.at(Result::Failed), 1);
  EXPECT_EQ(summary.byPlan.at(Plan::Skip), 1);
  EXPECT_EQ(summary.nOnBuiltIn, 1);
  EXPECT_EQ(summary.nNotOnBuiltIn, 1);
  EXPECT_EQ(summary.nRevisionUnknown, 1);
  // The rollout is its upgrades, not the checks around them.
  EXPECT_EQ(summary.tStart, verified.tStarted);
  EXPECT_EQ(summary.tEnd, failedLater.tEnded);
}

TEST(ReportHistory, WhetherARouterStillTrustsThisPc) {
  // Lines are applied in order. ThisPc sets the trust, None and Restored clear it, Unknown makes
  // it unknown, and Unchanged leaves what was there before. With nothing before it, Unchanged
  // means No.
  const struct {
    std::vector<HostAfter> afters;
    Trust trust;
  } cases[] = {
      {{HostAfter::ThisPc}, Trust::Yes},
      {{HostAfter::ThisPc, HostAfter::Unchanged}, Trust::Yes},  // skipped in the resume: still set
      {{HostAfter::ThisPc, HostAfter::None}, Trust::No},
      {{HostAfter::ThisPc, HostAfter::Restored}, Trust::No},
      {{HostAfter::Unchanged}, Trust::No},  // never set by a run
      {{HostAfter::ThisPc, HostAfter::Unknown}, Trust::Unknown},
      {{HostAfter::Unknown, HostAfter::Unchanged}, Trust::Unknown},
  };
  for (const auto& c : cases) {
    CReportHistory history;
    int n = 0;
    for (HostAfter after : c.afters) {
      // The runs lie 100 s apart so that their order in time is the order in the table. Here n is
      // still the count of lines added so far, 0 and then 1; it goes up only in the call to Add,
      // which makes the line numbers 1 and 2.
      ReportLine line = Upgrade("10.0.0.9", Result::Failed, T0 + seconds(100 * n), 1);
      line.tftpHostAfter = after;
      history.Add(line, 0, ++n);
    }
    EXPECT_EQ(history.Routers().front().trust, c.trust) << c.afters.size() << " " << HostAfterName(c.afters.back());
  }
}

TEST(ReportHistory, UnreadableLinesAreCountedAndTheRestStillCounts) {
  CReportHistory history(Rules());
  const std::string strGood = WriteReportLine(Upgrade("10.0.0.1", Result::Ok, T0, 5));
  // Six lines with mixed line ends: a good one, an empty one, one without a result, one of blanks
  // only, one that is no JSON, and the good one again. Blank lines are no faults, but they must
  // still be counted in the numbering.
  history.AddReportText(strGood + "\r\n\r\n{\"address\":\"10.0.0.2\"}\n   \nnot json\n" + strGood, 0);
  history.AddReportText("{\"address\":\"router\",\"result\":\"ok\"}", 1);  // no line end at its end
  // A byte-order mark that an editor put first is no fault of the line.
  history.AddReportText("\xEF\xBB\xBF" + WriteReportLine(Upgrade("10.0.0.3", Result::Ok, T0, 5)) + "\r\n", 2);
  ASSERT_EQ(history.Unreadable().size(), 3u);
  EXPECT_EQ(history.Unreadable()[0].nLine, 3);
  EXPECT_EQ(history.Unreadable()[0].fault, ReadFault::NoResult);
  EXPECT_EQ(history.Unreadable()[1].nLine, 5);
  EXPECT_EQ(history.Unreadable()[1].fault, ReadFault::NotJson);
  EXPECT_EQ(history.Unreadable()[2].nReport, 1);
  EXPECT_EQ(history.Unreadable()[2].nLine, 1);
  EXPECT_EQ(history.LineCount(), 3u);
  EXPECT_EQ(history.Routers().size(), 2u);
}

TEST(ReportHistory, TheRolloutsStopsFromTheLinesOfRoutersLeftOut) {
  CReportHistory history(Rules());
  // A router left out has phase NotStarted, zero tries and a run of zero seconds. The message is
  // what the rule in Rules turns into a cause.
  auto leftOut = [](const char* pszAddress, WallTime tAt, const char* pszMessage) {
    ReportLine line = Upgrade(pszAddress, Result::Interrupted, tAt, 0);
    line.phase = ReportPhase::NotStarted;
    line.nTries = 0;
    line.strMessage = pszMessage;
    return line;
  };
  history.Add(Upgrade("10.0.0.1", Result::Failed, T0, 3), 0, 1);
  history.Add(leftOut("10.0.0.2", T0 + seconds(3), "canary"), 0, 2);
  history.Add(leftOut("10.0.0.3", T0 + milliseconds(3004), "canary"), 0, 3);
  // The resume, an hour later, stopped by Ctrl-C.
  history.Add(Upgrade("10.0.0.2", Result::Ok, T0 + seconds(3600), 3), 1, 1);
  history.Add(leftOut("10.0.0.3", T0 + seconds(3605), "interrupt"), 1, 2);
  const RolloutSummary summary = history.Summarize(history.Routers());
  ASSERT_EQ(summary.vecStops.size(), 2u);
  EXPECT_EQ(summary.vecStops[0].cause, StopCause::Canary);
  EXPECT_EQ(summary.vecStops[0].tAt, T0 + seconds(3));
  EXPECT_EQ(summary.vecStops[0].nRoutersLeftOut, 2);
  EXPECT_EQ(summary.vecStops[1].cause, StopCause::Interrupt);
  EXPECT_EQ(summary.vecStops[1].nRoutersLeftOut, 1);
  // Lines of routers never started do not stretch the rollout.
  EXPECT_EQ(summary.tEnd, T0 + seconds(3603));
}

// The recorder is told the current phase again and again and must make at most one span of each. A
// phase ends when another is observed, and one that comes back is extended and not listed twice.
TEST(PhaseRecorder, EachPhaseOnceFromItsBeginningToItsEnd) {
  CPhaseRecorder phases;
  phases.Observe(TimedPhase::Console, T0);
  phases.Observe(TimedPhase::Console, T0 + seconds(1));  // told again: goes on
  phases.Observe(TimedPhase::Transfer, T0 + seconds(2));
  // No phase is running from here until the clean-up begins a second later, so that second belongs
  // to neither phase at first.
  phases.Observe(std::nullopt, T0 + seconds(5));
  phases.Observe(TimedPhase::Cleanup, T0 + seconds(6));
  phases.Observe(TimedPhase::Transfer, T0 + seconds(7));  // back: it keeps its beginning
  // The phase still running has no end yet and is given the time passed here.
  const std::vector<PhaseSpan> spans = phases.Spans(T0 + seconds(9));
  ASSERT_EQ(spans.size(), 3u);
  // The spans stand in the order they began. Console ends at 2 s, when the transfer began, and
  // Clean-up at 7 s, when the transfer came back. The transfer then runs from 2 s to 9 s in one
  // span, across the gap and the clean-up. The parentheses keep the commas in the braces from
  // splitting the macro's arguments.
  EXPECT_EQ(spans[0], (PhaseSpan{TimedPhase::Console, T0, T0 + seconds(2)}));
  EXPECT_EQ(spans[1], (PhaseSpan{TimedPhase::Transfer, T0 + seconds(2), T0 + seconds(9)}));
  EXPECT_EQ(spans[2], (PhaseSpan{TimedPhase::Cleanup, T0 + seconds(6), T0 + seconds(7)}));
  EXPECT_EQ(phases.Current(), TimedPhase::Transfer);
}

TEST(MarkupText, WhatARouterSendsIsTextInHtmlAndXml) {
  // Tabs and line ends become character references because an XML parser turns raw ones in an
  // attribute into spaces. Invalid UTF-8 gives one replacement character per byte, so a cut-off
  // sequence of two bytes gives two, while a valid but forbidden character gives one. Some
  // literals are split because a hex escape would swallow a following letter such as d or e. The
  // inputs are std::string so that a null byte can stand inside one.
  const struct {
    std::string strIn;
    std::string strOut;
  } cases[] = {
      {"a & b <c> \"d\" 'e'", "a &amp; b &lt;c&gt; &quot;d&quot; &#39;e&#39;"},
      {"]]></failure><script>x</script>", "]]&gt;&lt;/failure&gt;&lt;script&gt;x&lt;/script&gt;"},
      {"tab\there\r\nline\rend\n", "tab&#9;here&#10;line&#10;end&#10;"},
      {std::string("nul") + '\0' + "esc\x1b[2Jbel\x07" "del\x7f", "nul\xEF\xBF\xBD" "esc\xEF\xBF\xBD[2Jbel\xEF\xBF\xBD" "del\xEF\xBF\xBD"},
      {"\xC2\x85 c1 \xEF\xBF\xBE nonchar \xEF\xB7\x90", "\xEF\xBF\xBD c1 \xEF\xBF\xBD nonchar \xEF\xBF\xBD"},
      {"bad \xff\xfe \xC0\xAF \xED\xA0\x80 \xE6\x97", "bad \xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"ﾙｰﾀ 日本語 \xF0\x9F\x93\xA1", "ﾙｰﾀ 日本語 \xF0\x9F\x93\xA1"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeMarkup(c.strIn), c.strOut) << c.strIn;
  // PlainText cleans the text in the same way but does not escape it: the line end is made uniform
  // and the control byte replaced, while the < stays. Its result is not yet fit for markup.
  EXPECT_EQ(PlainText("a\r\nb\x1b<"), "a\nb\xEF\xBF\xBD<");
}

// A cell that begins with =, +, -, @ or a tab gets an apostrophe in front so that a spreadsheet
// takes it as text. Quoting alone would not do that, as the quotes are gone once the file is
// loaded. Cells are quoted even when empty, and quotes inside them are doubled.
TEST(Inventory, CsvCellsThatASpreadsheetWouldRunAreNeutralised) {
  const struct {
    const char* pszIn;
    const char* pszOut;
  } cases[] = {
      {"3.01.07", "\"3.01.07\""},
      {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
      {"+1", "\"'+1\""},
      {"-2+3", "\"'-2+3\""},
      {"@SUM(A1)", "\"'@SUM(A1)\""},
      {"\tx", "\"'\tx\""},
      {"a,b\nc", "\"a,b\nc\""},
      {" =1", "\" =1\""},  // not first: no formula
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(CsvField(c.pszIn), c.pszOut) << c.pszIn;
}

// A router whose texts try to break out of every format.
CReportHistory HostileHistory() {
  // Three routers with different outcomes, one failed, one skipped and one interrupted, taking 4,
  // 1 and 2 seconds. The outputs below are checked against these counts and times, so a change
  // here reaches all of those tests.
  CReportHistory history(Rules());
  ReportLine line = Upgrade("10.0.0.7", Result::Failed, T0, 4);
  line.nCode = 33300;
  line.strMessage = "</td><script>alert(1)</script>\" onmouseover=\"x\x1b]0;t\x07";
  // One text for several formats: the leading = is for a spreadsheet, the quote and the > are for
  // an attribute in HTML or a label, and the image tag is for the page.
  line.revisionBefore = "=cmd|' /C calc'!A0\"><img src=x>";
  line.site = "-site";
  line.tftpHostAfter = HostAfter::None;
  // The phases fill the run's 4 seconds exactly, and the console phase ends 1 s after the start.
  // The inventory takes the time the revision was seen from that.
  line.vecPhases = {{TimedPhase::Console, T0, T0 + seconds(1)}, {TimedPhase::Transfer, T0 + seconds(1), T0 + seconds(3)},
                    {TimedPhase::Cleanup, T0 + seconds(3), T0 + seconds(4)}};
  history.Add(line, 0, 1);
  ReportLine skipped = Upgrade("10.0.0.8", Result::Skipped, T0, 1);
  skipped.revisionBefore = "3.02.15";
  history.Add(skipped, 0, 2);
  ReportLine stopped = Upgrade("10.0.0.9", Result::Interrupted, T0, 2);
  history.Add(stopped, 0, 3);
  return history;
}

TEST(Inventory, OneRowPerRouterInBothForms) {
  const std::vector<RouterHistory> routers = HostileHistory().Routers();
  const std::string strCsv = InventoryCsv(routers);
  // The header is compared up to the first CRLF, which pins the names and order of the columns as
  // well as the line end.
  EXPECT_EQ(strCsv.substr(0, strCsv.find("\r\n")),
            "\"address\",\"site\",\"revision\",\"revision_seen\",\"built_in\",\"result\",\"ended\",\"plan\","
            "\"images_received\",\"tries\",\"trusts_this_pc\"");
  // The greeting's revision was seen when the console phase ended.
  EXPECT_NE(strCsv.find("\r\n\"10.0.0.7\",\"'-site\",\"'=cmd|' /C calc'!A0\"\"><img src=x>\",\"2026-12-15T13:45:02.250Z\","
                        "\"no\",\"failed\",\"2026-12-15T13:45:05.250Z\",\"\",\"0\",\"1\",\"no\"\r\n"),
            std::string::npos)
      << strCsv;
  // This run recorded no phases, so there is no end of a console phase to go by, and the revision
  // counts as seen at 13:45:01.250, the start of the run.
  EXPECT_NE(strCsv.find("\"10.0.0.8\",\"\",\"3.02.15\",\"2026-12-15T13:45:01.250Z\",\"yes\",\"skipped\""), std::string::npos);
  // Without a revision the time it was seen is empty too, and whether it is the built-in one is
  // "unknown" and not "no".
  EXPECT_NE(strCsv.find("\"10.0.0.9\",\"\",\"\",\"\",\"unknown\",\"interrupted\""), std::string::npos);
  const std::string strJson = InventoryJson(routers);
  // JSON needs no guard against formulas, so the revision has no apostrophe here and only its
  // quote is escaped. An unknown answer is null in this form, not a word.
  EXPECT_NE(strJson.find("\"revision\": \"=cmd|' /C calc'!A0\\\"><img src=x>\""), std::string::npos) << strJson;
  EXPECT_NE(strJson.find("\"built_in\": null"), std::string::npos);
  EXPECT_NE(strJson.find("\"trusts_this_pc\": false"), std::string::npos);
}

TEST(JunitReport, SuitesPerSiteAndEveryTextEscaped) {
  const std::string strXml = JunitXml(HostileHistory().Routers());
  // The time is the sum of the three runs, 4 + 1 + 2 = 7.000. The failed router counts as a
  // failure, the interrupted one as an error and the skipped one as skipped, and the suites below
  // have to split the same numbers between them.
  EXPECT_EQ(strXml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"zb-firmcast\" tests=\"3\" "
                         "failures=\"1\" errors=\"1\" skipped=\"1\" time=\"7.000\">\n",
                         0),
            0u)
      << strXml;
  EXPECT_NE(strXml.find("<testsuite name=\"(no site)\" tests=\"2\" failures=\"0\" errors=\"1\" skipped=\"1\""),
            std::string::npos);
  EXPECT_NE(strXml.find("<testsuite name=\"-site\" tests=\"1\" failures=\"1\""), std::string::npos);
  // The code is given in decimal and in hex, 33300 and 0x8214, followed by the router's message.
  // Its quotes are escaped so that the attribute does not end early, and its two control bytes,
  // which XML 1.0 does not allow, are replaced.
  EXPECT_NE(strXml.find("<testcase name=\"10.0.0.7\" classname=\"zb-firmcast.-site\" time=\"4.000\">\n      <failure "
                        "message=\"error 33300 (0x8214): &lt;/td&gt;&lt;script&gt;alert(1)&lt;/script&gt;&quot; "
                        "onmouseover=&quot;x\xEF\xBF\xBD]0;t\xEF\xBF\xBD\" type=\"failed\">"),
            std::string::npos)
      << strXml;
  EXPECT_NE(strXml.find("<skipped message="), std::string::npos);
  // The interrupted run has neither a code nor a message set. The attribute is then written empty
  // and is not left out.
  EXPECT_NE(strXml.find("<error message=\"\" type=\"interrupted\">"), std::string::npos);
  EXPECT_EQ(strXml.find('\x1b'), std::string::npos);
  EXPECT_EQ(strXml.find("<script"), std::string::npos);
}

TEST(PrometheusMetrics, LabelValuesEscapedAndEveryMetricDescribed) {
  // Inside a label's value the backslash, the quote and the line feed have an escaped form. The
  // backslash needs one too: otherwise a value ending in one would escape the closing quote.
  EXPECT_EQ(PrometheusLabelValue("a\\b\"c\nd"), "a\\\\b\\\"c\\nd");
  EXPECT_EQ(PrometheusLabelValue("x\xff\x1b"), "x\xEF\xBF\xBD\xEF\xBF\xBD");
  CReportHistory history = HostileHistory();
  // The number of unreadable lines is passed in separately from the summary. That is why it
  // appears as 2 below although this history has none.
  const std::string strText = PrometheusText(history.Summarize(history.Routers()), 2);
  // A result that no router has is still written with 0, so its series does not vanish. A router
  // of unknown revision counts under the empty label. The three runs all began at T0 and the
  // longest took 4 s, which makes the duration 4 and not the sum of 7.
  for (const char* psz : {"zb_firmcast_routers 3\n", "zb_firmcast_routers_by_result{result=\"ok\"} 0\n",
                          "zb_firmcast_routers_by_result{result=\"failed\"} 1\n",
                          "zb_firmcast_routers_by_revision{revision=\"=cmd|' /C calc'!A0\\\"><img src=x>\"} 1\n",
                          "zb_firmcast_routers_by_revision{revision=\"\"} 1\n",
                          "zb_firmcast_routers_built_in_revision{built_in=\"yes\"} 1\n",
                          "zb_firmcast_routers_by_site{site=\"-site\"} 1\n",
                          "zb_firmcast_rollout_start_timestamp_seconds 1797342301.25\n",
                          "zb_firmcast_rollout_duration_seconds 4\n", "zb_firmcast_report_unreadable_lines 2\n"})
    EXPECT_NE(strText.find(psz), std::string::npos) << psz << strText;
  // Each metric: its HELP, its TYPE, then its samples.
  std::size_t nHelp = 0, nType = 0;
  // Each search starts one character after the last hit, so the loop counts the places where the
  // text occurs. A new metric has to raise both numbers, and one that lacks its HELP or its TYPE
  // leaves them unequal.
  for (std::size_t i = 0; (i = strText.find("# HELP ", i)) != std::string::npos; ++i) ++nHelp;
  for (std::size_t i = 0; (i = strText.find(" gauge\n", i)) != std::string::npos; ++i) ++nType;
  EXPECT_EQ(nHelp, 11u);
  EXPECT_EQ(nType, 11u);
}

TEST(HtmlReport, RouterTextNeverBecomesMarkupOrScript) {
  CReportHistory history = HostileHistory();
  const std::vector<RouterHistory> routers = history.Routers();
  HtmlWords words;
  words.strLang = "en";
  // The title comes from the caller and not from a router, but it is escaped in the same way, as
  // the check on the title element below shows.
  words.strTitle = "<Rollout>";
  // The callbacks answer with plain short words, so any tag or attribute that turns up beyond the
  // page's own can only have come from the routers' texts.
  words.resultMeaning = [](Result) { return std::string("m"); };
  words.planMeaning = [](Plan) { return std::string("p"); };
  words.className = [](ResultClass) { return std::string("c"); };
  words.phaseName = [](TimedPhase phase) { return std::string(TimedPhaseName(phase)); };
  words.stopName = [](StopCause) { return std::string("s"); };
  words.trustName = [](Trust trust) { return std::string(TrustName(trust)); };
  words.formatTime = [](WallTime t) { return IsoUtc(t); };
  // In a text such as 2026-12-15T13:45:01.250Z the clock starts at position 11 and is 8 characters
  // long, 13:45:01.
  words.formatClock = [](WallTime t) { return IsoUtc(t).substr(11, 8); };
  const std::string strHtml = HtmlReport(routers, history.Summarize(routers), words);
  EXPECT_EQ(strHtml.rfind("<!DOCTYPE html>\n<html lang=\"en\">", 0), 0u);
  // One style, one script: the page's own.
  auto count = [&](const std::string& strWhat) {
    std::size_t n = 0;
    for (std::size_t i = 0; (i = strHtml.find(strWhat, i)) != std::string::npos; ++i) ++n;
    return n;
  };
  // Exactly one and not merely at least one: a second script would mean that the tag in the
  // router's message had become markup.
  EXPECT_EQ(count("<script"), 1u);
  EXPECT_EQ(count("<style"), 1u);
  EXPECT_EQ(count("<img"), 0u);
  // The words may still appear on the page as text, but the quote after the equals sign must have
  // been escaped, or the message would have ended its attribute and begun another.
  EXPECT_EQ(count("onmouseover=\""), 0u);
  EXPECT_EQ(strHtml.find('\x1b'), std::string::npos);
  EXPECT_NE(strHtml.find("&lt;/td&gt;&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(strHtml.find("<title>&lt;Rollout&gt;</title>"), std::string::npos);
  // The policy forbids every load and allows the inline style and script by hash only.
  const std::string strPolicy = HtmlContentSecurityPolicy();
  EXPECT_EQ(strPolicy.rfind("default-src 'none'; style-src 'sha256-", 0), 0u) << strPolicy;
  // A policy with 'unsafe-inline' would let any inline script run and make the hashes pointless.
  EXPECT_EQ(strPolicy.find("unsafe"), std::string::npos);
  // The policy contains single quotes, which the markup writes as &#39;, so the page has to be
  // searched for the escaped form. It also shows that the page carries the same policy that the
  // function returns.
  EXPECT_NE(strHtml.find("content=\"" + EscapeMarkup(strPolicy) + "\""), std::string::npos);
  // Every router has its row in the timeline and in the table; the failed
  // one's phases are drawn.
  for (const char* pszAddress : {"10.0.0.7", "10.0.0.8", "10.0.0.9"}) {
    EXPECT_NE(strHtml.find(std::string("<g class=\"router\" data-address=\"") + pszAddress + "\">"), std::string::npos);
    EXPECT_NE(strHtml.find(std::string("<tr data-address=\"") + pszAddress + "\" data-result="), std::string::npos);
  }
  EXPECT_NE(strHtml.find("<rect class=\"ph-cleanup\""), std::string::npos);
}

}  // namespace
