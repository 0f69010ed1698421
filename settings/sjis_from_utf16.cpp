#include "settings/sjis_from_utf16.h"

#include <iconv.h>

#include <new>
#include <vector>

namespace settings {

namespace {

// Closes the conversion descriptor on every path.
class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  ~IconvHandle() {
    if (Valid()) iconv_close(m_cd);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const { return m_cd; }

 private:
  iconv_t m_cd;
};

}  // namespace

bool SjisFromUtf16le(std::span<const std::uint8_t> utf16le, std::string& out) {
  if (utf16le.size() % 2 != 0) return false;
  if (utf16le.empty()) {
    out.clear();
    return true;
  }
  IconvHandle cd("CP932", "UTF-16LE");
  if (!cd.Valid()) return false;

  // One UTF-16 unit becomes at most 2 Shift_JIS bytes (a surrogate pair,
  // two units, has no Shift_JIS form at all), so this is always enough.
  std::vector<char> buffer;
  try {
    buffer.resize(utf16le.size());
  } catch (const std::bad_alloc&) {
    return false;
  }
  char* inPtr = reinterpret_cast<char*>(const_cast<std::uint8_t*>(utf16le.data()));
  std::size_t inLeft = utf16le.size();
  char* outPtr = buffer.data();
  std::size_t outLeft = buffer.size();
  const std::size_t converted = iconv(cd.Get(), &inPtr, &inLeft, &outPtr, &outLeft);
  if (converted == static_cast<std::size_t>(-1)) {
    return false;  // EILSEQ: no CP932 form or a bad surrogate; EINVAL: cut-off pair
  }
  if (inLeft != 0) return false;
  // Flush any shift state (none for CP932, kept for correctness).
  if (iconv(cd.Get(), nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
    return false;
  }
  try {
    out.assign(buffer.data(), buffer.size() - outLeft);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace settings
