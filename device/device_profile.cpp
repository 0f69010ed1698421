/*
 * Turns a 1-based TFTP block number into a span index, with null outside the range.
 */
#include "device/device_profile.h"

#include <cstddef>

const TftpBlock* GetImageBlock(const DeviceProfile& profile, int n) {
  if (n < 1 || static_cast<std::size_t>(n) > profile.imageBlocks.size()) return nullptr;
  return profile.imageBlocks[static_cast<std::size_t>(n - 1)];
}
