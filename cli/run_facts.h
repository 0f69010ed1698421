// The run layer's facts in the report's terms (fleet/report_line.h): where
// a run ended, the router's TFTP host before and after, a check's plan.
#pragma once

#include <optional>
#include <string>

#include "fleet/report_line.h"
#include "run/check_plan.h"
#include "run/upgrade_run.h"

namespace cli {

fleet::ReportPhase ReportPhaseOf(RunPhase phase);
// The part of the run going on now, as the report line times it (the
// verify step is the front end's own); previous is the part told before,
// which the closing of a console session belongs to.
std::optional<fleet::TimedPhase> TimedPhaseOf(const CUpgradeRun& run, std::optional<fleet::TimedPhase> previous);
fleet::HostAfter HostAfterOf(TftpHostAfter after);
fleet::Plan PlanOf(CheckPlan plan);
// A TFTP host mode of the console (TFTP_HOST_NONE ...) with its address
// (Shift_JIS, as the console read it; kept for the address mode only).
fleet::TftpHostSetting HostSettingOf(int nMode, const std::string& strAddressSjis);

}  // namespace cli
