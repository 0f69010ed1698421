// The results a router's run can end with, as its report line names them,
// and what each means for a rollout: one table, read by the fleet, the
// exit status, the help texts and the Ansible collection's tests.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace fleet {

enum class Result {
  Ok,             // upgraded (or, for a check, the router answered)
  Skipped,        // it runs the built-in revision already
  Verified,       // upgraded, and the new revision proven
  Failed,         // the run failed
  Refused,        // left alone by policy: a downgrade the revision gate did not allow, another model
  NotVerified,    // upgraded, but the router came back with the old revision
  VerifyTimeout,  // upgraded, but the new revision was not seen in time
  VerifyUnknown,  // upgraded, but the router shows no revision
  Interrupted,    // stopped by a signal (or never started because of one)
  Timeout,        // past the run's time limit (--timeout)
};

// What a result means for the rollout as a whole.
enum class ResultClass {
  Done,         // the router is where it should be: --resume leaves it alone
  Refused,      // left alone by policy (the revision gate, the model): no failure of the rollout
  Failed,       // the run failed
  TimedOut,     // the run was stopped at its time limit
  Interrupted,  // the run was stopped by a signal
};
inline constexpr std::size_t RESULT_CLASSES = 5;

struct ResultInfo {
  Result result;
  const char* pszName;  // as the report line writes it
  ResultClass resultClass;
  bool bImageWritten;  // the firmware image went to the router in this run
};

// Every result, in the order the manual lists them.
std::span<const ResultInfo> ResultTable();

const ResultInfo& InfoOf(Result result);
const char* ResultName(Result result);
std::optional<Result> ResultFromName(std::string_view strName);

inline bool IsDone(Result result) { return InfoOf(result).resultClass == ResultClass::Done; }

// The plans of a router check: what an upgrade of the router would do.
enum class Plan {
  Upgrade,
  Skip,         // it runs the built-in revision already
  Refuse,       // a downgrade, another model, a refused password
  Unreachable,  // no console answered
};

struct PlanInfo {
  Plan plan;
  const char* pszName;
};

std::span<const PlanInfo> PlanTable();
const char* PlanName(Plan plan);
std::optional<Plan> PlanFromName(std::string_view strName);

}  // namespace fleet
