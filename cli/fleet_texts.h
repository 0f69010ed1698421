// What the fleet mode (upgrade --routers) says to a person, UTF-8, in the
// language chosen (cli_language.h) like the rest of the command line. What
// machines read stays as it is: the report's keys and result values, the
// child's lines and the form "error <code> (0x<hex>): <text>".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cli/fleet_table.h"
#include "fleet/event_hooks.h"
#include "fleet/fleet_file.h"
#include "fleet/fleet_words.h"
#include "fleet/live_outputs.h"
#include "fleet/report_history.h"
#include "fleet/resume_report.h"

namespace cli {

// The table's status column, and the result column of a router that ended.
extern const char* const& TEXT_WAITING;             // not yet started
extern const char* const& TEXT_STARTING;            // started, no status text yet
extern const char* const& TEXT_NOT_STARTED;         // ended by Ctrl-C before it started
extern const char* const& TEXT_RESULT_OK;
extern const char* const& TEXT_RESULT_INTERRUPTED;
extern const char* const& TEXT_RESULT_KILLED;       // stopped by the second Ctrl-C
// The plain line of a router whose run's process has started.
extern const char* const& TEXT_STARTED;
// The plain line of a router whose run died before the flash write: its
// TFTP host is set back to none by a clean-up alone.
extern const char* const& TEXT_CLEANUP_AFTER_DEATH;
// The first Ctrl-C, as a plain line.
extern const char* const& TEXT_FLEET_INTERRUPTED;
// Begins the plain lines about the whole fleet (the others begin with an address).
extern const char* const& TEXT_FLEET_PREFIX;

// "中断、error 33074 (0x8132): ..." (a failure had ended the run before the interrupt).
std::string InterruptedAfterErrorText(const std::string& strErrorLine);
// The flash-write wait so far, "書き込み待ち 42/180 s": short enough that the
// table's result column shows it whole on a terminal of 100 columns.
std::string FlashWaitText(int nSeconds);
// A router that ended well, with its time: "成功 (12.3 秒)".
std::string OkWithSecondsText(double dSeconds);
// The line standing for the routers a short terminal has no room for.
std::string MoreRoutersText(size_t nHidden);
// The summary: counts by phase (refused, timed out and interrupted only
// when any) and the time elapsed.
std::string SummaryText(const FleetCounts& counts, int nElapsedSeconds);

// What stops upgrade --routers before a router is started.
std::string SeparateAdminNeedsAdminText(const std::string& strFile, int nLine);
extern const char* const& TEXT_NO_OWN_FILE;
// The routers still writing their flash ROM when the fleet was stopped.
std::string FlashingRoutersText(const std::vector<std::string>& vecAddresses);
std::string CannotMakePipeText(const std::string& strWhy);
std::string PollFailedText(const std::string& strWhy);

// A router waiting to be tried again (--retry): its try to come, of how
// many (0: tried until --retry-until), and the seconds until then.
std::string RetryWaitText(int nNextTry, int nTries, int nSeconds);

// A rollout in waves and its waits, for the plain lines and the live
// table's status and summary: "wave 2/4"; a router waiting for its wave; a
// wave that begins; the window not yet open ("waiting for the window: opens
// at 03:00, in 1:23:45"); a wave's soak; a soak's check of one router.
std::string WaveText(int nWave, int nWaves);
std::string WaitingForWaveText(int nWave);
std::string WaveStartedText(int nWave, int nWaves, size_t nRouters);
std::string WindowWaitText(const std::string& strOpens, int nSeconds);
std::string SoakWaitText(int nWave, int nSeconds);
extern const char* const& TEXT_SOAK_CHECK;
extern const char* const& TEXT_NO_CHECK_RESULT;  // a check's run that ended without its line
std::string SoakPassedText(const std::string& strRevision);
std::string SoakFailedText(const std::string& strWhat);
// The moment for people as the waits name it: "03:00" within a day,
// "2026-12-16 03:00" beyond (with its seconds when it has some).
std::string MomentText(fleet::WallTime tWhen, fleet::WallTime tNow);
// Which stop a never-started router's message names, in either language
// (a report written in the other one): canary, failure limit, window, the
// interrupt; Unknown for any other message.
fleet::StopCause NotStartedCauseOf(std::string_view strMessage);
// The summary's lines on a rollout that stopped starting routers: why, and
// how many were left; then each router that stopped it, with its result.
std::string CanaryStoppedText(size_t nNotStarted);
std::string FailureLimitStoppedText(const std::string& strLimit, size_t nNotStarted);
std::string TimeStoppedText(const std::string& strWhen, size_t nNotStarted);
std::string ReportLostStoppedText(size_t nNotStarted);
// A wave's gate: its share done against the one needed, or its soak.
std::string WaveGateStoppedText(const fleet::WaveGateVerdict& gate, size_t nNotStarted);
std::string StoppedByText(const std::string& strResult);
// The report is missing the lines of these routers.
std::string WithoutLineText(const std::vector<std::string>& vecAddresses);
// The check fleet's summary of its plans:
// "plans: upgrade 3  skip 1  refuse 3  unreachable 1".
std::string PlanCountsText(int nUpgrade, int nSkip, int nRefuse, int nUnreachable);

// --resume and report: a line of a report that is no report line.
std::string ResumeLineUnreadableText(const std::string& strPath, int nLine);
// What is left to do: done routers skipped, routers to run.
std::string ResumeCountsText(size_t nDone, size_t nLeft);
// What is wrong with the earlier report, as the program says it.
std::string ResumeErrorText(const std::string& strPath, const fleet::ResumeError& error);
// --stop-starting-at names a moment that has passed.
std::string StopTimePastText(const std::string& strWhen);
// --waves ends short of the fleet (its last step a count below it).
std::string WavesShortText(int nLastStep, size_t nRouters);

// A fault of the fleet file's text, "3 行目: ..." (a line's fault begins
// with its line), never with a password in it.
std::string FleetFileFaultText(const fleet::FleetFileError& error);
// What is wrong with the fleet file, as the program says it (its path first).
std::string FleetFileErrorText(const std::string& strPath, const fleet::FleetFileError& error);

// An event hook (--on-event) that did not end well: its event (and router),
// how it ended, and the last line it wrote on standard error (as a word
// from outside is shown: escaped, cut short).
std::string HookFailedText(const fleet::HookFailure& failure);
// After the rollout, when a hook failed or an event never reached one.
std::string HooksSummaryText(size_t nStarted, size_t nFailed, size_t nDropped);
// --on-event names no program that can be run.
std::string OnEventNotRunnableText(const std::string& strProgram);
// The page's line while the rollout it shows goes on.
std::string LiveProgressText(const fleet::LiveProgress& progress);

// The words of the report lines the fleet engine writes itself.
class CFleetWords final : public fleet::IFleetWords {
 public:
  std::string NotStartedMessage(fleet::RolloutStop why) const override;
  std::string KilledMessage() const override;
  std::string DiedMessage(const fleet::RunDeath& death) const override;
  std::string CannotStartMessage(const std::string& strWhy) const override;
};

// "" or why the router cannot take the password (password_rule.h), as the
// same words wherever one comes from (UTF-8, as typed or read; never the
// password itself in the message).
std::string PasswordFault(const std::string& strUtf8, bool bAdmin);

}  // namespace cli
