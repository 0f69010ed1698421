// The JSON Lines report as the fleet parent sees it: reading the fields it
// needs out of a run's report object, and writing the object itself for a
// router whose run left none (its process died, or it never started).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace fleet {

// Text of a top-level string field of a one-line JSON object, unescaped;
// nothing when the key is missing or its value is not a string.
std::optional<std::string> JsonStringField(const std::string& strJson, const std::string& strKey);
// Value of a top-level integer field.
std::optional<int64_t> JsonIntegerField(const std::string& strJson, const std::string& strKey);

// A JSON string literal of UTF-8 text (quotes included); control characters
// are escaped.
std::string JsonQuote(const std::string& strText);

// UTC time as ISO 8601 with milliseconds, e.g. "2026-12-15T13:45:01.250Z".
std::string IsoUtc(std::chrono::system_clock::time_point t);

struct ReportFacts {
  std::string strAddress;
  std::string strResult;  // "ok", "failed" or "interrupted"
  int nCode = 0;
  std::string strMessage;
  std::chrono::system_clock::time_point tStarted;
  std::chrono::system_clock::time_point tEnded;
  int64_t nBytes = 0;
  int64_t nResends = 0;
};

// One report object on one line (no line end), with tftp_host_before null.
std::string MakeReportLine(const ReportFacts& facts);

}  // namespace fleet
