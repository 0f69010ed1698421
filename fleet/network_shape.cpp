#include "fleet/network_shape.h"

#include <cstdint>
#include <map>
#include <utility>

#include "fleet/fleet_file.h"

namespace fleet {

namespace {

// Whether following the fronts from nRouter comes back to it.
bool ComesBack(const std::vector<std::optional<size_t>>& vecFront, size_t nRouter) {
  std::optional<size_t> n = vecFront[nRouter];
  for (size_t nSteps = 0; n && nSteps <= vecFront.size(); ++nSteps, n = vecFront[*n])
    if (*n == nRouter) return true;
  return false;
}

}  // namespace

std::vector<std::optional<size_t>> FrontsOf(const std::vector<std::string>& vecAddresses,
                                            const std::vector<std::string>& vecBehind) {
  std::map<std::uint32_t, size_t> mapIndex;
  for (size_t i = 0; i < vecAddresses.size(); ++i)
    if (std::optional<std::uint32_t> nAddress = FleetAddressNumber(vecAddresses[i])) mapIndex.emplace(*nAddress, i);
  std::vector<std::optional<size_t>> vecFront(vecAddresses.size());
  for (size_t i = 0; i < vecAddresses.size() && i < vecBehind.size(); ++i) {
    if (vecBehind[i].empty()) continue;
    std::optional<std::uint32_t> nAddress = FleetAddressNumber(vecBehind[i]);
    auto it = nAddress ? mapIndex.find(*nAddress) : mapIndex.end();
    if (it == mapIndex.end()) continue;
    vecFront[i] = it->second;
    if (ComesBack(vecFront, i)) vecFront[i].reset();
  }
  return vecFront;
}

std::vector<size_t> StartOrder(const std::vector<std::optional<size_t>>& vecFront) {
  const size_t nRouters = vecFront.size();
  std::vector<std::vector<size_t>> vecBehind(nRouters);
  for (size_t i = 0; i < nRouters; ++i)
    if (vecFront[i]) vecBehind[*vecFront[i]].push_back(i);
  std::vector<size_t> vecOrder;
  std::vector<bool> vecPlaced(nRouters, false);
  // Each router after the routers behind it, depth first, without recursion
  // (a chain may be as long as the list).
  std::vector<std::pair<size_t, size_t>> vecStack;  // router, next of its routers behind
  for (size_t nTop = 0; nTop < nRouters; ++nTop) {
    if (vecPlaced[nTop] || vecFront[nTop]) continue;
    vecStack.emplace_back(nTop, 0);
    while (!vecStack.empty()) {
      const size_t n = vecStack.back().first;
      const size_t nNext = vecStack.back().second++;
      if (nNext < vecBehind[n].size()) {
        vecStack.emplace_back(vecBehind[n][nNext], 0);
        continue;
      }
      vecPlaced[n] = true;
      vecOrder.push_back(n);
      vecStack.pop_back();
    }
  }
  // Routers on a loop (which FrontsOf never makes) keep their place at the end.
  for (size_t i = 0; i < nRouters; ++i)
    if (!vecPlaced[i]) vecOrder.push_back(i);
  return vecOrder;
}

}  // namespace fleet
