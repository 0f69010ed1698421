#include "fleet/prometheus_metrics.h"

#include <chrono>
#include <cstdio>

#include "fleet/markup_text.h"

namespace fleet {

namespace {

std::string Number(double dValue) {
  char sz[48];
  std::snprintf(sz, sizeof sz, "%.3f", dValue);
  std::string str = sz;
  // 600.500 -> 600.5, 12.000 -> 12
  while (str.back() == '0') str.pop_back();
  if (str.back() == '.') str.pop_back();
  return str;
}

double EpochSeconds(WallTime tWhen) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(tWhen.time_since_epoch()).count()) /
         1000.0;
}

class CExposition {
 public:
  void Gauge(const char* pszName, const char* pszHelp) {
    m_strText += std::string("# HELP ") + pszName + " " + pszHelp + "\n# TYPE " + pszName + " gauge\n";
    m_pszName = pszName;
  }
  void Sample(double dValue) { m_strText += std::string(m_pszName) + " " + Number(dValue) + "\n"; }
  void Sample(const char* pszLabel, std::string_view strValue, double dValue) {
    m_strText += std::string(m_pszName) + "{" + pszLabel + "=\"" + PrometheusLabelValue(strValue) + "\"} " +
                 Number(dValue) + "\n";
  }
  const std::string& Text() const { return m_strText; }

 private:
  std::string m_strText;
  const char* m_pszName = "";
};

template <typename Key>
int CountOf(const std::map<Key, int>& map, const Key& key) {
  auto it = map.find(key);
  return it == map.end() ? 0 : it->second;
}

}  // namespace

std::string PrometheusLabelValue(std::string_view strValue) {
  std::string strOut;
  for (char c : PlainText(strValue)) {
    if (c == '\\') strOut += "\\\\";
    else if (c == '"') strOut += "\\\"";
    else if (c == '\n') strOut += "\\n";
    else strOut += c;
  }
  return strOut;
}

std::string PrometheusText(const RolloutSummary& summary, std::size_t nUnreadableLines) {
  CExposition metrics;
  metrics.Gauge("zb_firmcast_routers", "Routers named in the reports read.");
  metrics.Sample(summary.nRouters);
  metrics.Gauge("zb_firmcast_routers_by_result", "Routers by the result of their latest report line.");
  for (const ResultInfo& info : ResultTable()) metrics.Sample("result", info.pszName, CountOf(summary.byResult, info.result));
  metrics.Gauge("zb_firmcast_routers_by_plan", "Checked routers by the plan of their latest check.");
  for (const PlanInfo& info : PlanTable()) metrics.Sample("plan", info.pszName, CountOf(summary.byPlan, info.plan));
  metrics.Gauge("zb_firmcast_routers_by_site", "Routers by their site (empty: none).");
  for (const auto& [strSite, counts] : summary.bySite) metrics.Sample("site", strSite, counts.nRouters);
  metrics.Gauge("zb_firmcast_routers_by_revision", "Routers by the firmware revision they were last seen with (empty: never seen).");
  for (const auto& [strRevision, nRouters] : summary.byRevision) metrics.Sample("revision", strRevision, nRouters);
  metrics.Gauge("zb_firmcast_routers_built_in_revision",
                "Routers last seen with the built-in revision (yes), another one (no), or never seen with one (unknown).");
  metrics.Sample("built_in", "yes", summary.nOnBuiltIn);
  metrics.Sample("built_in", "no", summary.nNotOnBuiltIn);
  metrics.Sample("built_in", "unknown", summary.nRevisionUnknown);
  metrics.Gauge("zb_firmcast_rollout_stops", "Times the rollout stopped starting routers, by why.");
  for (StopCause cause : {StopCause::Canary, StopCause::WaveGate, StopCause::FailureLimit, StopCause::Window,
                          StopCause::Interrupt, StopCause::ReportLost, StopCause::Unknown}) {
    int nStops = 0;
    for (const StopMark& stop : summary.vecStops) nStops += stop.cause == cause ? 1 : 0;
    metrics.Sample("cause", StopCauseName(cause), nStops);
  }
  if (summary.tStart && summary.tEnd) {
    metrics.Gauge("zb_firmcast_rollout_start_timestamp_seconds", "When the rollout's first run began, in seconds since the epoch.");
    metrics.Sample(EpochSeconds(*summary.tStart));
    metrics.Gauge("zb_firmcast_rollout_end_timestamp_seconds", "When the rollout's last run ended, in seconds since the epoch.");
    metrics.Sample(EpochSeconds(*summary.tEnd));
    metrics.Gauge("zb_firmcast_rollout_duration_seconds", "From the rollout's first start to its last end.");
    metrics.Sample(EpochSeconds(*summary.tEnd) - EpochSeconds(*summary.tStart));
  }
  metrics.Gauge("zb_firmcast_report_unreadable_lines", "Lines of the reports read that are no report lines.");
  metrics.Sample(static_cast<double>(nUnreadableLines));
  return metrics.Text();
}

}  // namespace fleet
