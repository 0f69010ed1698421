// The report line: what one router's run (an upgrade or a check) ended
// with, as one JSON object on one line (JSON Lines), written whole when the
// run ends. The one definition of its keys, its form number and how it is
// written and read back; no password ever goes into it.
//
// Keys of every line: address, result, code, message, started, ended,
// seconds, tries, site, wave, stop, format. An upgrade's line adds bytes, resends,
// tftp_host_before, phase, tftp_host_after, revision_before,
// revision_after, phases, images_received and revision_last_seen (what the
// router went through, earlier runs included: router_past.h); a check's
// line adds plan, revision, tftp_host and rtt_ms (its "plan" key tells the
// two apart).
//
// "phases" holds when each part of the run the upgrade went through began
// and ended, in the order they began, each at most once:
//   "phases":{"console":{"began":"..Z","ended":"..Z"},"transfer":{..},
//             "flashing":{..},"verify":{..},"cleanup":{..}}
// ({} for a run that never began). A check's line has none: its started and
// ended are its one console session.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fleet/results.h"

namespace fleet {

// The form of the lines written now; the "format" key carries it, so that
// scripts can tell a line they know how to read. Lines of the forms before
// (1: no phase, tftp_host_after or format; 2: no tries or site; 3: no
// phases; 4 before images_received and revision_last_seen came) are read
// with those keys at their defaults.
inline constexpr int REPORT_FORMAT = 4;

using WallTime = std::chrono::system_clock::time_point;

struct TftpHostSetting {
  // "none", "address" or "any" (as the router said it); "unknown" when
  // "show tftp" could not be read whole
  std::string strMode;
  std::string strAddress;  // for "address", else empty
  bool operator==(const TftpHostSetting&) const = default;
};

// Where an upgrade's run ended.
enum class ReportPhase {
  NotStarted,  // a fleet's router that never began
  Console,
  Transfer,
  Flashing,
  Cleanup,
  Done,
};
const char* PhaseName(ReportPhase phase);
std::optional<ReportPhase> PhaseFromName(std::string_view strName);

// The parts of an upgrade's run that the line times ("phases").
enum class TimedPhase {
  Console,   // logging in and preparing the router
  Transfer,  // sending the image
  Flashing,  // every block acknowledged: the router writes its flash ROM
  Verify,    // logging in again until the new revision shows (--verify)
  Cleanup,   // setting the router's TFTP host back after a failure or stop
};
const char* TimedPhaseName(TimedPhase phase);
std::optional<TimedPhase> TimedPhaseFromName(std::string_view strName);

struct PhaseSpan {
  TimedPhase phase;
  WallTime tBegan;
  WallTime tEnded;
  bool operator==(const PhaseSpan&) const = default;
};

// The router's TFTP host afterwards, as far as the program knows.
enum class HostAfter {
  Unchanged,  // never sent
  ThisPc,
  None,
  Restored,  // the verify step set it back to tftp_host_before
  Unknown,
};
const char* HostAfterName(HostAfter after);
std::optional<HostAfter> HostAfterFromName(std::string_view strName);

enum class LineKind { Upgrade, Check };

// Why a rollout left a router out (never started it), as the line's "stop"
// names it: a failed canary, a wave's gate that did not hold (its share of
// routers done, or its soak), the failure limit, the end of the start
// window, an interrupt, a report line that could not be written. Unknown: a
// name this form does not know, or a line without "stop" whose message
// tells nothing.
enum class StopCause { Canary, WaveGate, FailureLimit, Window, Interrupt, ReportLost, Unknown };
const char* StopCauseName(StopCause cause);  // "canary", "wave-gate", ..., "report-lost", "unknown"

struct ReportLine {
  LineKind kind = LineKind::Upgrade;
  std::string strAddress;
  Result result = Result::Failed;
  int nCode = 0;
  std::string strMessage;  // UTF-8
  WallTime tStarted;
  WallTime tEnded;
  double dSeconds = 0;
  // How many times a fleet tried the router (--retry; 0: never started),
  // and its site (the fleet file's site=NAME; none: null).
  int nTries = 1;
  std::optional<std::string> site;
  // A rollout in waves: the router's wave (from 1); none without waves.
  std::optional<int> wave;
  // A router the rollout left out (phase not-started): why; none otherwise.
  std::optional<StopCause> stop;

  // An upgrade's facts.
  long long nBytes = 0;
  long long nResends = 0;
  std::optional<TftpHostSetting> tftpHostBefore;  // null when the run never read it
  ReportPhase phase = ReportPhase::NotStarted;
  HostAfter tftpHostAfter = HostAfter::Unchanged;
  // The revision the greeting showed before the run, and the one the verify
  // step read last; null where unknown (or not shown).
  std::optional<std::string> revisionBefore;
  std::optional<std::string> revisionAfter;
  // The parts of the run it went through, in the order they began (empty:
  // never began, or a line of an older form). Any writer of a line fills
  // them: the single run from what it watched, a fleet from its child's
  // phase lines.
  std::vector<PhaseSpan> vecPhases;
  // How many times the router received the image, this run and the earlier
  // lines of the report its rollout read; the last revision it was seen
  // with, this run's or else theirs (router_past.h).
  int nImagesReceived = 0;
  std::optional<std::string> revisionLastSeen;

  // A check's findings (kind Check).
  std::optional<Plan> plan;  // null: the check never ended
  std::optional<std::string> revision;
  std::optional<TftpHostSetting> tftpHost;
  std::optional<std::int64_t> rttMs;  // one console exchange, on the loop's clock

  int nFormat = REPORT_FORMAT;  // the form the line was written in (when read back)
};

// Sets the line's start and end, and its seconds as the time between them
// (never below 0).
void SetTimes(ReportLine& line, WallTime tStarted, WallTime tEnded);

// The line as one line of JSON (without its line end), in the current form.
std::string WriteReportLine(const ReportLine& line);

// The "tftp_host_before" object as JSON ({"mode":..,"address":..} or null),
// as the fleet's child tells it to its parent.
std::string TftpHostJson(const std::optional<TftpHostSetting>& setting);
std::optional<TftpHostSetting> ReadTftpHostJson(std::string_view strJson);

// Why a line could not be read.
enum class ReadFault {
  NotJson,         // no JSON object on the line
  NoAddress,       // no dotted-decimal "address"
  NoResult,        // no "result", or one no table knows
  BadField,        // a known key with a value of the wrong type
};

// Reads one line (without its line end) of any form. False with the
// fault when it is no report line.
bool ReadReportLine(std::string_view strLine, ReportLine& line, ReadFault& fault);

// Hands each line of a report's text that holds more than blanks to onLine,
// with its number (from 1), its line end and the blanks after it taken off;
// stops when onLine says false, and then says false too.
bool ForEachReportLine(std::string_view strText,
                       const std::function<bool(std::string_view strLine, int nLine)>& onLine);

// "2026-12-15T13:45:01.250Z"
std::string IsoUtc(WallTime tWhen);
std::optional<WallTime> ParseIsoUtc(std::string_view strText);

}  // namespace fleet
