// The JSON Lines report as the fleet parent reads it: the fields it needs
// out of a run's report object (its child's report line). The report's
// form itself, and its writer, are in run_report.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cli {

// Text of a top-level string field of a one-line JSON object, unescaped;
// nothing when the key is missing or its value is not a string.
std::optional<std::string> JsonStringField(const std::string& strJson, const std::string& strKey);
// Value of a top-level integer field.
std::optional<int64_t> JsonIntegerField(const std::string& strJson, const std::string& strKey);

}  // namespace cli
