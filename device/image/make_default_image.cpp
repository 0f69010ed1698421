// Writes the default built-in firmware image: 983,040 bytes that are the same
// on every build and machine. No real firmware ships with the sources, so the
// image is a short header naming the model and revision, followed by a fixed
// pseudo-random stream (splitmix64 from a fixed start value).
//   make_default_image <output file>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device/zbn30e_profile.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
    return 2;
  }
  constexpr std::size_t kImageSize = 983040;
  const std::string header = std::string(ZBN30E_FIRMWARE_REVISION) + " (ZB-Firmcast test image)";
  std::vector<unsigned char> image(kImageSize);
  std::memcpy(image.data(), header.c_str(), header.size() + 1);  // includes the terminating zero
  std::uint64_t state = 0x5A42'4E33'3065'0302ULL;                 // fixed start value
  for (std::size_t i = header.size() + 1; i < kImageSize; i += 8) {
    state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    for (std::size_t k = 0; k < 8 && i + k < kImageSize; ++k) image[i + k] = static_cast<unsigned char>(z >> (8 * k));
  }
  std::FILE* f = std::fopen(argv[1], "wb");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "%s: write failed\n", argv[1]);
    return 1;
  }
  return 0;
}
