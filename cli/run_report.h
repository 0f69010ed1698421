// The report of one router's run: a JSON object on one line (JSON Lines),
// written whole when the run ends. No password ever goes into it. The
// single run writes it, and so does the fleet parent for a router whose
// run left none; fleet_report.h reads it back.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace cli {

struct TftpHostSetting {
  // "none", "address" or "any"; "unknown" when "show tftp" could not be
  // read whole
  std::string strMode;
  std::string strAddress;  // for "address", else empty
};

struct RunReport {
  std::string strAddress;
  // "ok", "failed", "interrupted", "timeout"; "skipped" (the router runs the
  // built-in revision already), "refused" (a downgrade); with --verify
  // "verified", "not-verified", "verify-timeout", "verify-unknown".
  std::string strResult;
  int nCode = 0;
  std::string strMessage;  // UTF-8
  std::chrono::system_clock::time_point tStarted;
  std::chrono::system_clock::time_point tEnded;
  double dSeconds = 0;
  long long nBytes = 0;
  long long nResends = 0;
  std::optional<TftpHostSetting> tftpHostBefore;  // null when the run never read it
  // Where the run ended: "console", "transfer", "flashing", "cleanup",
  // "done", or "not-started" (a fleet's router that never began).
  std::string strPhase = "not-started";
  // The router's TFTP host afterwards, as far as the program knows:
  // "this-pc", "none", "unchanged" (never sent), "restored" (the verify step
  // set it back to tftp_host_before) or "unknown".
  std::string strTftpHostAfter = "unchanged";
  // The revision the greeting showed before the run, and the one the verify
  // step read last; null where unknown (or not shown).
  std::optional<std::string> revisionBefore;
  std::optional<std::string> revisionAfter;
  // How many times a fleet tried the router (--retry), and its site
  // (the fleet file's site=NAME; none: null).
  int nTries = 1;
  std::optional<std::string> strSite;
};

// The report line's format; the "format" key carries it, so that scripts
// can tell a line they know how to read.
inline constexpr int REPORT_FORMAT = 3;

// The "tftp_host_before" value: {"mode":..,"address":..} or null.
std::string TftpHostJson(const std::optional<TftpHostSetting>& setting);

// A JSON string of the text, or null.
std::string JsonQuoteOrNull(const std::optional<std::string>& strText);

// The object as one line of JSON (without the line end).
std::string ReportJson(const RunReport& report);
// Sets the report's start and end, and its seconds as the time between
// them (never below 0).
void SetReportTimes(RunReport& report, std::chrono::system_clock::time_point tStarted,
                    std::chrono::system_clock::time_point tEnded);
// "2026-12-15T13:45:01.250Z"
std::string IsoUtc(std::chrono::system_clock::time_point tWhen);
// A JSON string literal of a UTF-8 text (quotes included); control
// characters are escaped.
std::string JsonQuote(const std::string& strText);

// The report file, opened for appending before the run starts (so a file
// that cannot be written stops the program before it touches a router).
// "-" is standard output.
class CReportFile {
 public:
  CReportFile() = default;
  ~CReportFile();
  CReportFile(const CReportFile&) = delete;
  CReportFile& operator=(const CReportFile&) = delete;
  // Returns "" or the message that says why it cannot be opened.
  std::string Open(const std::string& strPath);
  bool IsOpen() const { return m_nFd >= 0; }
  // Appends one whole line (the line end added) in one write, and has it on
  // the disk (fdatasync) before it returns. A write that is cut short (a
  // full disk) is taken back: the file never ends in half a line. False,
  // with the reason in strWhy, when the line could not be written whole.
  bool Append(const std::string& strLine, std::string& strWhy);

 private:
  int m_nFd = -1;
  bool m_bOwnFd = false;
};

// The report file did not take a line whole.
std::string ReportWriteFailedText(const std::string& strWhy);

// Writes one report line to nFd as CReportFile::Append does.
bool AppendReportLine(int nFd, const std::string& strLine, std::string& strWhy);

// The TFTP host mode's name in the report.
std::string TftpHostModeName(int nMode);

}  // namespace cli
