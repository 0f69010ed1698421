/*
 * Reads an earlier report back into one past for each router, keyed by its address as a number.
 * The text is read whole from a descriptor under size, time and signal limits, then parsed line by
 * line, and GivePast hands a job its share. Reading for a resume first asks for the report's lock,
 * while reading the run's own report leaves the lock alone. Failures travel as false with the
 * reason in ResumeError.
 */
#include "fleet/resume_report.h"

#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "fleet/fleet_file.h"
#include "fleet/report_line.h"
#include "fleet/report_lock.h"
#include "platform/bounded_open.h"

namespace fleet {

namespace {

// Returns false so that a caller can record the fault and leave in one statement. It sets only the
// fault and errno; a line number or signal stored before the call stays.
bool Refuse(ResumeError& error, ResumeFault fault, int nErrno = 0) {
  error.fault = fault;
  error.nErrno = nErrno;
  return false;
}

// The line may be one of the router's: it names its address in quotes
// (most lines of a large report are passed over without being parsed).
bool MayName(std::string_view strLine, const std::string& strQuoted) {
  return strQuoted.empty() || strLine.find(strQuoted) != std::string_view::npos;
}

std::string QuotedAddress(std::optional<std::uint32_t> nOnly) {
  if (!nOnly) return "";
  in_addr address{htonl(*nOnly)};
  char szText[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address, szText, sizeof szText);
  return std::string("\"") + szText + "\"";
}

bool ReadText(int nFd, const struct stat& info, platform::CSignalPipe& signals, std::string& strText,
              ResumeError& error) {
  const platform::ReadOutcome read =
      platform::ReadToEnd(nFd, info, signals, MAX_RESUME_MIB << 20, platform::PIPE_READ_LIMIT_MS, strText);
  switch (read.end) {
    case platform::ReadEnd::Whole: return true;
    case platform::ReadEnd::TooLarge: return Refuse(error, ResumeFault::TooLarge);
    case platform::ReadEnd::TimedOut: return Refuse(error, ResumeFault::TimedOut);
    case platform::ReadEnd::Interrupted: error.nSignal = read.nSignal; return Refuse(error, ResumeFault::Interrupted);
    case platform::ReadEnd::Failed: break;
  }
  return Refuse(error, ResumeFault::CannotRead, read.nErrno);
}

}  // namespace

bool ParseResumeText(const std::string& strText, RouterPasts& mapPasts, ResumeError& error,
                     std::optional<std::uint32_t> nOnly) {
  // Cleared first, so the pasts come from this text alone. After a refusal the map still holds the
  // lines before the bad one, so callers must go by the return value.
  mapPasts.clear();
  error = ResumeError{};
  const std::string strQuoted = QuotedAddress(nOnly);
  return ForEachReportLine(strText, [&](std::string_view strLine, int nLine) {
    if (!MayName(strLine, strQuoted)) return true;
    ReportLine line;
    ReadFault fault{};
    if (!ReadReportLine(strLine, line, fault)) {
      error.nLine = nLine;
      return Refuse(error, ResumeFault::LineUnreadable);
    }
    // An address that gives no number is filed under 0, the same key GivePast falls back to.
    const std::uint32_t nAddress = FleetAddressNumber(line.strAddress).value_or(0);
    // MayName only searched the text, and the address may stand in another field of another
    // router's line; the parsed address decides.
    if (nOnly && nAddress != *nOnly) return true;
    AddToPast(mapPasts[nAddress], line);
    return true;
  });
}

namespace {

// Reads and parses the report; with bRefuseHeld, one that a running rollout
// holds is refused.
bool ReadReport(const std::string& strPath, bool bRefuseHeld, platform::CSignalPipe& signals, RouterPasts& mapPasts,
                ResumeError& error, std::optional<std::uint32_t> nOnly, std::string* pstrText) {
  // A failure before the parsing leaves mapPasts as it was, and pstrText is filled only on
  // success.
  error = ResumeError{};
  int fd = -1;
  struct stat info {};
  if (const int nErrno = platform::OpenToRead(strPath, fd, info); nErrno != 0)
    return Refuse(error, ResumeFault::CannotRead, nErrno);
  // The lock is let go with the descriptor, before this rollout takes its own.
  bool bRead = bRefuseHeld && LockReport(fd) == ReportLock::Held ? Refuse(error, ResumeFault::Held) : true;
  std::string strText;
  // A held report is not read, but still comes to the close below, so the descriptor is not
  // leaked.
  bRead = bRead && ReadText(fd, info, signals, strText, error);
  ::close(fd);
  if (!bRead || !ParseResumeText(strText, mapPasts, error, nOnly)) return false;
  // Moved out only after the parsing, which still needs the text.
  if (pstrText != nullptr) *pstrText = std::move(strText);
  return true;
}

}  // namespace

bool ReadResumeReport(const std::string& strPath, platform::CSignalPipe& signals, RouterPasts& mapPasts,
                      ResumeError& error, std::optional<std::uint32_t> nOnly, std::string* pstrText) {
  return ReadReport(strPath, true, signals, mapPasts, error, nOnly, pstrText);
}

bool ReadAppendedReport(const std::string& strPath, platform::CSignalPipe& signals, RouterPasts& mapPasts,
                        ResumeError& error, std::optional<std::uint32_t> nOnly) {
  mapPasts.clear();
  error = ResumeError{};
  struct stat info {};
  // A path that stat cannot find counts as having no past too, not as an error.
  if (strPath.empty() || strPath == "-" || ::stat(strPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return true;
  // This rollout holds it (report_lock.h): nobody appends to it meanwhile.
  return ReadReport(strPath, false, signals, mapPasts, error, nOnly, nullptr);
}

void GivePast(const RouterPasts& mapPasts, FleetJob& job) {
  auto it = mapPasts.find(FleetAddressNumber(job.strAddress).value_or(0));
  // A router the report does not name gets an empty past, replacing whatever the job held.
  job.past = it == mapPasts.end() ? RouterPast{} : it->second;
}

}  // namespace fleet
