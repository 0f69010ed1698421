// One TFTP block of file data: up to 512 bytes and a link to the next block
// of a received list. The built-in image is a constant table of these.
#pragma once

#include <cstdint>

constexpr int TFTP_BLOCK_SIZE = 512;

struct TftpBlock {
  std::int16_t length;                 // valid bytes in data, 0 to 512
  std::uint8_t data[TFTP_BLOCK_SIZE];  // only the first length bytes count
  TftpBlock* next;                     // following block of a received list; null in the image
};
