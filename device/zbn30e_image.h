// The firmware image the program carries for the ZBN30e (its profile,
// zbn30e_profile.h, hands it on): 983,040 bytes held ready-cut into
// 1,921 TFTP blocks (1,920 full blocks and one empty block, because a TFTP
// transfer ends with the first DATA shorter than 512 bytes). The blocks are
// constant data built into the program; sending block n is a look-up.
#pragma once

#include <array>

#include "device/image_block.h"

constexpr int IMAGE_SIZE = 983040;  // 0xF0000 = 1,920 x 512
constexpr int IMAGE_BLOCKS = 1921;  // 0x781

// TFTP block n (1 to 1,921) is entry n - 1.
extern const std::array<const TftpBlock*, IMAGE_BLOCKS> ImageBlockTable;

// The block for TFTP block number n (1 to IMAGE_BLOCKS); null outside.
const TftpBlock* GetImageBlock(int n);

// SHA-256 of the image's 983,040 bytes as 64 lower-case hex digits, computed
// when the program was built (shown in the About box).
extern const char FIRMWARE_IMAGE_SHA256[];
