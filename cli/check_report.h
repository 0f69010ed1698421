// The report line of a router check (check ADDRESS, check --routers): what
// the check found and the plan it makes of it. It shares the upgrade's
// keys for address, result, code, message and times (run_report.h), and
// carries the check's own: plan, revision, tftp_host and rtt_ms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/run_report.h"

namespace cli {

// The plans: what an upgrade of the router would do.
inline constexpr const char* PLAN_UPGRADE = "upgrade";
inline constexpr const char* PLAN_SKIP = "skip";            // it runs the built-in revision already
inline constexpr const char* PLAN_REFUSE = "refuse";        // a downgrade, another model, a refused password
inline constexpr const char* PLAN_UNREACHABLE = "unreachable";

struct CheckFindings {
  std::string strPlan;                      // one of the plans; empty: none (the check never ended)
  std::optional<std::string> revision;      // as the greeting showed it
  std::optional<TftpHostSetting> tftpHost;  // as "show tftp" read it
  std::optional<std::int64_t> rttMs;        // one console exchange, on the loop's clock
};

// The check's line: the report's address, result, code, message and times,
// then plan, revision, tftp_host, rtt_ms and format (null where unknown).
std::string CheckReportJson(const RunReport& report, const CheckFindings& findings);

// What a person reads of the findings: "plan: upgrade, revision 3.01.07,
// TFTP host none, console 2 ms"; a refusal or an unreachable router with its
// error line (strErrorLine, "error ... (0x...): ...") at the end.
std::string PlanText(const CheckFindings& findings, const std::string& strErrorLine);

}  // namespace cli
