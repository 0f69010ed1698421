// The fleet's parent/child protocol: how the fleet parent (upgrade
// --routers) runs one router's upgrade as a child process of this same
// program, and what passes between them. Both sides use this header only.
//  - The parent starts: <program> upgrade ADDRESS [--separate-admin]
//    [--timeout=N] [the revision options] [--image-received-before]
//    [--connect-timeout=N] --child
//  - For a child that died before the flash write without its report line
//    (killed, crashed), after it had told a phase in which it may have set
//    the router's TFTP host (transfer, or console once it told the TFTP
//    host it read), the parent starts a clean-up alone:
//    <program> upgrade ADDRESS [--separate-admin] --child --cleanup-only
//    It logs in and sets the router's TFTP host to none, nothing else, and
//    ends with its report line like any child ("tftp_host_after": "none"
//    when the router took it); its phase and tftphost lines are not sent.
//    Never while the router may be writing its flash ROM.
//  - A router check (check --routers, and after a wave's soak each router
//    of the wave again) runs as: <program> check ADDRESS [--separate-admin]
//    [--force] [--allow-downgrade] [--connect-timeout=N] --child
//    (a soak's check takes no revision options: a router on the built-in
//    revision plans "skip"). It tells only its report.
//  - It writes the passwords to the child's standard input, then closes it:
//    line 1 the login password, line 2 the administrator password (there
//    but empty: an empty one; missing: the same as the login password).
//    Never on the command line.
//  - The child writes machine lines to its standard output, one event each,
//    "<keyword>\t<value>\n":
//      status   the status line's text (UTF-8, may be empty)
//      percent  the transfer's percentage, a whole number
//      flash    the seconds waited for the flash write so far
//      phase    where the run is: console, transfer, flashing, cleanup, done,
//               and verify once its verify step begins (after done); a
//               parent takes each as it comes, on its own clock, for the
//               line it writes itself when the run leaves none, and passes
//               over a name it does not know
//      tftphost the router's TFTP host setting as read before the run
//               changed it, as the report's "tftp_host_before" object
//      revision the revision the greeting showed at the login (empty: none)
//      report   the run's report object (fleet/report_line.h), always last, once
//    The child ends as if interrupted when the parent dies, and takes every
//    signal after its first as the same stop (the parent kills it to end it
//    at once).
//    Its standard error carries the lines for people; the parent keeps the
//    last of them for a run that ends without a report.
// The report object itself is the report file's form (fleet/report_line.h); this
// protocol only carries it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fleet/report_line.h"

namespace fleet {

// The option that makes a run the fleet's child (in the option table too).
inline constexpr const char* CHILD_OPTION = "--child";
// With it: the clean-up alone of a router whose run died.
inline constexpr const char* CLEANUP_ONLY_OPTION = "--cleanup-only";
// With it: the router received the image in an earlier run that the
// resumed report records; a revision other than the built-in one then
// means the image did not take, and it is not sent again.
inline constexpr const char* IMAGE_NOT_AGAIN_OPTION = "--image-received-before";

inline constexpr const char* CHILD_STATUS = "status";
inline constexpr const char* CHILD_PERCENT = "percent";
inline constexpr const char* CHILD_FLASH = "flash";
inline constexpr const char* CHILD_REPORT = "report";
inline constexpr const char* CHILD_PHASE = "phase";
inline constexpr const char* CHILD_TFTP_HOST = "tftphost";
inline constexpr const char* CHILD_REVISION = "revision";
// The phase line's value while the verify step runs.
inline constexpr const char* CHILD_PHASE_VERIFY = "verify";

// The revision options each child gets as the parent was given them:
// --force, --allow-downgrade, --verify=SECONDS (0: none), --restore-tftp-host.
std::vector<std::string> RevisionChildOptions(bool bForce, bool bAllowDowngrade, int nVerifySeconds,
                                              bool bRestoreTftpHost);

// The console option each child gets as the parent was given it:
// --connect-timeout=SECONDS.
std::vector<std::string> ConnectChildOptions(int nConnectTimeoutSeconds);

// A check's command line (argv, the program first); vecRunOptions as the
// revision and console options above.
std::vector<std::string> CheckChildArguments(const std::string& strProgram, const std::string& strAddress,
                                             bool bSeparateAdmin, const std::vector<std::string>& vecRunOptions);

// The child's command line (argv, the program first).
// nTimeoutSeconds: the run's --timeout (0: the child's default).
// vecRunOptions: further options of the run (RevisionChildOptions);
// bCleanupOnly: the clean-up alone (which takes no further options).
std::vector<std::string> ChildArguments(const std::string& strProgram, const std::string& strAddress,
                                        bool bSeparateAdmin, int nTimeoutSeconds = 0,
                                        const std::vector<std::string>& vecRunOptions = {},
                                        bool bCleanupOnly = false);
// What the parent writes to the child's standard input. The caller wipes it
// once written.
std::string ChildPasswordInput(const std::string& strLogin, const std::string& strAdmin);

// The child's machine lines, each with its line end.
std::string ChildStatusLine(const std::string& strText);
std::string ChildPercentLine(int nPercent);
std::string ChildFlashLine(int nSeconds);
std::string ChildReportLine(const std::string& strReportJson);
std::string ChildPhaseLine(const std::string& strPhase);
std::string ChildTftpHostLine(const std::string& strTftpHostJson);
std::string ChildRevisionLine(const std::string& strRevision);

// One machine line (without its line end), split into its event and value.
struct ChildEvent {
  enum Kind { STATUS, PERCENT, FLASH, REPORT, PHASE, TFTP_HOST, REVISION, UNKNOWN } kind = UNKNOWN;
  std::string strText;  // STATUS, REPORT, PHASE, TFTP_HOST, REVISION
  int nValue = 0;       // PERCENT, FLASH
};
ChildEvent ParseChildLine(const std::string& strLine);

// A phase line's value as the parent takes it: where the run ended if it
// ended now (its line's "phase"), and the part of the run its time goes to
// (nullopt: none, the run is over). None for a name it does not know.
struct ChildPhase {
  ReportPhase phase = ReportPhase::Console;
  std::optional<TimedPhase> timed;
};
std::optional<ChildPhase> ReadChildPhase(std::string_view strValue);

}  // namespace fleet
