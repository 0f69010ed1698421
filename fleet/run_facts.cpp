/*
 * Translates what one upgrade run knows about itself (its phase, its state, the TFTP host setting,
 * a check's plan) into fleet/'s own report types. The functions are independent of each other and
 * hold no state; only TimedPhaseOf needs its caller to hand back the answer it gave before.
 */
#include "fleet/run_facts.h"

#include "console/command_table.h"
#include "platform/sjis_text.h"
#include "run/run_states.h"

namespace fleet {

ReportPhase ReportPhaseOf(RunPhase phase) {
  switch (phase) {
    case RunPhase::Console: return ReportPhase::Console;
    case RunPhase::Transfer: return ReportPhase::Transfer;
    case RunPhase::Flashing: return ReportPhase::Flashing;
    case RunPhase::Cleanup: return ReportPhase::Cleanup;
    case RunPhase::Done: return ReportPhase::Done;
  }
  // Reached only by a value outside the enumerators, since each named case returns.
  return ReportPhase::Console;
}

std::optional<TimedPhase> TimedPhaseOf(const CUpgradeRun& run, std::optional<TimedPhase> previous) {
  switch (run.GetRunState()) {
    case RUN_BEGIN:
    case RUN_PREPARE:
    case RUN_OPEN_TFTP:
    case RUN_CLOSE_CONSOLE:
    case RUN_START_TRANSFER:
      return TimedPhase::Console;
    case RUN_TRANSFER:
      // One run state covers both sending the image and writing it, so the run's phase has to tell
      // them apart.
      return run.GetPhase() == RunPhase::Flashing ? TimedPhase::Flashing : TimedPhase::Transfer;
    case RUN_RECONNECT:
    case RUN_CLOSE_TFTP:
      return TimedPhase::Cleanup;
    case RUN_DISCONNECT:
      // Disconnecting does not say by itself which phase the time belongs to, so the phase before
      // goes on; with none before, none is timed.
      return previous;
    default:  // RUN_IDLE, RUN_SUCCEEDED, RUN_END: over
      return std::nullopt;
  }
}

HostAfter HostAfterOf(TftpHostAfter after) {
  switch (after) {
    case TftpHostAfter::Unchanged: return HostAfter::Unchanged;
    case TftpHostAfter::ThisPc: return HostAfter::ThisPc;
    case TftpHostAfter::None: return HostAfter::None;
    case TftpHostAfter::Unknown: return HostAfter::Unknown;
  }
  return HostAfter::Unknown;
}

Plan PlanOf(CheckPlan plan) {
  switch (plan) {
    case CheckPlan::Upgrade: return Plan::Upgrade;
    case CheckPlan::Skip: return Plan::Skip;
    case CheckPlan::Refuse: return Plan::Refuse;
    case CheckPlan::Unreachable: return Plan::Unreachable;
  }
  // A value outside the enumerators is never taken for a plan to upgrade or skip.
  return Plan::Unreachable;
}

TftpHostSetting HostSettingOf(int nMode, const std::string& strAddressSjis) {
  switch (nMode) {
    // The address counts in this mode alone; the others return an empty one whatever
    // strAddressSjis holds.
    case TFTP_HOST_ADDRESS: return {"address", platform::SjisToUtf8(strAddressSjis)};
    case TFTP_HOST_ANY: return {"any", ""};
    case TFTP_HOST_UNKNOWN: return {"unknown", ""};
    default: return {"none", ""};
  }
}

}  // namespace fleet
