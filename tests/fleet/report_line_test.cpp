// The report line's one schema: the form each kind of line is written in,
// every form read back, lines that are no report lines, the table of
// results, and which failed runs count as unreachable.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "console/console_errors.h"
#include "fleet/report_line.h"
#include "fleet/router_past.h"
#include "fleet/results.h"
#include "fleet/unreachable.h"

using namespace fleet;

namespace {

// The fraction of .250 is deliberate: the texts compared below would show a time that was cut to
// whole seconds or shifted by a few milliseconds.
const WallTime T0 = WallTime(std::chrono::milliseconds(1797342301250));

// The base line that the tests change. It sets only the address, the result, the code, the message
// and the times, so everything else keeps the struct's defaults, and the first test pins how those
// are written: phase not-started, one try, host unchanged, an upgrade's form. The message holds a
// line end and quotes so that escaping is exercised from the start.
ReportLine Upgrade() {
  ReportLine line;
  line.strAddress = "10.0.0.3";
  line.result = Result::Failed;
  line.nCode = 32894;
  line.strMessage = "line\none \"x\"";
  // SetTimes fills the start, the end and the seconds together, which keeps the three in step:
  // 1500 ms between the times is written as "seconds":1.5.
  SetTimes(line, T0, T0 + std::chrono::milliseconds(1500));
  return line;
}

// Uses EXPECT and not ASSERT because ASSERT can only return from a void function. After a failed
// read the caller still gets a line back and its own checks run on whatever that holds, so the
// first failure printed is the one to look at.
ReportLine Read(const std::string& strLine) {
  ReportLine line;
  ReadFault fault{};
  EXPECT_TRUE(ReadReportLine(strLine, line, fault)) << strLine;
  return line;
}

// The whole text is compared, so the order of the keys, the nulls for unknown values and the
// format number are all part of the check. A key added to an upgrade's line, or a new format
// number, means changing this string too.
TEST(ReportLine, AnUpgradesLineInItsForm) {
  ReportLine line = Upgrade();
  EXPECT_EQ(WriteReportLine(line),
            "{\"address\":\"10.0.0.3\",\"result\":\"failed\",\"code\":32894,\"message\":\"line\\none \\\"x\\\"\","
            "\"started\":\"2026-12-15T13:45:01.250Z\",\"ended\":\"2026-12-15T13:45:02.750Z\",\"seconds\":1.5,"
            "\"bytes\":0,\"resends\":0,\"tftp_host_before\":null,\"phase\":\"not-started\","
            "\"tftp_host_after\":\"unchanged\",\"revision_before\":null,\"revision_after\":null,\"phases\":{},"
            "\"images_received\":0,\"revision_last_seen\":null,\"tries\":1,\"site\":null,\"wave\":null,"
            "\"stop\":null,\"format\":4}");
  // Every fact survives the round trip.
  line.result = Result::Verified;
  // The values from here on differ from the defaults written above, for example 983040 bytes
  // against 0 and 3 tries against 1. A field that the reader dropped would fall back to its
  // default and show in the comparison.
  line.nBytes = 983040;
  line.nResends = 2;
  line.tftpHostBefore = TftpHostSetting{"address", "192.168.0.9"};
  line.phase = ReportPhase::Done;
  line.tftpHostAfter = HostAfter::Restored;
  line.revisionBefore = "3.01.07";
  line.revisionAfter = "3.02.15";
  line.nTries = 3;
  line.site = "tokyo";
  line.wave = 2;
  line.nImagesReceived = 2;
  line.revisionLastSeen = "3.02.15";
  const ReportLine back = Read(WriteReportLine(line));
  // Comparing the two written texts covers the written keys at once, but it would still pass if
  // the writer left a field out of both. The field checks that follow close that gap for the ones
  // they name.
  EXPECT_EQ(WriteReportLine(back), WriteReportLine(line));
  EXPECT_EQ(back.kind, LineKind::Upgrade);
  EXPECT_EQ(back.tStarted, line.tStarted);
  EXPECT_EQ(back.tEnded, line.tEnded);
  EXPECT_EQ(back.tftpHostBefore, line.tftpHostBefore);
  // The "-" stands in for a missing value, so an empty optional fails the comparison with a
  // readable text and is never dereferenced.
  EXPECT_EQ(back.site.value_or("-"), "tokyo");
  EXPECT_EQ(back.wave, 2);
  EXPECT_EQ(back.nImagesReceived, 2);
  EXPECT_EQ(back.revisionLastSeen.value_or("-"), "3.02.15");
  EXPECT_EQ(back.nFormat, REPORT_FORMAT);
}

// Takes a router that was never started, hence zero tries, through the causes a stop can have. The
// cause is written by name, and an absent cause, an unknown name and a value of the wrong type
// must stay three different things to the reader.
TEST(ReportLine, ALeftOutRoutersStopIsNamedAndEveryNameReadsBack) {
  ReportLine line = Upgrade();
  line.result = Result::Interrupted;
  line.nTries = 0;
  line.wave = 3;
  for (StopCause cause : {StopCause::Canary, StopCause::WaveGate, StopCause::FailureLimit, StopCause::Window,
                          StopCause::Interrupt, StopCause::ReportLost}) {
    line.stop = cause;
    const std::string strLine = WriteReportLine(line);
    // The text searched for starts at the wave and ends with the comma after the stop, so it pins
    // the order of the two keys and a complete name: a longer name that merely begins the same
    // would not match.
    EXPECT_NE(strLine.find(std::string("\"wave\":3,\"stop\":\"") + StopCauseName(cause) + "\","), std::string::npos)
        << strLine;
    EXPECT_EQ(Read(strLine).stop, cause);
  }
  // The loop takes its names from StopCauseName on the expected side as well, so renaming a cause
  // would go unnoticed there. These two literals hold the spelling that reports already written
  // depend on.
  EXPECT_EQ(std::string(StopCauseName(StopCause::WaveGate)), "wave-gate");
  EXPECT_EQ(std::string(StopCauseName(StopCause::ReportLost)), "report-lost");
  // A reason of a later form is no fault; a stop of another type is.
  EXPECT_EQ(Read("{\"address\":\"10.0.0.1\",\"result\":\"interrupted\",\"stop\":\"moon-phase\"}").stop,
            StopCause::Unknown);
  // A line without the key has no stop at all. That differs from the unknown name above, which
  // does yield a value, StopCause::Unknown.
  EXPECT_FALSE(Read("{\"address\":\"10.0.0.1\",\"result\":\"interrupted\"}").stop);
  ReportLine bad;
  ReadFault fault{};
  // Types are strict and nothing is converted: the number 7 is no stop and the string "2" is no
  // wave, and either one makes the whole line unreadable. Tolerance covers unknown names only.
  EXPECT_FALSE(ReadReportLine("{\"address\":\"10.0.0.1\",\"result\":\"ok\",\"stop\":7}", bad, fault));
  EXPECT_FALSE(ReadReportLine("{\"address\":\"10.0.0.1\",\"result\":\"ok\",\"wave\":\"2\"}", bad, fault));
}

// The kind selects the form. A check's line has plan, revision, tftp_host and rtt_ms where an
// upgrade's has bytes through revision_last_seen, while the keys before them and those from tries
// on are shared.
TEST(ReportLine, ACheckLineCarriesThePlanAndNullWhereUnknown) {
  ReportLine check = Upgrade();
  check.kind = LineKind::Check;
  check.result = Result::Ok;
  check.nCode = 0;
  check.strMessage = "A router answered";
  check.plan = Plan::Upgrade;
  check.revision = "3.01.07";
  check.tftpHost = TftpHostSetting{"address", "192.168.0.7"};
  check.rttMs = 4;
  EXPECT_EQ(WriteReportLine(check),
            "{\"address\":\"10.0.0.3\",\"result\":\"ok\",\"code\":0,\"message\":\"A router answered\","
            "\"started\":\"2026-12-15T13:45:01.250Z\",\"ended\":\"2026-12-15T13:45:02.750Z\",\"seconds\":1.5,"
            "\"plan\":\"upgrade\",\"revision\":\"3.01.07\",\"tftp_host\":{\"mode\":\"address\",\"address\":"
            "\"192.168.0.7\"},\"rtt_ms\":4,\"tries\":1,\"site\":null,\"wave\":null,\"stop\":null,\"format\":4}");
  const ReportLine back = Read(WriteReportLine(check));
  EXPECT_EQ(back.kind, LineKind::Check);
  EXPECT_EQ(back.plan, Plan::Upgrade);
  EXPECT_EQ(back.rttMs.value_or(-1), 4);

  // A check that learned nothing still writes its four keys as null and does not leave them out.
  ReportLine nothing = Upgrade();
  nothing.kind = LineKind::Check;
  const std::string strNothing = WriteReportLine(nothing);
  EXPECT_NE(strNothing.find("\"plan\":null,\"revision\":null,\"tftp_host\":null,\"rtt_ms\":null,"), std::string::npos)
      << strNothing;
  // No key in the line names its kind, so the reader has to recognise a check from its form even
  // when the plan, the revision, the host and the round trip are all null.
  EXPECT_EQ(Read(strNothing).kind, LineKind::Check);
  EXPECT_FALSE(Read(strNothing).plan);
}

// Phases are written as one object keyed by name. Readers of JSON need not keep the order of keys,
// so the order of the phases has to come from their times.
TEST(ReportLine, ThePhasesOfARunInTheOrderTheyBegan) {
  using std::chrono::milliseconds;
  ReportLine line = Upgrade();
  line.result = Result::Verified;
  // Each phase ends at the moment the next begins, as in an unbroken run. Counted from
  // 13:45:01.250, the console's 900 ms end at 13:45:02.150 and the transfer's 61000 ms at
  // 13:46:02.250.
  line.vecPhases = {{TimedPhase::Console, T0, T0 + milliseconds(900)},
                    {TimedPhase::Transfer, T0 + milliseconds(900), T0 + milliseconds(61000)},
                    {TimedPhase::Flashing, T0 + milliseconds(61000), T0 + milliseconds(90500)},
                    {TimedPhase::Verify, T0 + milliseconds(90500), T0 + milliseconds(120250)}};
  const std::string strLine = WriteReportLine(line);
  EXPECT_NE(strLine.find("\"phases\":{\"console\":{\"began\":\"2026-12-15T13:45:01.250Z\",\"ended\":"
                         "\"2026-12-15T13:45:02.150Z\"},\"transfer\":{\"began\":\"2026-12-15T13:45:02.150Z\",\"ended\":"
                         "\"2026-12-15T13:46:02.250Z\"},\"flashing\":{"),
            std::string::npos)
      << strLine;
  // This compares whole spans, phase and both times, so it also shows that milliseconds survive
  // and that the vector comes back in the same order.
  EXPECT_EQ(Read(strLine).vecPhases, line.vecPhases);
  // A clean-up after a failed transfer; the keys in any order are read in
  // the order the phases began, and a phase of a later form is passed over.
  const ReportLine back = Read(
      "{\"address\":\"10.0.0.4\",\"result\":\"failed\",\"phases\":{\"cleanup\":{\"began\":\"2026-12-15T13:46:00Z\","
      "\"ended\":\"2026-12-15T13:46:01Z\"},\"reboot\":{},\"console\":{\"began\":\"2026-12-15T13:45:00Z\",\"ended\":"
      "\"2026-12-15T13:45:01Z\"},\"transfer\":{\"began\":\"2026-12-15T13:45:01Z\",\"ended\":\"2026-12-15T13:46:00Z\"}},"
      "\"format\":4}");
  // Three and not four: "reboot" is an unknown name and is passed over before its missing times
  // could count as a fault. A known phase without its end is a BadField, as the table of
  // unreadable lines shows. ASSERT stops here because the next lines index the vector.
  ASSERT_EQ(back.vecPhases.size(), 3u);
  EXPECT_EQ(back.vecPhases[0].phase, TimedPhase::Console);
  EXPECT_EQ(back.vecPhases[1].phase, TimedPhase::Transfer);
  EXPECT_EQ(back.vecPhases[2].phase, TimedPhase::Cleanup);
  EXPECT_EQ(back.vecPhases[2].tEnded - back.vecPhases[2].tBegan, milliseconds(1000));
  // A check's line carries none.
  ReportLine check = line;
  // The copy still holds the four phases, so this shows that the check's form leaves the key out
  // even when there is something to write.
  check.kind = LineKind::Check;
  EXPECT_EQ(WriteReportLine(check).find("phases"), std::string::npos);
}

TEST(ReportLine, WhatARouterSaysIsEscapedAndNeverBreaksTheLine) {
  ReportLine line = Upgrade();
  // Control bytes, a terminal's escape sequences and bytes that are no
  // UTF-8 (a hostile router's message): the line stays one line of JSON.
  line.strMessage = std::string("\x1b]0;title\x07\x1b[2J\r\n\x01 \xff\xfe end");
  const std::string strLine = WriteReportLine(line);
  // The length 5 belongs to the five bytes in the literal and has to change with them. None of
  // them may appear raw: a line end would split the report line in two, and an escape byte would
  // act on a terminal that shows the report.
  EXPECT_EQ(strLine.find_first_of(std::string("\x1b\x07\r\n\x01", 5)), std::string::npos) << strLine;
  EXPECT_NE(strLine.find("\\u001b]0;title\\u0007\\u001b[2J\\r\\n\\u0001 "), std::string::npos) << strLine;
  // A search from the end that may start only at position 0 is a test for a prefix. The control
  // bytes come back exactly as the router sent them: escaping protects the line, it does not
  // change the message.
  EXPECT_EQ(Read(strLine).strMessage.rfind("\x1b]0;title\x07", 0), 0u);
}

TEST(ReportLine, TheFormsBeforeAreRead) {
  // Form 1: no phase, tftp_host_after, tries, site or format; form 2: no
  // tries or site.
  const ReportLine one = Read(
      "{\"address\":\"10.0.0.1\",\"result\":\"ok\",\"code\":0,\"message\":\"\",\"started\":\"2026-11-01T10:00:00.000Z\","
      "\"ended\":\"2026-11-01T10:02:00.500Z\",\"seconds\":120.500,\"bytes\":983040,\"resends\":0,"
      "\"tftp_host_before\":{\"mode\":\"none\",\"address\":\"\"}}");
  // A missing format key means form 1, the form from before the key existed. The reader must keep
  // the number it found or inferred and not put REPORT_FORMAT in its place.
  EXPECT_EQ(one.nFormat, 1);
  EXPECT_EQ(one.result, Result::Ok);
  // With no phase in the line, a result of ok is enough to place the end of the run at Done. The
  // host's state cannot be inferred that way, so it becomes Unknown and not the Unchanged that a
  // new line starts with.
  EXPECT_EQ(one.phase, ReportPhase::Done);
  EXPECT_EQ(one.tftpHostAfter, HostAfter::Unknown);
  EXPECT_EQ(one.nTries, 1);
  EXPECT_FALSE(one.site);
  // The length is read from the key and the times are parsed separately. They agree: 10:00:00.000
  // to 10:02:00.500 is 120.5 seconds or 120500 ms.
  EXPECT_DOUBLE_EQ(one.dSeconds, 120.5);
  EXPECT_EQ(one.tEnded - one.tStarted, std::chrono::milliseconds(120500));

  const ReportLine two = Read(
      "{\"address\":\"10.0.0.2\",\"result\":\"failed\",\"code\":33074,\"message\":\"x\",\"phase\":\"console\","
      "\"tftp_host_after\":\"unchanged\",\"format\":2}");
  // This line also lacks the times and the byte count, and it still reads: a missing key is no
  // fault unless it is the address or the result.
  EXPECT_EQ(two.nFormat, 2);
  EXPECT_EQ(two.phase, ReportPhase::Console);
  EXPECT_EQ(two.tftpHostAfter, HostAfter::Unchanged);
  EXPECT_EQ(two.nCode, 33074);

  // Form 3: everything but the phases.
  const ReportLine three = Read(
      "{\"address\":\"10.0.0.3\",\"result\":\"verified\",\"code\":0,\"message\":\"\",\"phase\":\"done\","
      "\"tftp_host_after\":\"this-pc\",\"revision_before\":\"3.01.07\",\"revision_after\":\"3.02.15\",\"tries\":2,"
      "\"site\":\"osaka\",\"format\":3}");
  EXPECT_EQ(three.nFormat, 3);
  // Absent phases give an empty vector. That is not the same as a "phases" value of the wrong
  // type, such as an array, which is a fault.
  EXPECT_TRUE(three.vecPhases.empty());
  EXPECT_EQ(three.revisionAfter.value_or(""), "3.02.15");
  EXPECT_EQ(three.nTries, 2);
}

// Pairs each bad line with the fault that must be reported for it. Text that is no JSON object is
// NotJson, then a usable address and a known result are required, and a wrong value under another
// key is BadField.
TEST(ReportLine, LinesThatAreNoReportLines) {
  const struct {
    const char* pszLine;
    ReadFault fault;
  } cases[] = {
      {"{\"address\":\"10.0.0.1\",\"result\":\"ok\"", ReadFault::NotJson},  // cut short
      {"10.0.0.1 ok", ReadFault::NotJson},
      {"\x1b[2J{\"address\":\"10.0.0.1\",\"result\":\"ok\"}", ReadFault::NotJson},
      {"[\"10.0.0.1\",\"ok\"]", ReadFault::NotJson},
      {"{\"result\":\"ok\"}", ReadFault::NoAddress},
      {"{\"address\":\"router1\",\"result\":\"ok\"}", ReadFault::NoAddress},
      {"{\"address\":10,\"result\":\"ok\"}", ReadFault::NoAddress},
      {"{\"address\":\"127.0.0.1\\u0000\\u001b[2J\",\"result\":\"ok\"}", ReadFault::NoAddress},
      {"{\"address\":\"10.0.0.1\"}", ReadFault::NoResult},
      {"{\"address\":\"10.0.0.1\",\"result\":\"fine\"}", ReadFault::NoResult},
      {"{\"address\":\"10.0.0.1\",\"result\":\"ok\",\"code\":\"x\"}", ReadFault::BadField},
      {"{\"address\":\"10.0.0.1\",\"result\":\"ok\",\"phase\":\"lunch\"}", ReadFault::BadField},
      {"{\"address\":\"10.0.0.1\",\"result\":\"ok\",\"started\":\"yesterday\"}", ReadFault::BadField},
      {"{\"address\":\"10.0.0.1\",\"result\":\"ok\",\"tftp_host_before\":\"none\"}", ReadFault::BadField},
      {"{\"address\":\"10.0.0.1\",\"result\":\"ok\",\"plan\":\"later\"}", ReadFault::BadField},
      {"{\"address\":\"10.0.0.1\",\"result\":\"ok\",\"phases\":[]}", ReadFault::BadField},
      {"{\"address\":\"10.0.0.1\",\"result\":\"ok\",\"phases\":{\"console\":{\"began\":\"2026-12-15T13:45:00Z\"}}}",
       ReadFault::BadField},
      {"{\"address\":\"10.0.0.1\",\"result\":\"ok\",\"phases\":{\"console\":{\"began\":\"2026-12-15T13:45:02Z\","
       "\"ended\":\"2026-12-15T13:45:01Z\"}}}",
       ReadFault::BadField},  // ends before it began
  };
  for (const auto& c : cases) {
    // A new line and a new fault for each row, so nothing read from one row can carry over into
    // the next. The text of the row is streamed to tell which one failed.
    ReportLine line;
    ReadFault fault{};
    EXPECT_FALSE(ReadReportLine(c.pszLine, line, fault)) << c.pszLine;
    EXPECT_EQ(fault, c.fault) << c.pszLine;
  }
}

// The object stands alone here, outside a report line. An empty optional is written as null and
// null reads back as empty. Reading reports no fault: null, a missing mode and text that is cut
// short all give an empty optional, while an empty address beside a mode is kept.
TEST(ReportLine, TheChildsTftpHostObject) {
  EXPECT_EQ(TftpHostJson(TftpHostSetting{"address", "10.0.0.9"}), "{\"mode\":\"address\",\"address\":\"10.0.0.9\"}");
  EXPECT_EQ(TftpHostJson(std::nullopt), "null");
  EXPECT_EQ(ReadTftpHostJson("{\"mode\":\"any\",\"address\":\"\"}"), (TftpHostSetting{"any", ""}));
  EXPECT_FALSE(ReadTftpHostJson("null"));
  EXPECT_FALSE(ReadTftpHostJson("{\"address\":\"1.2.3.4\"}"));
  EXPECT_FALSE(ReadTftpHostJson("{\"mode\":"));
}

// Checks the table against its lookups in both directions, so a row whose name or value is wrong
// shows up without a test of its own.
TEST(Results, OneTableOfNames) {
  std::set<std::string> names, done, written;
  for (const ResultInfo& info : ResultTable()) {
    // The insert reports false for a name that is already in the set. Two results with one name
    // could not be told apart when a report is read back.
    EXPECT_TRUE(names.insert(info.pszName).second) << info.pszName;
    EXPECT_EQ(ResultFromName(info.pszName), info.result);
    EXPECT_STREQ(ResultName(info.result), info.pszName);
    if (info.resultClass == ResultClass::Done) done.insert(info.pszName);
    if (info.bImageWritten) written.insert(info.pszName);
  }
  // The two properties are independent, which is why there are two sets: skipped is done without
  // an image written, and not-verified has the image written without being done. A new result that
  // has either property must be added here. The extra parentheses keep the commas in the braces
  // from splitting the macro's arguments.
  EXPECT_EQ(done, (std::set<std::string>{"ok", "skipped", "verified"}));
  EXPECT_EQ(written, (std::set<std::string>{"ok", "verified", "not-verified", "verify-timeout", "verify-unknown"}));
  EXPECT_EQ(InfoOf(Result::Timeout).resultClass, ResultClass::TimedOut);
  EXPECT_EQ(InfoOf(Result::Interrupted).resultClass, ResultClass::Interrupted);
  EXPECT_EQ(InfoOf(Result::Refused).resultClass, ResultClass::Refused);
  // That is the name of a phase, and the lookup must not accept it as a result.
  EXPECT_FALSE(ResultFromName("not-started"));
  for (const PlanInfo& info : PlanTable()) EXPECT_EQ(PlanFromName(info.pszName), info.plan);
}

// Four conditions must hold together: the result is Failed, the code is a connection's error, the
// phase is Console and no TFTP host was read. Each of the last four rows breaks exactly one of
// them, so a condition that got lost points to its row.
TEST(Unreachable, FailedAtTheConsoleWithAConnectionsErrorBeforeTheTftpHostWasRead) {
  const struct {
    Result result;
    int nCode;
    ReportPhase phase;
    bool bHostRead;
    bool bUnreachable;
  } cases[] = {
      {Result::Failed, ERR_CONSOLE_OPEN, ReportPhase::Console, false, true},
      {Result::Failed, ERR_CONNECTION_REFUSED, ReportPhase::Console, false, true},
      {Result::Failed, ERR_NO_ROUTER_REPLY, ReportPhase::Console, false, true},
      {Result::Failed, ERR_SERVER_CLOSED, ReportPhase::Console, false, true},
      {Result::Failed, ERR_BAD_LOGIN_PASSWORD, ReportPhase::Console, false, false},  // it answered
      {Result::Failed, ERR_CONSOLE_OPEN, ReportPhase::Transfer, false, false},
      {Result::Failed, ERR_SERVER_CLOSED, ReportPhase::Console, true, false},
      {Result::Interrupted, ERR_CONSOLE_OPEN, ReportPhase::Console, false, false},
  };
  for (const auto& c : cases) {
    ReportLine line = Upgrade();
    line.result = c.result;
    line.nCode = c.nCode;
    line.phase = c.phase;
    // Whether a setting is present is what counts, not what it says. Even a host of mode "none"
    // with an empty address had to be read from the router, so the router was reached.
    if (c.bHostRead) line.tftpHostBefore = TftpHostSetting{"none", ""};
    EXPECT_EQ(IsUnreachable(line), c.bUnreachable) << c.nCode << " " << PhaseName(c.phase);
  }
}

// Whether a line's run delivered the image, by where it ended: the result
// alone does not say it (a run stopped in its verify, a router held back by
// a resume).
TEST(RouterPast, TheImageWentOverOnceTheRunWasPastTheTransfer) {
  // Interrupted appears with both answers, so the phase has to decide: Flashing and Done mean that
  // the image went over. The rows with Skipped and NotVerified show that neither field is enough
  // alone: Skipped ends at Done with nothing sent, and NotVerified has bImageWritten set in the
  // table of results yet sent nothing when it ended at the console.
  const struct {
    Result result;
    ReportPhase phase;
    bool bReceived;
  } cases[] = {
      {Result::Ok, ReportPhase::Done, true},
      {Result::Verified, ReportPhase::Done, true},
      {Result::VerifyTimeout, ReportPhase::Done, true},
      {Result::Interrupted, ReportPhase::Done, true},      // stopped while the router restarted
      {Result::Interrupted, ReportPhase::Flashing, true},  // stopped while it wrote its flash ROM
      {Result::Failed, ReportPhase::Flashing, true},       // its final answer never came
      {Result::Timeout, ReportPhase::Flashing, true},
      {Result::Skipped, ReportPhase::Done, false},         // on the built-in revision already
      {Result::NotVerified, ReportPhase::Console, false},  // held back by a resume: nothing sent
      {Result::Failed, ReportPhase::Transfer, false},
      {Result::Interrupted, ReportPhase::Cleanup, false},
      {Result::Refused, ReportPhase::Console, false},
      {Result::Interrupted, ReportPhase::NotStarted, false},
  };
  for (const auto& c : cases) {
    ReportLine line = Upgrade();
    line.result = c.result;
    line.phase = c.phase;
    EXPECT_EQ(ImageReceived(line), c.bReceived) << ResultName(c.result) << " " << PhaseName(c.phase);
  }
  // A check never sends an image. Even with the phase forced to Done, which would count for most
  // results of an upgrade, the kind must rule it out.
  ReportLine check = Upgrade();
  check.kind = LineKind::Check;
  check.phase = ReportPhase::Done;
  EXPECT_FALSE(ImageReceived(check));
}

// A router's lines in their order: the count of images and the last
// revision seen, carried onto its next line; a line that saw nothing keeps
// what the earlier ones saw, and what a line carried counts as well.
TEST(RouterPast, EarlierLinesAreCarriedOntoTheNext) {
  RouterPast past;
  ReportLine flashed = Upgrade();
  flashed.result = Result::Interrupted;
  flashed.phase = ReportPhase::Done;
  flashed.revisionBefore = "3.01.07";
  // CarryPast comes first and AddToPast after the line is complete. The past is still empty, so
  // the count of 1 is this run's own image: it was interrupted, but at Done. The revision comes
  // from revisionBefore, since none was read afterwards.
  CarryPast(past, flashed);
  EXPECT_EQ(flashed.nImagesReceived, 1);
  EXPECT_EQ(flashed.revisionLastSeen.value_or("-"), "3.01.07");
  // The line now holds a count that includes its own image. The past must take over that 1 and not
  // add the image again, or the next line would carry 2.
  AddToPast(past, flashed);

  // This run adds neither an image nor a revision, so both values written into it can only come
  // from the past.
  ReportLine unreachable = Upgrade();  // failed at the console, nothing seen
  unreachable.phase = ReportPhase::Console;
  CarryPast(past, unreachable);
  EXPECT_EQ(unreachable.nImagesReceived, 1);
  EXPECT_EQ(unreachable.revisionLastSeen.value_or("-"), "3.01.07");
  EXPECT_NE(WriteReportLine(unreachable).find("\"images_received\":1,\"revision_last_seen\":\"3.01.07\","),
            std::string::npos);
  AddToPast(past, unreachable);
  EXPECT_EQ(past.lastResult, Result::Failed);

  ReportLine check = Upgrade();
  check.kind = LineKind::Check;
  check.revision = "3.02.15";
  // Only the revision moves on, from 3.01.07 to 3.02.15, because a check does read it from the
  // router.
  AddToPast(past, check);
  EXPECT_EQ(past.lastResult, Result::Failed);  // a check is no upgrade
  EXPECT_EQ(past.revisionLastSeen.value_or("-"), "3.02.15");
  // The past holds one image at this point, and the check's count must stay 0 all the same.
  CarryPast(past, check);
  EXPECT_EQ(check.nImagesReceived, 0);  // a check's line has no such keys

  // A line written from another report carries more than this one holds.
  RouterPast fresh;
  ReportLine carried = Upgrade();
  // The fresh past starts at 0 and this line's own run sent nothing, so the 2 can only be what the
  // line carried. Without this, a router's count would start again whenever a new report is begun.
  carried.nImagesReceived = 2;
  carried.revisionLastSeen = "3.01.07";
  AddToPast(fresh, carried);
  EXPECT_EQ(fresh.nImagesReceived, 2);
  EXPECT_EQ(fresh.revisionLastSeen.value_or("-"), "3.01.07");
}

// Writing gives three digits of fraction, while reading takes fewer or none. A text that is no
// time gives an empty optional.
TEST(IsoTime, WrittenAndReadInMilliseconds) {
  EXPECT_EQ(IsoUtc(T0), "2026-12-15T13:45:01.250Z");
  EXPECT_EQ(ParseIsoUtc("2026-12-15T13:45:01.250Z"), T0);
  // The fraction is a decimal part and not a number of milliseconds: .25 is 250 ms. Read as a
  // plain integer it would give 25 ms.
  EXPECT_EQ(ParseIsoUtc("2026-12-15T13:45:01.25Z"), T0);
  EXPECT_EQ(ParseIsoUtc("2026-12-15T13:45:01Z"), T0 - std::chrono::milliseconds(250));
  // The rows are a point with no digits after it, a space for the T, month 13, a character after
  // the Z, no Z at all and the empty text. The whole text must match, so a valid start is not
  // enough.
  for (const char* psz : {"2026-12-15T13:45:01.Z", "2026-12-15 13:45:01.250Z", "2026-13-15T13:45:01.250Z",
                          "2026-12-15T13:45:01.250Z!", "2026-12-15T13:45:01.250", ""})
    EXPECT_FALSE(ParseIsoUtc(psz)) << psz;
}

}  // namespace
