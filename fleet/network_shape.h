// Routers behind others (the fleet file's behind=ADDRESS): a router whose
// way to this PC goes through another one is cut off while that one is
// upgraded. So the routers behind a router start before it, and it waits
// until each of them has ended for good.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace fleet {

// The router each one sits behind, by place in the list (none: none, or a
// behind= address that is not in the list). A behind= that would close a
// loop is passed over (the fleet file refuses loops before).
std::vector<std::optional<size_t>> FrontsOf(const std::vector<std::string>& vecAddresses,
                                            const std::vector<std::string>& vecBehind);

// The order the routers start in: the list's order of the routers behind
// no other, each one just after the routers behind it (and each of those
// after the ones behind it, in the list's order).
std::vector<size_t> StartOrder(const std::vector<std::optional<size_t>>& vecFront);

}  // namespace fleet
