/*
 * Turns the routers' histories into one JUnit document. Each router gets a verdict from OutcomeOf,
 * is counted once for its site and once for the whole rollout, and has its <testcase> appended to
 * the site's text. The suites are written after the last router, because the counts stand in an
 * opening tag that comes before the cases. Values taken from the histories pass through
 * EscapeMarkup on their way into the text.
 */
#include "fleet/junit_report.h"

#include <cstdio>
#include <ctime>
#include <map>

#include "fleet/markup_text.h"

namespace fleet {

namespace {

// A negative duration becomes "0.000"; 12.3456 becomes "12.346".
std::string Seconds(double dSeconds) {
  char sz[32];
  std::snprintf(sz, sizeof sz, "%.3f", dSeconds < 0 ? 0.0 : dSeconds);
  return sz;
}

// xs:dateTime without a zone, as the JUnit schema has it (UTC).
std::string Timestamp(WallTime tWhen) { return IsoUtc(tWhen).substr(0, 19); }

// The cast shows a negative code by its bit pattern: -1 gives "error -1 (0xFFFFFFFF)", 5 gives
// "error 5 (0x5)".
std::string CodeText(int nCode) {
  char sz[48];
  std::snprintf(sz, sizeof sz, "error %d (0x%X)", nCode, static_cast<unsigned>(nCode));
  return sz;
}

// The leading space lets calls be chained straight after an element's name. The value is escaped,
// the name is written as it is.
std::string Attribute(const char* pszName, const std::string& strValue) {
  return std::string(" ") + pszName + "=\"" + EscapeMarkup(strValue) + "\"";
}

// A passed router gets no verdict element, just its <system-out>, which is written for every
// verdict.
std::string TestCase(const RouterHistory& router, Outcome verdict) {
  const ReportLine& word = router.word;
  const std::string strSite = router.site.value_or("");
  std::string strXml = "    <testcase" + Attribute("name", router.strAddress) +
                       Attribute("classname", strSite.empty() ? "zb-firmcast" : "zb-firmcast." + strSite) +
                       Attribute("time", Seconds(word.dSeconds)) + ">\n";
  // Code 0 means there is no code to show, so the message stands alone.
  const std::string strMessage = word.nCode != 0 ? CodeText(word.nCode) + ": " + word.strMessage : word.strMessage;
  // A check that made a plan is typed by that plan, everything else by its result.
  const std::string strType = word.kind == LineKind::Check && word.plan ? PlanName(*word.plan) : ResultName(word.result);
  switch (verdict) {
    case Outcome::Passed: break;
    case Outcome::Skipped: strXml += "      <skipped" + Attribute("message", strMessage) + "/>\n"; break;
    case Outcome::Failed:
    case Outcome::Error: {
      const char* pszElement = verdict == Outcome::Failed ? "failure" : "error";
      strXml += std::string("      <") + pszElement + Attribute("message", strMessage) + Attribute("type", strType) +
                ">" + EscapeMarkup(strMessage) + "</" + pszElement + ">\n";
      break;
    }
  }
  std::string strFacts = "result: " + std::string(ResultName(word.result));
  // Phase, revisions and TFTP host are written for upgrade lines alone; "-" stands for a revision
  // not known.
  if (word.kind == LineKind::Upgrade) {
    strFacts += "\nphase: " + std::string(PhaseName(word.phase)) + "\nrevision before: " +
                word.revisionBefore.value_or("-") + "\nrevision after: " + word.revisionAfter.value_or("-") +
                "\ntftp host after: " + HostAfterName(word.tftpHostAfter);
  }
  if (router.plan) strFacts += "\nplan: " + std::string(PlanName(*router.plan));
  strFacts += "\nrevision last seen: " + router.lastRevision.value_or("-") +
              "\nimages received: " + std::to_string(router.nImagesReceived) +
              "\ntries: " + std::to_string(router.nTries) + "\n";
  strXml += "      <system-out>" + EscapeMarkup(strFacts) + "</system-out>\n";
  return strXml + "    </testcase>\n";
}

// Used once per site and once for the whole rollout; in the latter strCases stays empty.
struct SuiteCounts {
  int nTests = 0, nFailures = 0, nErrors = 0, nSkipped = 0;
  double dSeconds = 0;
  std::optional<WallTime> tFirst;
  std::string strCases;

  // A passed router raises nTests alone. The seconds are summed over routers, so two runs of 60 s
  // side by side count as 120 s.
  void Count(const RouterHistory& router, Outcome verdict) {
    ++nTests;
    if (verdict == Outcome::Failed) ++nFailures;
    if (verdict == Outcome::Error) ++nErrors;
    if (verdict == Outcome::Skipped) ++nSkipped;
    dSeconds += router.word.dSeconds;
    // Keeps the earliest start, whatever order the routers come in.
    if (!tFirst || router.word.tStarted < *tFirst) tFirst = router.word.tStarted;
  }
  // A suite's attributes carry its first start; <testsuites> has none.
  std::string Attributes(bool bTimestamp) const {
    return Attribute("tests", std::to_string(nTests)) + Attribute("failures", std::to_string(nFailures)) +
           Attribute("errors", std::to_string(nErrors)) + Attribute("skipped", std::to_string(nSkipped)) +
           Attribute("time", Seconds(dSeconds)) +
           (bTimestamp && tFirst ? Attribute("timestamp", Timestamp(*tFirst)) : "");
  }
};

}  // namespace

std::string JunitXml(const std::vector<RouterHistory>& vecRouters) {
  std::map<std::string, SuiteCounts> mapSuites;  // by site; "" sorts first
  SuiteCounts all;
  for (const RouterHistory& router : vecRouters) {
    const Outcome verdict = OutcomeOf(router);
    // The first router of a site creates its suite. A missing site and an empty one share the key
    // "".
    SuiteCounts& suite = mapSuites[router.site.value_or("")];
    suite.Count(router, verdict);
    all.Count(router, verdict);
    suite.strCases += TestCase(router, verdict);
  }
  // With no routers this is still a whole document, with zero counts and no suites.
  std::string strXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" + Attribute("name", "zb-firmcast") +
                       all.Attributes(false) + ">\n";
  for (const auto& [strSite, suite] : mapSuites) {
    strXml += "  <testsuite" + Attribute("name", strSite.empty() ? "(no site)" : strSite) + suite.Attributes(true) + ">\n" +
              suite.strCases + "  </testsuite>\n";
  }
  return strXml + "</testsuites>\n";
}

}  // namespace fleet
