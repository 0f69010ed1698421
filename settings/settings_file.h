// The byte format of the settings file: 11 length-prefixed strings, one after
// the other, with nothing before, between or after them.
//
// One string of n bytes is its length followed by its n bytes (no zero at the
// end); lengths are little-endian:
//   n < 255            1 byte n
//   255 <= n < 65534   0xFF, then n as 16 bits
//   n >= 65534         0xFF, 0xFFFF, then n as 32 bits
// A reader also accepts the wide form: 0xFF, 0xFFFE, then a length in one of
// the three forms above counted in UTF-16 code units, then 2*n bytes of
// UTF-16LE text, which is converted to Shift_JIS. The wide form is never
// written.
//
// Plain functions over byte buffers, so that a fuzzer can drive them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

inline constexpr std::size_t HISTORY_ENTRY_COUNT = 10;   // entries 0 to 9
inline constexpr std::size_t HISTORY_STRING_COUNT = 11;  // and the last used address
// Entries 0 to 9 are the address history, index 10 the last used address.
using HistoryBlock = std::array<std::string, HISTORY_STRING_COUNT>;

// Why a string could not be read.
enum class DecodeStatus {
  OK = 0,
  END_OF_DATA,      // the data ends before or inside a length
  LENGTH_PAST_END,  // the length asks for more bytes than are left
  BAD_WIDE_TEXT,    // wide text that is not valid UTF-16 or has no Shift_JIS form
  READ_ERROR,       // the underlying file could not be read
  OUT_OF_MEMORY,    // the text is in the data but too big to hold in memory
};

const char* DecodeStatusName(DecodeStatus status);

// A source of bytes that knows how many are left.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Bytes left to read.
  virtual std::uint64_t Remaining() const = 0;
  // Reads exactly `size` bytes into `dst`; false when that is not possible.
  virtual bool Read(void* dst, std::size_t size) = 0;
  // True after a read failed for a reason other than the end of the data.
  virtual bool HasError() const { return false; }
};

// Reads from a byte buffer that outlives it.
class SpanByteReader : public ByteReader {
 public:
  explicit SpanByteReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
  std::uint64_t Remaining() const override { return m_bytes.size() - m_nPos; }
  bool Read(void* dst, std::size_t size) override;

 private:
  std::span<const std::uint8_t> m_bytes;
  std::size_t m_nPos = 0;
};

// Appends one encoded string. False (nothing appended) when the text is too
// long for a 32-bit length.
bool AppendEncodedString(std::vector<std::uint8_t>& out, std::string_view text);

// Reads one string. Every length is checked against the bytes that are left
// before anything is allocated, so a damaged length never allocates more than
// the data holds. On failure `out` is left as it was.
DecodeStatus DecodeString(ByteReader& in, std::string& out);

// The 11 strings in file order.
std::vector<std::uint8_t> EncodeHistory(const HistoryBlock& history);

struct DecodeResult {
  DecodeStatus status = DecodeStatus::OK;
  std::size_t stringsRead = 0;  // complete strings stored into the block
};
// Reads the 11 strings from the front of `bytes` (bytes after them are
// ignored). Entries from the first one that cannot be read onwards keep
// what they held.
DecodeResult DecodeHistory(std::span<const std::uint8_t> bytes, HistoryBlock& history);

// Moves strings to or from the settings file's format, like a stream. A
// loading archive stops at the first string it cannot read: that string and
// every later one are left as they were, and Status() tells why.
class CSettingsArchive {
 public:
  explicit CSettingsArchive(ByteReader& in) : m_pIn(&in) {}                     // loading
  explicit CSettingsArchive(std::vector<std::uint8_t>& out) : m_pOut(&out) {}  // storing

  bool IsLoading() const { return m_pIn != nullptr; }
  bool IsStoring() const { return m_pOut != nullptr; }

  CSettingsArchive& operator<<(const std::string& text);
  CSettingsArchive& operator>>(std::string& text);

  DecodeStatus Status() const { return m_status; }
  std::size_t StringsRead() const { return m_nStringsRead; }
  // False when a storing archive met a string too long to encode.
  bool StoreOk() const { return m_bStoreOk; }

 private:
  ByteReader* m_pIn = nullptr;
  std::vector<std::uint8_t>* m_pOut = nullptr;
  DecodeStatus m_status = DecodeStatus::OK;
  std::size_t m_nStringsRead = 0;
  bool m_bStoreOk = true;
};

}  // namespace settings
