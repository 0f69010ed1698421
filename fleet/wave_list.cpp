/*
 * Parses the user's list of waves and turns it into positions in the start order. ParseWaveList
 * reads each step through ParseCountOrShare and keeps counts and shares apart, because they can be
 * compared only once the fleet's size is known. WaveEnds does that comparison later and drops the
 * steps that add nothing.
 */
#include "fleet/wave_list.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace fleet {

namespace {

size_t PositionOf(const WaveStep& step, size_t nRouters) {
  if (!step.bPercent) return std::min(static_cast<size_t>(step.nValue), nRouters);
  // Multiplying first keeps the share exact until it is rounded down: 5 % of 30 routers is 150 /
  // 100 = 1, and of 10 routers 0.
  return static_cast<size_t>(step.nValue) * nRouters / 100;
}

}  // namespace

std::optional<WaveStep> ParseCountOrShare(std::string strStep, int nMaxCount) {
  WaveStep step;
  step.bPercent = !strStep.empty() && strStep.back() == '%';
  if (step.bPercent) strStep.pop_back();
  // strtol would accept leading blanks and a sign, so anything but digits is refused first.
  if (strStep.empty() || strStep.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  // strtol sets errno on overflow but never clears it, so an old value would look like a failure.
  errno = 0;
  const long n = std::strtol(strStep.c_str(), nullptr, 10);
  if (errno != 0 || n < 1 || n > (step.bPercent ? 100 : nMaxCount)) return std::nullopt;
  step.nValue = static_cast<int>(n);
  return step;
}

std::optional<std::vector<WaveStep>> ParseWaveList(const std::string& strText, int nMaxCount) {
  std::vector<WaveStep> vecSteps;
  std::istringstream in(strText);
  std::string strStep;
  int nLastCount = 0, nLastPercent = 0;
  while (std::getline(in, strStep, ',')) {
    std::optional<WaveStep> step = ParseCountOrShare(strStep, nMaxCount);
    if (!step || vecSteps.size() >= MAX_WAVE_STEPS) return std::nullopt;
    // Each step goes further than the one of its kind before it.
    int& nLast = step->bPercent ? nLastPercent : nLastCount;
    // "5,10%,3" fails because 3 follows 5, while "5,3%" passes here.
    if (step->nValue <= nLast) return std::nullopt;
    nLast = step->nValue;
    vecSteps.push_back(*step);
  }
  // getline yields no empty piece after a final comma, so that is looked for here; the emptiness
  // test comes first because back() needs a character.
  if (vecSteps.empty() || strText.back() == ',') return std::nullopt;
  return vecSteps;
}

bool ReachesFleet(const std::vector<WaveStep>& vecSteps, size_t nRouters) {
  if (vecSteps.empty()) return false;
  const WaveStep& last = vecSteps.back();
  return last.bPercent ? last.nValue == 100 : static_cast<size_t>(last.nValue) >= nRouters;
}

std::vector<size_t> WaveEnds(const std::vector<WaveStep>& vecSteps, size_t nRouters) {
  std::vector<size_t> vecEnds;
  for (const WaveStep& step : vecSteps) {
    const size_t nEnd = PositionOf(step, nRouters);
    // With 30 routers, "1,5%,25%,100%" gives 1, 1, 7 and 30; the second 1 is dropped, leaving
    // three waves.
    if (nEnd > (vecEnds.empty() ? 0 : vecEnds.back())) vecEnds.push_back(nEnd);
  }
  // Whatever the list left over is one more wave (a list that does not
  // reach the fleet is refused before; this keeps every router in one).
  if (nRouters > 0 && (vecEnds.empty() || vecEnds.back() < nRouters)) vecEnds.push_back(nRouters);
  return vecEnds;
}

}  // namespace fleet
