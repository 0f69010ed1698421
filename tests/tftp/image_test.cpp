// The built-in image: 1,921 blocks, the bytes the build embedded, and the
// SHA-256 the build computed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sha256.h"
#include "device/zbn30e_image.h"

// Walks the blocks by number from 1 and checks table order, lengths and digest in one pass. 983040
// is exactly 1920 * 512, so no data block is short; the empty block 1921 is there because a TFTP
// transfer ends with a block of fewer than 512 bytes.
TEST(FirmwareImage, HoldsNineHundredEightyThreeThousandFortyBytesAsBlocks) {
  EXPECT_EQ(IMAGE_SIZE, 983040);
  EXPECT_EQ(IMAGE_BLOCKS, 1921);
  Sha256 sha;
  long total = 0;
  for (int n = 1; n <= IMAGE_BLOCKS; ++n) {
    const TftpBlock* block = GetImageBlock(n);
    ASSERT_NE(block, nullptr);
    // Block numbers start at 1 and table indexes at 0. Comparing pointers shows that the lookup
    // returns the table's own entry and not a copy.
    ASSERT_EQ(block, ImageBlockTable[static_cast<std::size_t>(n - 1)]);
    ASSERT_EQ(block->length, n < IMAGE_BLOCKS ? 512 : 0) << "block " << n;
    ASSERT_EQ(block->next, nullptr);
    sha.Update(block->data, static_cast<std::size_t>(block->length));
    total += block->length;
  }
  EXPECT_EQ(total, IMAGE_SIZE);
  EXPECT_EQ(sha.HexDigest(), std::string(FIRMWARE_IMAGE_SHA256));
  // Numbers just outside 1..1921 and a negative one must give null, not a neighbouring table
  // entry.
  EXPECT_EQ(GetImageBlock(0), nullptr);
  EXPECT_EQ(GetImageBlock(IMAGE_BLOCKS + 1), nullptr);
  EXPECT_EQ(GetImageBlock(-1), nullptr);
}

TEST(FirmwareImage, DefaultImageIsTheDeterministicTestImage) {
  // The default build embeds the generated image; its header names the model
  // and revision, and its digest is the same on every build.
  const std::string header = "QUARNE ZBN30e Rev. 3.02.15";
  const TftpBlock* first = GetImageBlock(1);
  std::string start(reinterpret_cast<const char*>(first->data), header.size());
  // Only the embedded bytes tell which image was built in, so a different image skips the digest
  // check instead of failing it.
  if (start != header) GTEST_SKIP() << "a firmware image was given to the build";
  EXPECT_STREQ(FIRMWARE_IMAGE_SHA256, "1eedc209c8234f47698c0e053a137bc55c2321fbd80df69c76c9464777ee6204");
}

TEST(FirmwareImage, BlocksMatchTheImageFileTheBuildUsed) {
  const char* dir = std::getenv("FIRMCAST_BUILD_DIR");
  if (dir == nullptr) GTEST_SKIP() << "FIRMCAST_BUILD_DIR not set";
  std::ifstream in(std::string(dir) + "/device/image/default_image.bin", std::ios::binary);
  if (!in) GTEST_SKIP() << "no generated image (a firmware image was given to the build)";
  std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // This has to stop the test on a mismatch, because the comparison of block 1920 reads up to the
  // last byte of a 983040-byte file.
  ASSERT_EQ(file.size(), static_cast<std::size_t>(IMAGE_SIZE));
  // First block, last full block and a block in between, byte for byte.
  for (int n : {1, 2, 960, 1920}) {
    const TftpBlock* block = GetImageBlock(n);
    // Block n starts at offset 512 * (n - 1): block 960 at 491008, block 1920 at 982528.
    EXPECT_EQ(0, std::memcmp(block->data, file.data() + 512 * (n - 1), 512)) << "block " << n;
  }
}

// The image tests rely on this helper, so it is checked against published digests. The last
// message has 56 bytes, which leaves no room for the padding and length in one 64-byte block and
// forces a second one.
TEST(Sha256Helper, KnownDigests) {
  EXPECT_EQ(Sha256Hex("", 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc", 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  std::string m = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(Sha256Hex(m.data(), m.size()), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}
