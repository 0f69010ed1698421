// The rollout as JUnit XML, as CI systems read test results: one
// <testsuite> per site (the routers without a site in "(no site)", which no
// site can be named), in <testsuites>; one <testcase> per router (its
// address as the name, "zb-firmcast.SITE" as the class name, its latest
// run's seconds as the time). A router whose latest word is a skip (the
// result skipped, or only a check that planned skip) is <skipped>; one that
// failed, was refused, or was not proven by the verify (not-verified,
// verify-timeout, verify-unknown) has a <failure> with its result as the
// type and its code and message; one interrupted (never started too) or
// stopped at its time limit has an <error>, as a test that could not run
// to its end. Times in seconds with milliseconds; texts escaped, characters
// that XML 1.0 forbids replaced.
#pragma once

#include <string>
#include <vector>

#include "fleet/report_history.h"

namespace fleet {

std::string JunitXml(const std::vector<RouterHistory>& vecRouters);

}  // namespace fleet
