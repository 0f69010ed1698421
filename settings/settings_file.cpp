/*
 * Encodes strings as a length followed by their bytes and decodes them again from a ByteReader.
 * Loading runs from the archive's operator>> through DecodeString to the small readers at the top;
 * storing runs from operator<< to AppendEncodedString. Both directions depend on the same three
 * marker values. A decoder changes its caller's string only once the whole text has been read, and
 * the archive holds on to the first failure, so strings already loaded survive damage further on.
 */
#include "settings/settings_file.h"

#include <cstring>
#include <limits>
#include <new>

#include "settings/sjis_from_utf16.h"

namespace settings {

namespace {

constexpr std::uint8_t BYTE_LENGTH_ESCAPE = 0xFF;
// Marks wide text where a 16-bit length would otherwise stand. A narrow length of 65534 would look
// the same, so the writer switches to the 32-bit form from that value on.
constexpr std::uint16_t WORD_WIDE_MARK = 0xFFFE;
constexpr std::uint16_t WORD_LENGTH_ESCAPE = 0xFFFF;

void AppendLe(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Reads a little-endian number of `bytes` bytes.
bool ReadLe(ByteReader& in, int bytes, std::uint32_t& value) {
  // Room for the widest number read here, so `bytes` must not exceed 4. `value` stays untouched
  // when the read fails.
  std::uint8_t raw[4] = {};
  if (!in.Read(raw, static_cast<std::size_t>(bytes))) return false;
  value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint32_t>(raw[i]) << (8 * i);
  return true;
}

// Meaningful only right after a failed Read: it tells a failing source from data that simply ran
// out.
DecodeStatus EndStatus(const ByteReader& in) {
  return in.HasError() ? DecodeStatus::READ_ERROR : DecodeStatus::END_OF_DATA;
}

// The byte / 16-bit / 32-bit length that follows the first byte `first`,
// for a length in which the 16-bit value 0xFFFE is a plain length (65534).
bool ReadLengthAfter(ByteReader& in, std::uint8_t first, std::uint32_t& length) {
  if (first < BYTE_LENGTH_ESCAPE) {
    length = first;
    return true;
  }
  std::uint32_t word = 0;
  if (!ReadLe(in, 2, word)) return false;
  if (word < WORD_LENGTH_ESCAPE) {
    length = word;
    return true;
  }
  return ReadLe(in, 4, length);
}

// Takes `count` bytes when that many are left. The check comes first, so a
// damaged length never makes us allocate more than the data holds.
DecodeStatus ReadBytes(ByteReader& in, std::uint64_t count, std::string& bytes) {
  if (count > in.Remaining()) return DecodeStatus::LENGTH_PAST_END;
  std::string text;
  try {
    text.resize(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    return DecodeStatus::OUT_OF_MEMORY;  // a huge file that really holds that much
  }
  // The count was checked above, but a source can still fail while reading, so the result is
  // tested as well.
  if (count != 0 && !in.Read(text.data(), text.size())) return EndStatus(in);
  bytes.swap(text);
  return DecodeStatus::OK;
}

}  // namespace

const char* DecodeStatusName(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::OK: return "ok";
    case DecodeStatus::END_OF_DATA: return "end of data";
    case DecodeStatus::LENGTH_PAST_END: return "length past end";
    case DecodeStatus::BAD_WIDE_TEXT: return "bad wide text";
    case DecodeStatus::READ_ERROR: return "read error";
    case DecodeStatus::OUT_OF_MEMORY: return "out of memory";
  }
  return "?";
}

bool SpanByteReader::Read(void* dst, std::size_t size) {
  // m_nPos never passes the end, so this subtraction cannot wrap, whereas m_nPos + size could for
  // a huge size.
  if (size > m_bytes.size() - m_nPos) return false;
  // An empty span may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (size != 0) std::memcpy(dst, m_bytes.data() + m_nPos, size);
  m_nPos += size;
  return true;
}

// For example, 300 bytes of text get the prefix FF 2C 01, and 65534 bytes get FF FF FF FE FF 00
// 00.
bool AppendEncodedString(std::vector<std::uint8_t>& out, std::string_view text) {
  const std::size_t n = text.size();
  if (n > std::numeric_limits<std::uint32_t>::max()) return false;
  if (n < BYTE_LENGTH_ESCAPE) {
    out.push_back(static_cast<std::uint8_t>(n));
  } else if (n < WORD_WIDE_MARK) {
    out.push_back(BYTE_LENGTH_ESCAPE);
    AppendLe(out, n, 2);
  } else {
    out.push_back(BYTE_LENGTH_ESCAPE);
    AppendLe(out, WORD_LENGTH_ESCAPE, 2);
    AppendLe(out, n, 4);
  }
  out.insert(out.end(), text.begin(), text.end());
  return true;
}

DecodeStatus DecodeString(ByteReader& in, std::string& out) {
  std::uint8_t first = 0;
  if (!in.Read(&first, 1)) return EndStatus(in);
  if (first < BYTE_LENGTH_ESCAPE) return ReadBytes(in, first, out);

  std::uint32_t word = 0;
  if (!ReadLe(in, 2, word)) return EndStatus(in);
  if (word != WORD_WIDE_MARK) {
    std::uint32_t length = word;
    // `length` already holds the 16-bit value; only 0xFFFF means that the real length follows in
    // four more bytes.
    if (word == WORD_LENGTH_ESCAPE && !ReadLe(in, 4, length)) return EndStatus(in);
    return ReadBytes(in, length, out);
  }

  // The wide form: a length in UTF-16 code units, then the UTF-16LE text.
  std::uint32_t units = 0;
  if (!in.Read(&first, 1) || !ReadLengthAfter(in, first, units)) return EndStatus(in);
  std::string wide;
  // Doubled in 64 bits: 0x80000000 units would wrap to 0 in 32 bits and pass the check against the
  // remaining bytes.
  const DecodeStatus status = ReadBytes(in, std::uint64_t{units} * 2, wide);
  if (status != DecodeStatus::OK) return status;
  const auto* data = reinterpret_cast<const std::uint8_t*>(wide.data());
  if (!SjisFromUtf16le(std::span<const std::uint8_t>(data, wide.size()), out)) {
    return DecodeStatus::BAD_WIDE_TEXT;
  }
  return DecodeStatus::OK;
}

std::vector<std::uint8_t> EncodeHistory(const HistoryBlock& history) {
  std::vector<std::uint8_t> out;
  CSettingsArchive ar(out);
  for (const std::string& text : history) ar << text;
  return out;
}

DecodeResult DecodeHistory(std::span<const std::uint8_t> bytes, HistoryBlock& history) {
  SpanByteReader reader(bytes);
  CSettingsArchive ar(reader);
  for (std::string& text : history) ar >> text;
  return DecodeResult{ar.Status(), ar.StringsRead()};
}

CSettingsArchive& CSettingsArchive::operator<<(const std::string& text) {
  // The flag is never set back, and later strings are still appended after a failure, so the
  // caller must look at StoreOk() before using the bytes.
  if (m_pOut != nullptr && !AppendEncodedString(*m_pOut, text)) m_bStoreOk = false;
  return *this;
}

CSettingsArchive& CSettingsArchive::operator>>(std::string& text) {
  // Once a string fails, the reader's position is no longer at a string boundary, so nothing more
  // is read. If the third string is damaged, StringsRead() stays at 2.
  if (m_pIn == nullptr || m_status != DecodeStatus::OK) return *this;
  m_status = DecodeString(*m_pIn, text);
  if (m_status == DecodeStatus::OK) ++m_nStringsRead;
  return *this;
}

}  // namespace settings
