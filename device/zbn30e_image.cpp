/*
 * Builds at compile time a table of pointers to the image's block records, so that fetching a
 * block is a bounds check and an index.
 */
#include "device/zbn30e_image.h"

#include <array>
#include <cstddef>
#include <utility>

// The generated assembler source lays the image out as IMAGE_BLOCKS block
// records with this exact layout.
static_assert(offsetof(TftpBlock, length) == 0);
static_assert(offsetof(TftpBlock, data) == 2);
// The data ends at 514, and the 8-byte alignment of the pointer moves next up to 520.
static_assert(offsetof(TftpBlock, next) == 520);
static_assert(sizeof(TftpBlock) == 528);
static_assert(IMAGE_SIZE == (IMAGE_BLOCKS - 1) * TFTP_BLOCK_SIZE);

// C linkage keeps the symbol name unmangled, so the assembler source can define it.
extern "C" const TftpBlock firmcast_image_blocks[IMAGE_BLOCKS];

namespace {
template <std::size_t... I>
constexpr std::array<const TftpBlock*, sizeof...(I)> MakeTable(std::index_sequence<I...>) {
  return {&firmcast_image_blocks[I]...};
}
}  // namespace

constinit const std::array<const TftpBlock*, IMAGE_BLOCKS> ImageBlockTable =
    MakeTable(std::make_index_sequence<IMAGE_BLOCKS>{});

const TftpBlock* GetImageBlock(int n) {
  if (n < 1 || n > IMAGE_BLOCKS) return nullptr;
  return ImageBlockTable[static_cast<std::size_t>(n - 1)];
}
