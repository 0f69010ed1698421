// What the command-line program says, in UTF-8, in the language chosen
// (cli_language.h). The run's own texts (the
// status line, the error table) are the window program's Shift_JIS texts,
// converted here; the rest are the command line's own.
#pragma once

#include <optional>
#include <string>

#include "fleet/run_words.h"

namespace cli {

// A line of the program's own on standard error: "zb-firmcast-cli: <text>".
void Complain(const std::string& strText);
// Wrong usage: that line, and where the usage is told; returns EXIT_USAGE.
int UsageError(const std::string& strText);

// The words of a router's run and check (fleet/run_words.h) in the
// language chosen: the functions and texts below.
const fleet::IRunWords& CliRunWords();

// "error 33074 (0x8132): <the error table's text>", and with the router's
// own text of a TFTP ERROR: " <text>" after it, its control bytes escaped
// (texts/shown_word.h). The report keeps the router's text as it came.
std::string ErrorLine(int nCode, const char* pszExtraSjis = nullptr);
// The error table's text of the code, UTF-8.
std::string ErrorText(int nCode);
// The same for a code of the console; "no reply" says how long the router
// was waited for (nWaitedMs; 0: nothing said).
std::string ConsoleErrorText(int nCode, unsigned nWaitedMs);
// The status line's text of a TFTP engine state, UTF-8.
std::string StatusText(int nTftpState);
// What to look at when no router answered at the address (the cable, the
// network settings, the address itself): the window program's hint names
// its own address field, this one the address given. It follows the error
// line on the same line.
std::string UnreachableHintText(const std::string& strAddress);

extern const char* const& TEXT_ROUTER_ANSWERED;   // a router answered the check
extern const char* const& TEXT_STOPPING;          // Ctrl-C before/during the transfer
extern const char* const& TEXT_FLASH_WRITING;     // Ctrl-C during the flash write
extern const char* const& TEXT_CLEANING_UP;       // Ctrl-C during the clean-up after a failure
extern const char* const& TEXT_FINISHING;         // Ctrl-C while a successful run ends
extern const char* const& TEXT_ENDING_NOW;        // the second Ctrl-C
extern const char* const& TEXT_INTERRUPTED;       // the report's message of a stopped run
extern const char* const& TEXT_CLEANUP_REFUSED;   // the router kept this PC as its TFTP host
extern const char* const& TEXT_CLEANUP_DONE;      // the clean-up alone: the router took "tftp host none"
extern const char* const& TEXT_PROMPT_LOGIN;
extern const char* const& TEXT_PROMPT_ADMIN;
// A fleet's check child tells its table what it is doing.
extern const char* const& TEXT_CHECKING;
// The check without passwords met a router that asks for them.
extern const char* const& TEXT_NO_PLAN_WITHOUT_PASSWORDS;
extern const char* const& TEXT_VERIFY_STOPPING;   // Ctrl-C while the new revision is looked for
extern const char* const& TEXT_RESTORE_FAILED;    // the TFTP host could not be set back after the verify
// The TFTP host setting before the upgrade could not be read whole: the
// verify's login does not set it back.
extern const char* const& TEXT_RESTORE_UNKNOWN;
// A resume held back a router that had received the image before and still
// runs another revision.
extern const char* const& TEXT_NOT_SENT_AGAIN;
// The router runs the built-in revision already: nothing changed.
std::string SkippedText(const std::string& strRevision);
// The verify step logs in (its try, from 1), and the revision the try
// before found: "verifying, try 3, revision 3.01.07".
std::string VerifyingText(int nTry, const std::optional<std::string>& lastRevision);
// The verify step found the new revision.
std::string VerifiedText(const std::string& strRevision);
// "<text> (revision R)" / "<text> (版 R)": an error text with the revision found.
std::string WithRevisionText(const std::string& strText, const std::string& strRevision);
// The report file cannot be opened (nErrno, or CReportFile::REPORT_HELD:
// file_texts.h), or did not take a line whole.
std::string ReportOpenFailedText(const std::string& strPath, int nErrno);
std::string ReportWriteFailedText(const std::string& strWhy);
// The run passed its time limit (--timeout) and is stopped.
std::string TimeLimitText(int nSeconds);

}  // namespace cli
