// libFuzzer's entry for one target; FIRMCAST_FUZZ_ENTRY names the function
// of fuzz_targets.h that it forwards to.
#include <cstddef>
#include <cstdint>

#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FIRMCAST_FUZZ_ENTRY(data, size);
}
