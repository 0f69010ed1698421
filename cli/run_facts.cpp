#include "cli/run_facts.h"

#include "console/command_table.h"
#include "platform/sjis_text.h"
#include "run/run_states.h"

namespace cli {

fleet::ReportPhase ReportPhaseOf(RunPhase phase) {
  switch (phase) {
    case RunPhase::Console: return fleet::ReportPhase::Console;
    case RunPhase::Transfer: return fleet::ReportPhase::Transfer;
    case RunPhase::Flashing: return fleet::ReportPhase::Flashing;
    case RunPhase::Cleanup: return fleet::ReportPhase::Cleanup;
    case RunPhase::Done: return fleet::ReportPhase::Done;
  }
  return fleet::ReportPhase::Console;
}

std::optional<fleet::TimedPhase> TimedPhaseOf(const CUpgradeRun& run, std::optional<fleet::TimedPhase> previous) {
  switch (run.GetRunState()) {
    case RUN_BEGIN:
    case RUN_PREPARE:
    case RUN_OPEN_TFTP:
    case RUN_CLOSE_CONSOLE:
    case RUN_START_TRANSFER:
      return fleet::TimedPhase::Console;
    case RUN_TRANSFER:
      return run.GetPhase() == RunPhase::Flashing ? fleet::TimedPhase::Flashing : fleet::TimedPhase::Transfer;
    case RUN_RECONNECT:
    case RUN_CLOSE_TFTP:
      return fleet::TimedPhase::Cleanup;
    case RUN_DISCONNECT:
      return previous;
    default:  // RUN_IDLE, RUN_SUCCEEDED, RUN_END: over
      return std::nullopt;
  }
}

fleet::HostAfter HostAfterOf(TftpHostAfter after) {
  switch (after) {
    case TftpHostAfter::Unchanged: return fleet::HostAfter::Unchanged;
    case TftpHostAfter::ThisPc: return fleet::HostAfter::ThisPc;
    case TftpHostAfter::None: return fleet::HostAfter::None;
    case TftpHostAfter::Unknown: return fleet::HostAfter::Unknown;
  }
  return fleet::HostAfter::Unknown;
}

fleet::Plan PlanOf(CheckPlan plan) {
  switch (plan) {
    case CheckPlan::Upgrade: return fleet::Plan::Upgrade;
    case CheckPlan::Skip: return fleet::Plan::Skip;
    case CheckPlan::Refuse: return fleet::Plan::Refuse;
    case CheckPlan::Unreachable: return fleet::Plan::Unreachable;
  }
  return fleet::Plan::Unreachable;
}

fleet::TftpHostSetting HostSettingOf(int nMode, const std::string& strAddressSjis) {
  switch (nMode) {
    case TFTP_HOST_ADDRESS: return {"address", platform::SjisToUtf8(strAddressSjis)};
    case TFTP_HOST_ANY: return {"any", ""};
    case TFTP_HOST_UNKNOWN: return {"unknown", ""};
    default: return {"none", ""};
  }
}

}  // namespace cli
