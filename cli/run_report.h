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
  std::string strMode;     // "none", "address" or "any"
  std::string strAddress;  // for "address", else empty
};

struct RunReport {
  std::string strAddress;
  std::string strResult;  // "ok", "failed" or "interrupted"
  int nCode = 0;
  std::string strMessage;  // UTF-8
  std::chrono::system_clock::time_point tStarted;
  std::chrono::system_clock::time_point tEnded;
  double dSeconds = 0;
  long long nBytes = 0;
  long long nResends = 0;
  std::optional<TftpHostSetting> tftpHostBefore;  // null when the run never read it
};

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
  // Appends one whole line in one write.
  bool Append(const std::string& strLine);

 private:
  int m_nFd = -1;
  bool m_bOwnFd = false;
};

// The TFTP host mode's name in the report.
std::string TftpHostModeName(int nMode);

}  // namespace cli
