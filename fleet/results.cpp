/*
 * Turns results and plans into their report names and back, from two constant tables. A result
 * finds its row by its enumeration value, which is why the order of RESULTS is checked at compile
 * time; a plan finds its row by search. Names are matched exactly, and an unknown one gives no
 * value.
 */
#include "fleet/results.h"

#include <cstddef>
#include <iterator>


namespace fleet {

namespace {

// In the order of the enumeration, which indexes it.
constexpr ResultInfo RESULTS[] = {
    {Result::Ok, "ok", ResultClass::Done, true},
    {Result::Skipped, "skipped", ResultClass::Done, false},
    {Result::Verified, "verified", ResultClass::Done, true},
    {Result::Failed, "failed", ResultClass::Failed, false},
    {Result::Refused, "refused", ResultClass::Refused, false},
    {Result::NotVerified, "not-verified", ResultClass::Failed, true},
    {Result::VerifyTimeout, "verify-timeout", ResultClass::Failed, true},
    {Result::VerifyUnknown, "verify-unknown", ResultClass::Failed, true},
    {Result::Interrupted, "interrupted", ResultClass::Interrupted, false},
    {Result::Timeout, "timeout", ResultClass::TimedOut, false},
};

constexpr PlanInfo PLANS[] = {
    {Plan::Upgrade, "upgrade"},
    {Plan::Skip, "skip"},
    {Plan::Refuse, "refuse"},
    {Plan::Unreachable, "unreachable"},
};

// Row i must hold the enumerator of value i: a row put in the wrong place stops the build instead
// of giving a result its neighbour's name and class.
constexpr bool InEnumOrder() {
  for (std::size_t i = 0; i < std::size(RESULTS); ++i)
    if (static_cast<std::size_t>(RESULTS[i].result) != i) return false;
  return true;
}
static_assert(InEnumOrder(), "RESULTS is indexed by Result");

}  // namespace

std::span<const ResultInfo> ResultTable() { return RESULTS; }

// There is no range check: Failed is 3 and takes the fourth row, so the value must be an
// enumerator that has a row.
const ResultInfo& InfoOf(Result result) { return RESULTS[static_cast<std::size_t>(result)]; }

const char* ResultName(Result result) { return InfoOf(result).pszName; }

std::optional<Result> ResultFromName(std::string_view strName) {
  for (const ResultInfo& info : RESULTS)
    if (strName == info.pszName) return info.result;
  return std::nullopt;
}

std::span<const PlanInfo> PlanTable() { return PLANS; }

const char* PlanName(Plan plan) {
  // Searched by value, so the order of PLANS carries no meaning here.
  for (const PlanInfo& info : PLANS)
    if (info.plan == plan) return info.pszName;
  return PLANS[0].pszName;
}

std::optional<Plan> PlanFromName(std::string_view strName) {
  for (const PlanInfo& info : PLANS)
    if (strName == info.pszName) return info.plan;
  return std::nullopt;
}

}  // namespace fleet
