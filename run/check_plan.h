// The plan a router check makes for a router: what an upgrade run of the
// command line would do with it, decided from what the check found, with
// the same revision gate as the run (--force, --allow-downgrade; the gate is
// weighed whether or not it is on, as the check exists to plan the run).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "run/revision_gate.h"

enum class CheckPlan {
  Upgrade,      // older than the built-in revision, or its revision unknown
  Skip,         // it runs the built-in revision already (no --force)
  Refuse,       // newer (no --allow-downgrade), another model, a refused password
  Unreachable,  // no console answered, or it ended the session
};

struct CheckPlanResult {
  CheckPlan plan = CheckPlan::Unreachable;
  // Why a router is refused or unreachable (0 for upgrade and skip).
  int nCode = 0;
};

struct CheckFacts {
  int nConnectCode = 0;    // the login and the preparation
  int nTftpHostCode = 0;   // reading the TFTP host setting after them
  std::optional<std::string> revision;
};

CheckPlanResult PlanCheckedRouter(const CheckFacts& facts, const RevisionGate& gate);
