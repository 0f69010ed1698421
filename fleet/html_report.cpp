/*
 * Builds the whole page as one string by plain concatenation. HtmlReport writes the head with the
 * style and its policy, then joins the results of Counts, Timeline, Failures and Routers, each a
 * finished section. The summary supplies the totals and the stops, the router histories supply the
 * rows and the bars, so both arguments have to describe the same rollout. Cell, TimeCell,
 * TableHead and Bar escape the text they are given, so callers pass it raw. SectionStart and
 * TableHead leave tags open for their caller to close.
 */
#include "fleet/html_report.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>

#include "fleet/fleet_file.h"
#include "fleet/markup_text.h"

// The page's style and script (fleet/report_page/), embedded at build time.
extern const unsigned char g_reportCss[];
// The arrays are declared without a bound, so sizeof cannot measure them here and the length comes
// as its own symbol.
extern const std::size_t g_reportCss_size;
// Read as a zero-terminated string of hex digits. It has to belong to the same bytes as
// g_reportCss: the browser hashes the text between the style tags and ignores the style if the
// policy names another hash.
extern const char g_reportCss_sha256[];
extern const unsigned char g_reportJs[];
extern const std::size_t g_reportJs_size;
extern const char g_reportJs_sha256[];

namespace fleet {

namespace {

// Copies nothing: the view points into the embedded array, which lives as long as the program. The
// length comes from nSize, so the array needs no closing zero.
std::string_view Asset(const unsigned char* pData, std::size_t nSize) {
  return std::string_view(reinterpret_cast<const char*>(pData), nSize);
}

// A SHA-256 in hex digits as CSP source expressions write it: base64.
std::string HexToBase64(std::string_view strHex) {
  static constexpr char DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Digits sort before letters in ASCII, so one comparison tells them apart; | 0x20 folds upper
  // case to lower, so 'A' and 'a' both give 10. The input must be hex digits, as nothing else is
  // detected.
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string strBytes;
  // Two digits make one byte, so the 64 digits of a SHA-256 give 32 bytes. The bound i + 1 leaves
  // out a last digit without a partner.
  for (std::size_t i = 0; i + 1 < strHex.size(); i += 2)
    strBytes += static_cast<char>(nibble(strHex[i]) << 4 | nibble(strHex[i + 1]));
  std::string strOut;
  for (std::size_t i = 0; i < strBytes.size(); i += 3) {
    // Packs up to three bytes into 24 bits, the first one highest. The casts to unsigned char keep
    // bytes from 0x80 up from being sign-extended over their neighbours.
    unsigned n = static_cast<unsigned char>(strBytes[i]) << 16;
    if (i + 1 < strBytes.size()) n |= static_cast<unsigned char>(strBytes[i + 1]) << 8;
    if (i + 2 < strBytes.size()) n |= static_cast<unsigned char>(strBytes[i + 2]);
    strOut += DIGITS[(n >> 18) & 63];
    strOut += DIGITS[(n >> 12) & 63];
    // A short last group is padded with '='. The single byte 0x4D gives "TQ=="; 32 bytes end in a
    // group of two, so a SHA-256 comes out as 44 characters with one '='.
    strOut += i + 1 < strBytes.size() ? DIGITS[(n >> 6) & 63] : '=';
    strOut += i + 2 < strBytes.size() ? DIGITS[n & 63] : '=';
  }
  return strOut;
}

// The short name keeps the concatenations readable. The result goes into element content and into
// double-quoted attribute values alike, so EscapeMarkup has to cover the double quote as well as <
// and &.
std::string E(std::string_view strText) { return EscapeMarkup(strText); }

// Shows a negative duration, as when the clock was set back during a run, as 0.0; 12.34 becomes
// "12.3".
std::string Seconds(double dSeconds) {
  char sz[32];
  std::snprintf(sz, sizeof sz, "%.1f", dSeconds < 0 ? 0.0 : dSeconds);
  return sz;
}

// Signed: a tTo before tFrom gives a negative number. Parts below a millisecond are cut off, and
// 1500 ms becomes 1.5.
double SecondsBetween(WallTime tFrom, WallTime tTo) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(tTo - tFrom).count()) / 1000.0;
}

// The names are classes for the stylesheet and go into attributes unescaped. The switch has no
// default, so a compiler can warn when a ResultClass is added; a value outside the cases gets no
// class.
const char* ClassOf(Result result) {
  switch (InfoOf(result).resultClass) {
    case ResultClass::Done: return "r-done";
    case ResultClass::Refused: return "r-refused";
    case ResultClass::Failed: return "r-failed";
    case ResultClass::TimedOut: return "r-timedout";
    case ResultClass::Interrupted: return "r-interrupted";
  }
  return "";
}

// Sets the order of the class columns in the table by site. Headings and cells both loop over this
// list, which keeps them aligned; a class missing here would have no column.
constexpr ResultClass RESULT_CLASSES[] = {ResultClass::Done, ResultClass::Refused, ResultClass::Failed,
                                          ResultClass::TimedOut, ResultClass::Interrupted};
// Sets the order of the legend and of the phase columns in the timeline's table. The bars do not
// use it, so a phase missing here would still be drawn but have neither legend entry nor column.
constexpr TimedPhase PHASES[] = {TimedPhase::Console, TimedPhase::Transfer, TimedPhase::Flashing, TimedPhase::Verify,
                                 TimedPhase::Cleanup};

// The address as a number, for sorting.
std::string AddressKey(const std::string& strAddress) {
  // As text, an address ending in .10 would sort before one ending in .9. Addresses without a
  // number share the key 0 and so sort together.
  return std::to_string(FleetAddressNumber(strAddress).value_or(0));
}

// Empty text is shown as words.strNone, so callers pass "" for a value that is absent. pszClass is
// written as it stands and must be a plain class name; null leaves the attribute out.
std::string Cell(std::string_view strText, const HtmlWords& words, const char* pszClass = nullptr) {
  std::string strCell = pszClass ? std::string("<td class=\"") + pszClass + "\">" : std::string("<td>");
  return strCell + (strText.empty() ? E(words.strNone) : E(strText)) + "</td>";
}

// The visible text may follow the order of any language, so the ISO form goes into data-sort,
// where comparing text also compares times.
std::string TimeCell(WallTime tWhen, const HtmlWords& words) {
  return "<td class=\"nw\" data-sort=\"" + E(IsoUtc(tWhen)) + "\">" + E(words.formatTime(tWhen)) + "</td>";
}

// The class "n" is the one TableHead gives the heading of a number column, so heading and cells
// are styled alike.
std::string NumberCell(long long nValue) { return "<td class=\"n\">" + std::to_string(nValue) + "</td>"; }

// ---- the counts -------------------------------------------------------------

// A section with its heading, which names it for the landmarks.
std::string SectionStart(const char* pszId, const std::string& strHeading) {
  // The id sits on the heading, which is also where the navigation's links lead, so it must be
  // unique on the page and match the href in HtmlReport. The caller closes the section.
  return std::string("<section aria-labelledby=\"") + pszId + "\"><h2 id=\"" + pszId + "\">" + E(strHeading) + "</h2>";
}

// A table's opening: its id, its caption and its column headings (true:
// a column of numbers); a wide one spans the page.
std::string TableHead(const char* pszId, const std::string& strCaption,
                      const std::vector<std::pair<std::string, bool>>& vecColumns, bool bWide = false) {
  // Ends inside an open tbody: the caller adds the rows and then closes tbody and table. Each row
  // needs as many cells, in the same order, as vecColumns has entries.
  std::string strHtml = std::string("<table id=\"") + pszId + "\"" + (bWide ? " class=\"wide\"" : "") + "><caption>" +
                        E(strCaption) + "</caption><thead><tr>";
  for (const auto& [strHeading, bNumber] : vecColumns)
    strHtml += std::string("<th scope=\"col\"") + (bNumber ? " class=\"n\"" : "") + ">" + E(strHeading) + "</th>";
  return strHtml + "</tr></thead><tbody>";
}

// A row of the counts by result or by plan: its name, what it means, how many.
struct MeaningRow {
  std::string strName;
  // Not owned, and written unescaped: a literal from ClassOf, or "" for a plan. It must not be
  // null, as it is appended to a std::string.
  const char* pszClass;
  std::string strMeaning;
  int nCount;
};

// Serves results and plans alike; pszKeyAttribute (data-result or data-plan) carries the row's
// name for code that looks rows up.
std::string MeaningTable(const char* pszId, const char* pszKeyAttribute, const std::string& strCaption,
                         const std::string& strHeading, const std::vector<MeaningRow>& vecRows, const HtmlWords& words) {
  std::string strHtml = TableHead(pszId, strCaption, {{strHeading, false}, {words.strMeaning, false}, {words.strCount, true}});
  for (const MeaningRow& row : vecRows)
    strHtml += std::string("<tr ") + pszKeyAttribute + "=\"" + E(row.strName) + "\"><th scope=\"row\" class=\"" +
               row.pszClass + "\">" + E(row.strName) + "</th><td>" + E(row.strMeaning) + "</td>" + NumberCell(row.nCount) +
               "</tr>";
  return strHtml + "</tbody></table>";
}

std::string Counts(const RolloutSummary& summary, const HtmlWords& words) {
  std::string strHtml = SectionStart("counts", words.strCounts) + "<div class=\"counts\">";
  // By result and by plan (when a check was read), in their tables' order.
  std::vector<MeaningRow> vecResults, vecPlans;
  // Walking ResultTable instead of the map gives the rows a fixed order and skips results that the
  // summary has no entry for.
  for (const ResultInfo& info : ResultTable())
    if (auto it = summary.byResult.find(info.result); it != summary.byResult.end())
      vecResults.push_back({info.pszName, ClassOf(info.result), words.resultMeaning(info.result), it->second});
  for (const PlanInfo& info : PlanTable())
    if (auto it = summary.byPlan.find(info.plan); it != summary.byPlan.end())
      vecPlans.push_back({info.pszName, "", words.planMeaning(info.plan), it->second});
  strHtml += MeaningTable("count-results", "data-result", words.strByResult, words.strResult, vecResults, words);
  // Without any plan counted this table is left out altogether, while the one by result is written
  // even when it has no rows.
  if (!vecPlans.empty()) strHtml += MeaningTable("count-plans", "data-plan", words.strByPlan, words.strPlan, vecPlans, words);
  // By site: the routers, and how their latest words ended.
  std::vector<std::pair<std::string, bool>> vecSiteColumns = {{words.strSite, false}, {words.strCount, true}};
  for (ResultClass resultClass : RESULT_CLASSES) vecSiteColumns.push_back({words.className(resultClass), true});
  strHtml += TableHead("count-sites", words.strBySite, vecSiteColumns);
  // The empty key stands for routers without a site. data-site keeps it empty, so the row can be
  // told from a site that happens to be named like strNoSite.
  for (const auto& [strSite, counts] : summary.bySite) {
    strHtml += "<tr data-site=\"" + E(strSite) + "\"><th scope=\"row\">" +
               E(strSite.empty() ? words.strNoSite : strSite) + "</th>" + NumberCell(counts.nRouters);
    for (ResultClass resultClass : RESULT_CLASSES) {
      // The map may lack a class that no router of this site ended in; a 0 is written so that
      // later cells stay under their headings.
      auto it = counts.byClass.find(resultClass);
      strHtml += NumberCell(it == counts.byClass.end() ? 0 : it->second);
    }
    strHtml += "</tr>";
  }
  strHtml += "</tbody></table>";
  // By the revision last seen.
  strHtml += TableHead("count-revisions", words.strByRevision, {{words.strLastSeen, false}, {words.strCount, true}});
  // An empty key means that no revision was seen; as with the sites, only the visible heading
  // replaces it with words.
  for (const auto& [strRevision, nRouters] : summary.byRevision)
    strHtml += "<tr data-revision=\"" + E(strRevision) + "\"><th scope=\"row\">" +
               E(strRevision.empty() ? words.strNeverSeen : strRevision) + "</th>" + NumberCell(nRouters) + "</tr>";
  return strHtml + "</tbody></table></div></section>";
}

// ---- the timeline -----------------------------------------------------------

// The drawing's measures, in the units of its viewBox.
constexpr double WIDTH = 1200, LABEL_X = 4, AXIS_X0 = 130, AXIS_X1 = 1185, TOP = 40, ROW = 16, BAR = 10;
// Keeps short phases visible. On an axis of ten hours a phase of 5 s would be 5 / 36000 * 1055,
// about 0.15 units wide.
constexpr double MIN_BAR = 1.5;

// What the timeline draws of a router: its upgrades' runs (a router only
// checked: its check).
std::vector<const ReportLine*> DrawnRuns(const RouterHistory& router) {
  // The pointers lead into router, so they hold only while it lives and vecRuns is unchanged. The
  // list has at least one entry, since word stands in when there are no runs.
  std::vector<const ReportLine*> vecRuns;
  for (const ReportLine& line : router.vecRuns) vecRuns.push_back(&line);
  if (vecRuns.empty()) vecRuns.push_back(&router.word);
  return vecRuns;
}

// Maps wall times linearly to x coordinates between AXIS_X0 and AXIS_X1 and picks the times of the
// grid lines. One axis is shared by the grid, the rows and the stops, which is what makes their
// positions comparable.
class CTimeAxis {
 public:
  CTimeAxis(WallTime tFrom, WallTime tTo) : m_tFrom(tFrom), m_dSpan(std::max(1.0, SecondsBetween(tFrom, tTo))) {}
  // Half an hour into a span of one hour gives 130 + 0.5 * 1055 = 657.5. Times outside the span
  // are not clamped and land outside the axis.
  double X(WallTime t) const { return AXIS_X0 + SecondsBetween(m_tFrom, t) / m_dSpan * (AXIS_X1 - AXIS_X0); }
  // Ticks at a round step, at most nine of them.
  std::vector<WallTime> Ticks() const {
    static constexpr double STEPS[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800,
                                       21600, 43200, 86400, 172800, 604800};
    // The step used when none in the list fits: 604800 s, for spans longer than eight times that.
    double dStep = STEPS[std::size(STEPS) - 1];
    // Takes the smallest step that divides the span into eight parts or fewer. For 50 minutes
    // (3000 s) the step 300 gives 10 parts and 600 gives 5, so 600 is used. The list must stay in
    // ascending order.
    for (double d : STEPS)
      if (m_dSpan / d <= 8) {
        dStep = d;
        break;
      }
    const auto nStepMs = static_cast<long long>(dStep * 1000);
    const long long nFromMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_tFrom.time_since_epoch()).count();
    std::vector<WallTime> vecTicks;
    // Rounds the start up to a multiple of the step counted from the epoch, so ticks fall on round
    // times and not at odd offsets from the first run. With a step of 60000 ms, a start of 1234500
    // gives a first tick at 1260000; a start already on a multiple is kept.
    for (long long nMs = (nFromMs + nStepMs - 1) / nStepMs * nStepMs; nMs <= nFromMs + m_dSpan * 1000; nMs += nStepMs)
      vecTicks.push_back(WallTime(std::chrono::milliseconds(nMs)));
    return vecTicks;
  }
  double SpanSeconds() const { return m_dSpan; }

 private:
  WallTime m_tFrom;
  // In seconds and at least 1.0, so X can divide by it even when all runs began and ended at the
  // same moment.
  double m_dSpan;
};

// For SVG coordinates; unlike Seconds it lets negative values through. snprintf takes the decimal
// sign from the C locale and SVG needs a dot, so the numeric locale must be one that writes a dot.
std::string Number(double d) {
  char sz[32];
  std::snprintf(sz, sizeof sz, "%.1f", d);
  return sz;
}

std::string Bar(const char* pszClass, double x0, double x1, double y, const std::string& strTitle) {
  // The minimum also covers an end before the start, where the difference would be a negative
  // width, which SVG does not allow.
  const double dWidth = std::max(MIN_BAR, x1 - x0);
  return std::string("<rect class=\"") + pszClass + "\" x=\"" + Number(x0) + "\" y=\"" + Number(y) + "\" width=\"" +
         Number(dWidth) + "\" height=\"" + Number(BAR) + "\"><title>" + E(strTitle) + "</title></rect>";
}

// Returns raw text, which Bar escapes. A phase of five minutes reads like "address: phase 10:00 -
// 10:05 (300.0 s)", if formatClock writes times that way.
std::string SpanText(const HtmlWords& words, const std::string& strAddress, const std::string& strWhat, WallTime tFrom,
                     WallTime tTo) {
  return strAddress + ": " + strWhat + " " + words.formatClock(tFrom) + " - " + words.formatClock(tTo) + " (" +
         Seconds(SecondsBetween(tFrom, tTo)) + " s)";
}

// Goes unescaped into a class attribute and has to match the stylesheet, so a changed
// TimedPhaseName means changed CSS, here and for the legend's "sw-" classes.
std::string PhaseClass(TimedPhase phase) { return std::string("ph-") + TimedPhaseName(phase); }

// One router's row of the timeline: its runs' phases on the axis.
std::string TimelineRow(const RouterHistory& router, std::size_t i, const CTimeAxis& axis, const HtmlWords& words) {
  std::string strSvg;
  // Rows are stacked by index: router 2 starts at 40 + 16 * 2 = 72. TimelineSvg computes the
  // height from the same constants.
  const double y = TOP + ROW * static_cast<double>(i);
  strSvg += "<g class=\"router\" data-address=\"" + E(router.strAddress) + "\">";
  if (i % 2 == 1)
    strSvg += "<rect class=\"band\" x=\"0\" y=\"" + Number(y) + "\" width=\"" + Number(WIDTH) + "\" height=\"" +
              Number(ROW) + "\"/>";
  strSvg += "<text x=\"" + Number(LABEL_X) + "\" y=\"" + Number(y + 12) + "\">" + E(router.strAddress) + "</text>";
  // Centres the bar of 10 units in the row of 16, leaving 3 above and below.
  const double yBar = y + (ROW - BAR) / 2;
  // All runs of a router share this one row, so where two overlap in time the later one in the
  // list is painted on top.
  for (const ReportLine* pLine : DrawnRuns(router)) {
    // Tested before the empty phases: a router left out has no run to show, and without this
    // branch a line without phases would be drawn as a whole run.
    if (IsLeftOut(*pLine)) {
      strSvg += "<circle class=\"left-out\" cx=\"" + Number(axis.X(pLine->tEnded)) + "\" cy=\"" + Number(y + ROW / 2) +
                "\" r=\"4\"><title>" + E(router.strAddress + ": " + words.strLeftOut + " " + words.formatClock(pLine->tEnded)) +
                "</title></circle>";
    } else if (pLine->vecPhases.empty()) {
      // Without phases there is one bar from start to end, and its tooltip adds the result.
      const bool bCheck = pLine->kind == LineKind::Check;
      strSvg += Bar(bCheck ? "ph-check" : "ph-run", axis.X(pLine->tStarted), axis.X(pLine->tEnded), yBar,
                    SpanText(words, router.strAddress, bCheck ? words.strCheck : words.strWholeRun, pLine->tStarted,
                             pLine->tEnded) + " [" + ResultName(pLine->result) + "]");
    } else {
      // The string from PhaseClass is a temporary; it lives until the end of the full expression,
      // so its c_str() holds during the call to Bar.
      for (const PhaseSpan& span : pLine->vecPhases)
        strSvg += Bar(PhaseClass(span.phase).c_str(), axis.X(span.tBegan), axis.X(span.tEnded), yBar,
                      SpanText(words, router.strAddress, words.phaseName(span.phase), span.tBegan, span.tEnded));
    }
  }
  strSvg += "</g>";
  return strSvg;
}

// The rollout's stops, each a dashed line across the rows.
std::string TimelineStops(const RolloutSummary& summary, const CTimeAxis& axis, double dBottom, const HtmlWords& words) {
  std::string strSvg;
  for (std::size_t i = 0; i < summary.vecStops.size(); ++i) {
    const StopMark& stop = summary.vecStops[i];
    const double x = axis.X(stop.tAt);
    // The label is held at x = 1085 or less so that it does not run off the right edge. Labels
    // alternate between the heights 12 and 22 to keep close stops readable, and both stay above
    // the tick labels at 30.
    strSvg += "<g class=\"stop\" data-cause=\"" + std::string(StopCauseName(stop.cause)) + "\"><line x1=\"" + Number(x) +
              "\" x2=\"" + Number(x) + "\" y1=\"" + Number(TOP - 4) + "\" y2=\"" + Number(dBottom) +
              "\"/><text x=\"" + Number(std::min(x + 3, AXIS_X1 - 100)) + "\" y=\"" + Number(i % 2 == 0 ? 12 : 22) +
              "\">" + E(words.stopName(stop.cause)) + "</text><title>" +
              E(words.stopName(stop.cause) + " " + words.formatTime(stop.tAt)) + "</title></g>";
  }
  return strSvg;
}

std::string TimelineSvg(const std::vector<RouterHistory>& vecRouters, const RolloutSummary& summary,
                        const HtmlWords& words) {
  // The axis spans every drawn run.
  std::optional<WallTime> tFrom, tTo;
  for (const RouterHistory& router : vecRouters)
    for (const ReportLine* pLine : DrawnRuns(router)) {
      if (!tFrom || pLine->tStarted < *tFrom) tFrom = pLine->tStarted;
      if (!tTo || pLine->tEnded > *tTo) tTo = pLine->tEnded;
      // tTo was set just above, so it can be dereferenced. A phase may end after its line's
      // tEnded, and the axis has to reach it.
      for (const PhaseSpan& span : pLine->vecPhases) tTo = std::max(*tTo, span.tEnded);
    }
  // With no routers both ends are the epoch; the axis then spans its minimum of one second and the
  // drawing has a grid but no rows.
  const CTimeAxis axis(tFrom.value_or(WallTime{}), tTo.value_or(WallTime{}));
  // Ten routers give 40 + 160 + 8 = 208 units, with grid and stop lines ending at 204.
  const double dHeight = TOP + ROW * static_cast<double>(vecRouters.size()) + 8;
  const double dBottom = dHeight - 4;
  std::string strSvg = "<svg class=\"timeline\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + Number(WIDTH) +
                       " " + Number(dHeight) + "\" role=\"img\" aria-labelledby=\"timeline-title timeline-desc\">" +
                       "<title id=\"timeline-title\">" + E(words.strTimelineTitle) + "</title><desc id=\"timeline-desc\">" +
                       E(words.strTimelineDesc) + "</desc>";
  strSvg += "<g class=\"axis\">";
  // SVG paints in document order: the grid comes first so that bars cover it, the stops come last
  // so that their lines cross the bars.
  for (WallTime tTick : axis.Ticks()) {
    const double x = axis.X(tTick);
    // Above one day (86400 s) a time of day alone would be ambiguous, so the labels carry the date
    // too.
    strSvg += "<line class=\"grid\" x1=\"" + Number(x) + "\" x2=\"" + Number(x) + "\" y1=\"" + Number(TOP - 6) +
              "\" y2=\"" + Number(dBottom) + "\"/><text x=\"" + Number(x) + "\" y=\"" + Number(TOP - 10) +
              "\" text-anchor=\"middle\">" + E(axis.SpanSeconds() > 86400 ? words.formatTime(tTick) : words.formatClock(tTick)) +
              "</text>";
  }
  strSvg += "</g>";
  for (std::size_t i = 0; i < vecRouters.size(); ++i) strSvg += TimelineRow(vecRouters[i], i, axis, words);
  strSvg += TimelineStops(summary, axis, dBottom, words);
  return strSvg + "</svg>";
}

// Shows the first span of the phase if the line has several; a phase that did not run gets the
// empty cell's text.
std::string PhaseCell(const ReportLine& line, TimedPhase phase, const HtmlWords& words) {
  for (const PhaseSpan& span : line.vecPhases)
    if (span.phase == phase)
      return "<td>" + E(words.formatClock(span.tBegan) + " - " + words.formatClock(span.tEnded) + " (" +
                        Seconds(SecondsBetween(span.tBegan, span.tEnded)) + " s)") +
             "</td>";
  return Cell("", words);
}

std::string Timeline(const std::vector<RouterHistory>& vecRouters, const RolloutSummary& summary,
                     const HtmlWords& words) {
  std::string strHtml = SectionStart("timeline", words.strTimeline);
  strHtml += "<ul class=\"legend\">";
  // The swatch classes are built from the same TimedPhaseName as the bars, so both change
  // together.
  for (TimedPhase phase : PHASES)
    strHtml += std::string("<li><span class=\"swatch sw-") + TimedPhaseName(phase) + "\"></span>" +
               E(words.phaseName(phase)) + "</li>";
  strHtml += "<li><span class=\"swatch sw-run\"></span>" + E(words.strWholeRun) + "</li>";
  strHtml += "<li><span class=\"swatch sw-check\"></span>" + E(words.strCheck) + "</li>";
  strHtml += "<li>&#9675; " + E(words.strLeftOut) + "</li>";
  strHtml += "<li><span class=\"swatch sw-stop\"></span>" + E(words.strStop) + "</li></ul>";
  strHtml += "<figure><div class=\"scroll\">" + TimelineSvg(vecRouters, summary, words) + "</div><figcaption>" +
             E(words.strTimelineCaption) + "</figcaption></figure>";
  // The stops.
  strHtml += "<h3>" + E(words.strStops) + "</h3>";
  if (summary.vecStops.empty()) {
    strHtml += "<p id=\"stops-none\">" + E(words.strNoStops) + "</p>";
  } else {
    strHtml += TableHead("stops", words.strStops,
                         {{words.strStop, false}, {words.strStopAt, false}, {words.strLeftOutCount, true}});
    for (const StopMark& stop : summary.vecStops)
      strHtml += std::string("<tr data-cause=\"") + StopCauseName(stop.cause) + "\"><th scope=\"row\">" +
                 E(words.stopName(stop.cause)) + "</th>" + TimeCell(stop.tAt, words) + NumberCell(stop.nRoutersLeftOut) +
                 "</tr>";
    strHtml += "</tbody></table>";
  }
  // The same times as a table.
  std::vector<std::pair<std::string, bool>> vecColumns = {{words.strAddress, false}, {words.strRun, false},
                                                          {words.strResult, false}};
  for (TimedPhase phase : PHASES) vecColumns.push_back({words.phaseName(phase), false});
  // Closed until opened by the reader; it gives the drawing's times as text, for those who cannot
  // use the picture.
  strHtml += "<details><summary>" + E(words.strTimelineTable) + "</summary><div class=\"scroll\">" +
             TableHead("timeline-table", words.strTimelineTitle, vecColumns);
  for (const RouterHistory& router : vecRouters) {
    // Uses DrawnRuns like the drawing, so the table has a row for each run shown there.
    for (const ReportLine* pLine : DrawnRuns(router)) {
      strHtml += "<tr data-address=\"" + E(router.strAddress) + "\"><th scope=\"row\">" + E(router.strAddress) + "</th>";
      // A router left out has no start or duration worth showing, so the cell says when it was
      // left out instead.
      if (IsLeftOut(*pLine)) strHtml += "<td>" + E(words.strLeftOut + " " + words.formatTime(pLine->tEnded)) + "</td>";
      else strHtml += "<td>" + E(words.formatTime(pLine->tStarted) + " (" + Seconds(pLine->dSeconds) + " s)") + "</td>";
      strHtml += Cell(ResultName(pLine->result), words, ClassOf(pLine->result));
      // The same loop made the headings, so each phase falls under its own column.
      for (TimedPhase phase : PHASES) strHtml += PhaseCell(*pLine, phase, words);
      strHtml += "</tr>";
    }
  }
  return strHtml + "</tbody></table></div></details></section>";
}

// ---- the failures and the routers ---------------------------------------------

std::string CodeText(int nCode) {
  // Zero counts as no code; the empty text makes Cell show strNone.
  if (nCode == 0) return "";
  char sz[32];
  // Gives both forms, as codes are looked up in either: 5 becomes "5 (0x5)", -1 becomes "-1
  // (0xFFFFFFFF)". The longest text for a 32-bit int has 24 characters and fits the buffer.
  std::snprintf(sz, sizeof sz, "%d (0x%X)", nCode, static_cast<unsigned>(nCode));
  return sz;
}

std::string Failures(const std::vector<RouterHistory>& vecRouters, const HtmlWords& words) {
  // The rows are built first, because whether there are any decides between the table and the
  // sentence saying there were no failures.
  std::string strRows;
  for (const RouterHistory& router : vecRouters) {
    const Outcome outcome = OutcomeOf(router);
    // OutcomeOf decides what counts as a failure, so this list follows the same judgement as other
    // users of that function.
    if (outcome != Outcome::Failed && outcome != Outcome::Error) continue;
    const ReportLine& word = router.word;
    strRows += "<tr data-address=\"" + E(router.strAddress) + "\" data-result=\"" + ResultName(word.result) +
               "\"><th scope=\"row\">" + E(router.strAddress) + "</th>" + Cell(router.site.value_or(""), words) +
               Cell(ResultName(word.result), words, ClassOf(word.result)) + Cell(CodeText(word.nCode), words) +
               Cell(word.kind == LineKind::Upgrade ? PhaseName(word.phase) : "", words) +
               Cell(word.strMessage, words, "message") + "</tr>";
  }
  std::string strHtml = SectionStart("failures", words.strFailures);
  if (strRows.empty()) return strHtml + "<p id=\"failures-none\">" + E(words.strNoFailures) + "</p></section>";
  return strHtml + "<div class=\"scroll\">" +
         TableHead("failures-table", words.strFailures,
                   {{words.strAddress, false}, {words.strSite, false}, {words.strResult, false}, {words.strCode, false},
                    {words.strPhase, false}, {words.strMessage, false}},
                   true) +
         strRows + "</tbody></table></div></section>";
}

std::string Routers(const std::vector<RouterHistory>& vecRouters, const RolloutSummary& summary,
                    const HtmlWords& words) {
  std::string strHtml = SectionStart("routers", words.strRouters);
  // The filters work only with the script, which shows them.
  strHtml += "<div id=\"routers-filters\" class=\"filters\" role=\"search\" hidden><label for=\"filter-text\">" +
             E(words.strFilter) + "</label> <input type=\"search\" id=\"filter-text\" autocomplete=\"off\">" +
             "<fieldset><legend>" + E(words.strFilterResults) + "</legend>";
  // Offers a checkbox only for results that occur. Its value is pszName while the rows below carry
  // ResultName in data-result, so the two have to be the same text for filtering.
  for (const ResultInfo& info : ResultTable()) {
    auto it = summary.byResult.find(info.result);
    if (it == summary.byResult.end()) continue;
    strHtml += std::string("<label><input type=\"checkbox\" value=\"") + info.pszName + "\" checked> " + info.pszName +
               " (" + std::to_string(it->second) + ")</label>";
  }
  // The sentence travels as data, with its placeholders, so that the script needs no words of its
  // own. aria-live lets screen readers announce the changed count.
  strHtml += "</fieldset><p id=\"routers-shown\" aria-live=\"polite\" data-template=\"" + E(words.strShownTemplate) +
             "\"></p></div>";
  strHtml += "<div class=\"scroll\">" +
             TableHead("routers-table", words.strRoutersCaption,
                       {{words.strAddress, false}, {words.strSite, false}, {words.strResult, false}, {words.strPlan, false},
                        {words.strRevisionBefore, false}, {words.strRevisionAfter, false}, {words.strLastSeen, false},
                        {words.strHostAfter, false}, {words.strTrusts, false}, {words.strImages, true},
                        {words.strTries, true}, {words.strStarted, false}, {words.strEnded, false},
                        {words.strSeconds, true}},
                       true);
  for (const RouterHistory& router : vecRouters) {
    // Result, revisions before and after, times and duration come from this one line; plan, last
    // revision, trust, images and tries are taken from the router's history as a whole.
    const ReportLine& word = router.word;
    // The revisions before and after and the host's state are shown for an upgrade line only;
    // other kinds get the empty cell's text.
    const bool bUpgrade = word.kind == LineKind::Upgrade;
    // The cells must keep the order of the fourteen headings above. The built-in mark is added
    // only when onBuiltIn is known to be true; unknown is treated like no.
    strHtml += "<tr data-address=\"" + E(router.strAddress) + "\" data-result=\"" + ResultName(word.result) + "\">" +
               "<th scope=\"row\" data-sort=\"" + AddressKey(router.strAddress) + "\">" + E(router.strAddress) + "</th>" +
               Cell(router.site.value_or(""), words) + Cell(ResultName(word.result), words, ClassOf(word.result)) +
               Cell(router.plan ? PlanName(*router.plan) : "", words) +
               Cell(bUpgrade ? word.revisionBefore.value_or("") : "", words) +
               Cell(bUpgrade ? word.revisionAfter.value_or("") : "", words) +
               Cell(router.lastRevision ? *router.lastRevision + (router.onBuiltIn.value_or(false) ? " " + words.strBuiltIn : "")
                                        : "",
                    words, "nw") +
               Cell(bUpgrade ? HostAfterName(word.tftpHostAfter) : "", words) + Cell(words.trustName(router.trust), words) +
               NumberCell(router.nImagesReceived) + NumberCell(router.nTries) + TimeCell(word.tStarted, words) +
               TimeCell(word.tEnded, words) + "<td class=\"n\">" + Seconds(word.dSeconds) + "</td></tr>";
  }
  return strHtml + "</tbody></table></div></section>";
}

}  // namespace

std::string HtmlContentSecurityPolicy() {
  // base-uri and form-action are named because default-src does not cover them. Hashes admit the
  // style and script elements but no style attributes or inline handlers, so new markup here must
  // use classes. The text is unescaped; HtmlReport escapes it for the attribute.
  return "default-src 'none'; style-src 'sha256-" + HexToBase64(g_reportCss_sha256) + "'; script-src 'sha256-" +
         HexToBase64(g_reportJs_sha256) + "'; img-src 'none'; font-src 'none'; connect-src 'none'; base-uri 'none'; " +
         "form-action 'none'";
}

std::string HtmlReport(const std::vector<RouterHistory>& vecRouters, const RolloutSummary& summary,
                       const HtmlWords& words) {
  // The policy's meta element stands before the style, as a policy given this way applies only to
  // what follows it. The style is inserted unescaped with nothing added around it, since one extra
  // space or line break would change its hash.
  std::string strHtml = "<!DOCTYPE html>\n<html lang=\"" + E(words.strLang) + "\">\n<head>\n<meta charset=\"utf-8\">\n" +
                        "<meta http-equiv=\"Content-Security-Policy\" content=\"" + E(HtmlContentSecurityPolicy()) +
                        "\">\n<meta name=\"referrer\" content=\"no-referrer\">\n" +
                        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
                        E(words.strTitle) + "</title>\n<style>" + std::string(Asset(g_reportCss, g_reportCss_size)) +
                        "</style>\n</head>\n<body>\n<header><h1>" + E(words.strTitle) + "</h1>";
  for (const std::string& strLine : words.vecLead) strHtml += "<p class=\"lead\">" + E(strLine) + "</p>";
  // These targets are the ids passed to SectionStart; a renamed section has to be renamed here
  // too.
  strHtml += "</header>\n<nav aria-label=\"" + E(words.strContents) + "\"><ul><li><a href=\"#counts\">" +
             E(words.strCounts) + "</a></li><li><a href=\"#timeline\">" + E(words.strTimeline) +
             "</a></li><li><a href=\"#failures\">" + E(words.strFailures) + "</a></li><li><a href=\"#routers\">" +
             E(words.strRouters) + "</a></li></ul></nav>\n<main>\n";
  // The script comes last so that the tables already exist when it runs. Like the style it is
  // inserted byte for byte, so it must not contain its own closing tag.
  strHtml += Counts(summary, words) + "\n" + Timeline(vecRouters, summary, words) + "\n" + Failures(vecRouters, words) +
             "\n" + Routers(vecRouters, summary, words) + "\n</main>\n<footer><p>" + E(words.strFooter) +
             "</p></footer>\n<script>" + std::string(Asset(g_reportJs, g_reportJs_size)) + "</script>\n</body>\n</html>\n";
  return strHtml;
}

}  // namespace fleet
