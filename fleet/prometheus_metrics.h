// The rollout as Prometheus metrics, in the text exposition format that
// node_exporter's textfile collector reads (no time stamps on the samples):
// gauges of the routers in all, by the result of their latest word, by
// their latest check's plan, by site, by the revision they were last seen
// with and whether that is the built-in one; the rollout's start and end
// (seconds since the epoch) and its duration; the report lines that could
// not be read. Every metric has its HELP and TYPE lines; label values are
// escaped as the format asks.
//   zb_firmcast_routers 40
//   zb_firmcast_routers_by_result{result="ok"} 12
//   zb_firmcast_routers_by_plan{plan="upgrade"} 30
//   zb_firmcast_routers_by_site{site="tokyo"} 20          (site="": none)
//   zb_firmcast_routers_by_revision{revision="3.01.07"} 5 (revision="": never seen)
//   zb_firmcast_routers_built_in_revision{built_in="yes"} 28   (yes, no, unknown)
//   zb_firmcast_rollout_stops{cause="canary"} 1
//   zb_firmcast_rollout_start_timestamp_seconds 1797342301.25
//   zb_firmcast_rollout_end_timestamp_seconds 1797342901.75
//   zb_firmcast_rollout_duration_seconds 600.5
//   zb_firmcast_report_unreadable_lines 0
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "fleet/report_history.h"

namespace fleet {

std::string PrometheusText(const RolloutSummary& summary, std::size_t nUnreadableLines);

// A label's value as the format writes it between its quotes: valid
// UTF-8, with backslash, double quote and line end escaped.
std::string PrometheusLabelValue(std::string_view strValue);

}  // namespace fleet
