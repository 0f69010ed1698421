#include "fleet/hook_events.h"

#include <nlohmann/json.hpp>

#include "fleet/fleet_outcome.h"

namespace fleet {

namespace {

using Json = nlohmann::ordered_json;

std::string Dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json StopJson(RolloutStop stop) {
  return stop == RolloutStop::NONE ? Json(nullptr) : Json(StopCauseName(StopCauseOf(stop)));
}

}  // namespace

std::string RouterEndedEvent(const ReportLine& line) {
  Json event = Json::object();
  event["event"] = EVENT_ROUTER_ENDED;
  event["report"] = Json::parse(WriteReportLine(line), nullptr, false);
  return Dump(event);
}

std::string RolloutStoppedEvent(RolloutStop why, std::size_t nNotStarted, const std::vector<std::string>& vecStoppedBy) {
  Json event = Json::object();
  event["event"] = EVENT_ROLLOUT_STOPPED;
  event["why"] = StopJson(why);
  event["not_started"] = nNotStarted;
  event["stopped_by"] = vecStoppedBy;
  return Dump(event);
}

std::string RolloutFinishedEvent(const std::map<Result, int>& mapCounts, const FleetOutcome& outcome,
                                 int nExitStatus) {
  Json counts = Json::object();
  for (const ResultInfo& info : ResultTable()) {
    auto it = mapCounts.find(info.result);
    counts[info.pszName] = it == mapCounts.end() ? 0 : it->second;
  }
  Json event = Json::object();
  event["event"] = EVENT_ROLLOUT_FINISHED;
  event["routers"] = outcome.Routers();
  event["counts"] = std::move(counts);
  event["not_started"] = outcome.nNotStarted;
  event["stop"] = StopJson(outcome.stop);
  event["report_complete"] = !outcome.bReportFailed;
  event["exit_status"] = nExitStatus;
  return Dump(event);
}

}  // namespace fleet
