/*
 * Converts text between code page 932 and UTF-8 with iconv, and steps through code page 932 text
 * by whole characters. Both conversions run iconv over a small stack buffer and append each filled
 * piece to the result. They differ on bad input: SjisToUtf8 substitutes and goes on, while
 * Utf8ToSjis gives up the whole text.
 */
#include "platform/sjis_text.h"

#include <iconv.h>

#include <cerrno>

namespace platform {
namespace {

// One iconv conversion descriptor, closed when it goes out of scope.
class Converter {
 public:
  Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  ~Converter() {
    if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const { return m_cd; }

 private:
  iconv_t m_cd;
};

// The gap from 0xA0 to 0xDF matters: half-width katakana lie there as single bytes.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

std::string SjisToUtf8(std::string_view sjis) {
  std::string out;
  Converter conv("UTF-8", "CP932");
  // Without a converter the bytes are returned unconverted.
  if (!conv.Ok()) return std::string(sjis);
  out.reserve(sjis.size() * 3 / 2 + 4);
  char* in = const_cast<char*>(sjis.data());
  size_t inLeft = sjis.size();
  char buffer[256];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    size_t rc = iconv(conv.Get(), &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    if (rc != static_cast<size_t>(-1)) break;
    // Only the buffer was full; iconv has already moved in and inLeft on, so the next round
    // resumes there.
    if (errno == E2BIG) continue;
    // A byte that starts no character (or a lead byte at the end): show a
    // replacement character for it and go on after it.
    out.append(REPLACEMENT);
    // Only one byte is skipped, so the byte after a bad lead byte gets its own chance to start a
    // character.
    ++in;
    --inLeft;
    iconv(conv.Get(), nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

std::optional<std::string> Utf8ToSjis(std::string_view utf8) {
  Converter conv("CP932", "UTF-8");
  if (!conv.Ok()) return std::nullopt;
  std::string out;
  out.reserve(utf8.size());
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char buffer[256];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    size_t rc = iconv(conv.Get(), &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    if (rc != static_cast<size_t>(-1)) break;
    if (errno != E2BIG) return std::nullopt;
  }
  return out;
}

std::size_t SjisCharLength(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  if (IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size()) return 2;
  return 1;
}

void SjisPopBack(std::string& text) {
  // Walks from the front because a trail byte can look like a lead byte or ASCII. For 41 83 5C,
  // last goes 0, then 1, and erasing from 1 leaves 41. An empty text stays empty.
  std::size_t pos = 0;
  std::size_t last = 0;
  while (pos < text.size()) {
    last = pos;
    pos += SjisCharLength(text, pos);
  }
  text.erase(last);
}

}  // namespace platform
