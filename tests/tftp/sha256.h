// SHA-256 (FIPS 180-4) for checking the firmware image end to end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, std::size_t size);
  // Lower-case hex digest; the object must not be updated afterwards.
  std::string HexDigest();

 private:
  void Block(const std::uint8_t* p);
  std::uint32_t m_h[8];
  std::uint8_t m_buf[64];
  std::size_t m_used = 0;
  std::uint64_t m_bits = 0;
};

std::string Sha256Hex(const void* data, std::size_t size);
