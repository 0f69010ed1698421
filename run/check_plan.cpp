#include "run/check_plan.h"

#include "run/revision_gate.h"
#include "run/router_check.h"
#include "run/run_states.h"

CheckPlanResult PlanCheckedRouter(const CheckFacts& facts, const RevisionGate& gate) {
  if (facts.nConnectCode != 0) {
    // A router that answered but would not let the run in is refused; the
    // rest never answered as a console should.
    return {RouterAnswered(facts.nConnectCode) ? CheckPlan::Refuse : CheckPlan::Unreachable, facts.nConnectCode};
  }
  if (facts.nTftpHostCode != 0) {
    // The console's own error text: the run would fail at the same step.
    // A local failure (no reply, the connection lost): unreachable.
    return {(facts.nTftpHostCode & 0x8000) != 0 ? CheckPlan::Unreachable : CheckPlan::Refuse, facts.nTftpHostCode};
  }
  // The run's own gate (revision_gate.h): an unknown revision is upgraded.
  switch (JudgeRevision(facts.revision, gate.strBuiltIn)) {
    case RevisionVerdict::Current:
      return {gate.bForce ? CheckPlan::Upgrade : CheckPlan::Skip, 0};
    case RevisionVerdict::Newer:
      if (!gate.bAllowDowngrade) return {CheckPlan::Refuse, ERR_DOWNGRADE_REFUSED};
      return {CheckPlan::Upgrade, 0};
    case RevisionVerdict::Upgrade:
      break;
  }
  return {CheckPlan::Upgrade, 0};
}
