// The report of one router's run: a JSON object on one line (JSON Lines),
// written whole when the run ends. No password ever goes into it.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace cli {

struct TftpHostSetting {
  std::string mode;     // "none", "address" or "any"
  std::string address;  // for "address", else empty
};

struct RunReport {
  std::string address;
  std::string result;  // "ok", "failed" or "interrupted"
  int code = 0;
  std::string message;  // UTF-8
  std::chrono::system_clock::time_point started;
  std::chrono::system_clock::time_point ended;
  double seconds = 0;
  long long bytes = 0;
  long long resends = 0;
  std::optional<TftpHostSetting> tftpHostBefore;  // null when the run never read it
};

// The object as one line of JSON (without the line end).
std::string ReportJson(const RunReport& report);
// "2026-12-15T13:45:01.250Z"
std::string IsoUtc(std::chrono::system_clock::time_point when);
// A JSON string literal of a UTF-8 text.
std::string JsonString(const std::string& text);

// The report file, opened for appending before the run starts (so a file
// that cannot be written stops the program before it touches a router).
// "-" is standard output.
class ReportFile {
 public:
  ReportFile() = default;
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  // Returns "" or the message that says why it cannot be opened.
  std::string Open(const std::string& path);
  bool IsOpen() const { return m_fd >= 0; }
  // Appends one whole line in one write.
  bool Append(const std::string& line);

 private:
  int m_fd = -1;
  bool m_own = false;
};

// The TFTP host mode's name in the report.
std::string TftpHostModeName(int nMode);

}  // namespace cli
