// The waves of a rollout as the user lists them (--waves 1,5%,25%,100%):
// each step is how far the rollout has gone once its wave is over, as a
// number of routers or a share of the fleet, counted in the order the
// routers start. A share is rounded down ("up to 5 %"); a step that adds no
// router to the one before makes no wave.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace fleet {

struct WaveStep {
  int nValue = 0;         // routers, or percent of the fleet
  bool bPercent = false;  // nValue is a share (1..100)
  bool operator==(const WaveStep&) const = default;
};

inline constexpr size_t MAX_WAVE_STEPS = 100;

// "N" or "P%": a count from 1 to nMaxCount, or a share from 1 % to 100 %
// (--waves' steps, --max-failures); none for any other text.
std::optional<WaveStep> ParseCountOrShare(std::string strText, int nMaxCount);

// The steps of a list "N|P%,N|P%,...": counts from 1 to nMaxCount, shares
// from 1 % to 100 %, at most MAX_WAVE_STEPS, each of a kind above the one
// of its kind before it; none when the text is no such list.
std::optional<std::vector<WaveStep>> ParseWaveList(const std::string& strText, int nMaxCount);

// The last step takes in the whole fleet of nRouters: 100 %, or a count of
// at least nRouters.
bool ReachesFleet(const std::vector<WaveStep>& vecSteps, size_t nRouters);

// Where each wave ends in the start order (exclusive, rising, the last
// nRouters): the steps as positions, those that add nothing passed over.
// Empty for a fleet of no routers.
std::vector<size_t> WaveEnds(const std::vector<WaveStep>& vecSteps, size_t nRouters);

}  // namespace fleet
