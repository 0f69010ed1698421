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
// The key is at the top level and its value is null.
bool JsonFieldIsNull(const std::string& strJson, const std::string& strKey);
// The object with the key's value set to strValueJson (a JSON value as
// written): replaced where the key is at the top level, else added last.
std::string WithJsonField(const std::string& strJson, const std::string& strKey, const std::string& strValueJson);

// A router is done (--resume leaves it alone; a canary that went well):
// its result is "ok", "skipped" or "verified".
bool IsDoneResult(const std::string& strResult);
// The run failed because the router's console could not be reached at all
// (refused, reset, no answer, no route) before any login: --retry tries it
// again.
bool IsUnreachableReport(const std::string& strJson);

}  // namespace cli
