// What the command line says of the files a user names (the report, the
// password file, the fleet file, the report a resume reads) when one cannot
// be opened or read whole, UTF-8 in the language chosen (cli_language.h).
#pragma once

#include <cstddef>
#include <string>

namespace platform {
struct ReadOutcome;
}  // namespace platform

namespace cli {

// Another running rollout holds the report (fleet/report_lock.h).
std::string ReportHeldText(const std::string& strPath);
// Why a file could not be opened (nErrno): strerror, and for a FIFO
// without a reader (ENXIO) "no process reads it".
std::string OpenFailureText(const std::string& strPath, int nErrno);
// Why a read ended short (platform/bounded_open.h; TooLarge: nMaxBytes in it).
std::string ReadFailureText(const platform::ReadOutcome& outcome, std::size_t nMaxBytes);
// A pipe's writer did not finish within the limit.
std::string WriterTooSlowText(int nLimitMs);

}  // namespace cli
