// The byte format of the settings file, driven through the plain functions
// over byte buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "settings/settings_file.h"

namespace {

// Largest single allocation made while `g_bTracking` is set: shows that a
// damaged length never turns into a huge allocation.
bool g_bTracking = false;
std::size_t g_nLargestAllocation = 0;

}  // namespace

// Replaces the global allocation function for the whole test program, so allocations made inside
// std::string and std::vector are seen too. It has to stand at global scope, which is why the
// unnamed namespace is closed around it. A request for 0 bytes becomes 1, because malloc(0) may
// return null and that would be mistaken for running out of memory.
void* operator new(std::size_t size) {
  if (g_bTracking && size > g_nLargestAllocation) g_nLargestAllocation = size;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Both forms must call free, because the replaced operator new takes its memory from malloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using settings::DecodeStatus;
using Bytes = std::vector<std::uint8_t>;

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// UTF-16LE bytes of a sequence of code units.
Bytes Utf16le(std::initializer_list<std::uint16_t> units) {
  Bytes out;
  for (std::uint16_t unit : units) {
    // Low byte first: 0x30EB becomes EB 30.
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return out;
}

settings::HistoryBlock DefaultBlock() {
  settings::HistoryBlock block;
  block[0] = "192.168.0.1";
  block[10] = "192.168.0.1";
  return block;
}

// Entries 0 and 10 take a length byte 0x0B plus 11 characters, and entries 1 to 9 a single zero
// byte each: 12 + 9 + 12 = 33 bytes.
const Bytes DEFAULT_FILE = {0x0B, '1', '9', '2', '.', '1', '6', '8', '.', '0', '.', '1',
                            0, 0, 0, 0, 0, 0, 0, 0, 0,
                            0x0B, '1', '9', '2', '.', '1', '6', '8', '.', '0', '.', '1'};

TEST(SettingsFileFormat, DefaultBlockIsThe33ByteFileAndReadsBack) {
  const Bytes encoded = settings::EncodeHistory(DefaultBlock());
  EXPECT_EQ(encoded, DEFAULT_FILE);
  ASSERT_EQ(encoded.size(), 33u);

  settings::HistoryBlock decoded;
  // Filled with a marker so that the empty entries 1 to 9 must really be overwritten by the
  // decoder, not just happen to be empty.
  decoded.fill("stale");
  const settings::DecodeResult result = settings::DecodeHistory(encoded, decoded);
  EXPECT_EQ(result.status, DecodeStatus::OK);
  EXPECT_EQ(result.stringsRead, 11u);
  EXPECT_EQ(decoded, DefaultBlock());
}

struct LengthForm {
  std::size_t length;
  Bytes prefix;
};

// Lengths up to 254 fit in one byte. 0xFF announces a 16-bit length, and 0xFFFF in that place
// announces a 32-bit one, both low byte first: 70000 is 0x11170, written 70 11 01 00. The 16-bit
// form ends at 65533, because 65534 would come out as FF FE FF, the mark of a wide string.
TEST(SettingsFileFormat, LengthFormsAtTheirBoundariesWriteAndReadBack) {
  const LengthForm forms[] = {
      {0, {0x00}},
      {1, {0x01}},
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {256, {0xFF, 0x00, 0x01}},
      {65533, {0xFF, 0xFD, 0xFF}},
      {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {65535, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
      {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const LengthForm& form : forms) {
    SCOPED_TRACE(form.length);
    std::string text(form.length, 'a');
    // The repeating alphabet makes lost or shifted bytes show up, which a run of one letter would
    // hide.
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    Bytes encoded;
    ASSERT_TRUE(settings::AppendEncodedString(encoded, text));
    ASSERT_EQ(encoded.size(), form.prefix.size() + form.length);
    EXPECT_EQ(Bytes(encoded.begin(), encoded.begin() + form.prefix.size()), form.prefix);
    EXPECT_EQ(std::string(encoded.begin() + form.prefix.size(), encoded.end()), text);

    settings::SpanByteReader reader(encoded);
    std::string decoded;
    EXPECT_EQ(settings::DecodeString(reader, decoded), DecodeStatus::OK);
    EXPECT_EQ(decoded, text);
    // Nothing may be left over, or the next string in a file would start at the wrong byte.
    EXPECT_EQ(reader.Remaining(), 0u);
  }
}

TEST(SettingsFileFormat, ReaderAcceptsLongerLengthFormsThanNeeded) {
  // A writer that always uses the 16-bit or 32-bit form is still understood.
  const Bytes data = Concat({{0xFF, 0x03, 0x00}, TextBytes("abc"),
                             {0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00}, TextBytes("de")});
  // One reader serves both strings, so the second decodes correctly only if the first call stopped
  // exactly after "abc".
  settings::SpanByteReader reader(data);
  std::string first, second;
  EXPECT_EQ(settings::DecodeString(reader, first), DecodeStatus::OK);
  EXPECT_EQ(settings::DecodeString(reader, second), DecodeStatus::OK);
  EXPECT_EQ(first, "abc");
  EXPECT_EQ(second, "de");
}

// The text is built with an explicit size of 10, as a plain literal would end at the zero. Its
// last byte, 0xFF, is an escape only in a length, not inside the text.
TEST(SettingsFileFormat, BytesKeepTheirValuesIncludingZeroAndHighBytes) {
  // Shift_JIS text "ルーター" and bytes a C string would cut short.
  const std::string text("\x83\x8B\x81\x5B\x83\x5E\x81\x5B\x00\xFF", 10);
  Bytes encoded;
  ASSERT_TRUE(settings::AppendEncodedString(encoded, text));
  settings::SpanByteReader reader(encoded);
  std::string decoded;
  EXPECT_EQ(settings::DecodeString(reader, decoded), DecodeStatus::OK);
  EXPECT_EQ(decoded, text);
}

struct WideCase {
  const char* name;
  Bytes data;
  DecodeStatus status;
  std::string text;  // Shift_JIS
};

// After the mark FF FE FF comes a length in the same three forms, but it counts UTF-16 units, not
// bytes: 04 stands for 8 bytes, and 300 units are written FF 2C 01. The "units past the end" case
// claims 5 units, or 10 bytes, where 8 remain.
TEST(SettingsFileFormat, WideStringsAreConvertedToShiftJis) {
  // ルーター in UTF-16: 30EB 30FC 30BF 30FC.
  const Bytes router = Utf16le({0x30EB, 0x30FC, 0x30BF, 0x30FC});
  const std::string routerSjis = "\x83\x8B\x81\x5B\x83\x5E\x81\x5B";
  Bytes longWide;  // 300 units of "ア" (30A2), so the 16-bit length form
  std::string longSjis;
  for (int i = 0; i < 300; ++i) {
    longWide.insert(longWide.end(), {0xA2, 0x30});
    longSjis += "\x83\x41";
  }
  const WideCase cases[] = {
      {"one-byte length", Concat({{0xFF, 0xFE, 0xFF, 0x04}, router}), DecodeStatus::OK, routerSjis},
      {"ascii and half-width katakana",
       Concat({{0xFF, 0xFE, 0xFF, 0x03}, Utf16le({'1', 0xFF71, '.'})}), DecodeStatus::OK,
       "1\xB1."},
      {"empty", {0xFF, 0xFE, 0xFF, 0x00}, DecodeStatus::OK, ""},
      {"16-bit length", Concat({{0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01}, longWide}), DecodeStatus::OK,
       longSjis},
      {"32-bit length",
       Concat({{0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x04, 0x00, 0x00, 0x00}, router}),
       DecodeStatus::OK, routerSjis},
      {"lone high surrogate", Concat({{0xFF, 0xFE, 0xFF, 0x02}, Utf16le({0xD800, 'a'})}),
       DecodeStatus::BAD_WIDE_TEXT, ""},
      {"high surrogate at the end", Concat({{0xFF, 0xFE, 0xFF, 0x02}, Utf16le({'a', 0xD83D})}),
       DecodeStatus::BAD_WIDE_TEXT, ""},
      {"lone low surrogate", Concat({{0xFF, 0xFE, 0xFF, 0x01}, Utf16le({0xDC00})}),
       DecodeStatus::BAD_WIDE_TEXT, ""},
      {"character without a Shift_JIS form (emoji)",
       Concat({{0xFF, 0xFE, 0xFF, 0x02}, Utf16le({0xD83D, 0xDE00})}), DecodeStatus::BAD_WIDE_TEXT,
       ""},
      {"character without a Shift_JIS form (Hangul)",
       Concat({{0xFF, 0xFE, 0xFF, 0x01}, Utf16le({0xAC00})}), DecodeStatus::BAD_WIDE_TEXT, ""},
      {"units past the end", Concat({{0xFF, 0xFE, 0xFF, 0x05}, router}),
       DecodeStatus::LENGTH_PAST_END, ""},
      {"odd byte count left", Concat({{0xFF, 0xFE, 0xFF, 0x01}, {0x41}}),
       DecodeStatus::LENGTH_PAST_END, ""},
      {"ends inside the wide length", {0xFF, 0xFE, 0xFF, 0xFF, 0x2C}, DecodeStatus::END_OF_DATA,
       ""},
      {"ends after the wide mark", {0xFF, 0xFE, 0xFF}, DecodeStatus::END_OF_DATA, ""},
  };
  for (const WideCase& c : cases) {
    SCOPED_TRACE(c.name);
    settings::SpanByteReader reader(c.data);
    // The marker shows that a failed decode leaves the caller's string alone, while the "empty"
    // case must clear it.
    std::string decoded = "untouched";
    const DecodeStatus status = settings::DecodeString(reader, decoded);
    EXPECT_EQ(status, c.status) << settings::DecodeStatusName(status);
    EXPECT_EQ(decoded, c.status == DecodeStatus::OK ? c.text : std::string("untouched"));
  }
}

TEST(SettingsFileFormat, BytesAfterTheEleventhStringAreIgnored) {
  settings::HistoryBlock block;
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = "10.0.0." + std::to_string(i);
  Bytes data = settings::EncodeHistory(block);
  settings::AppendEncodedString(data, "12th string");
  settings::AppendEncodedString(data, "13th string");
  // Read as a twelfth string, this lone escape byte would give END_OF_DATA, so an OK status shows
  // that decoding stopped after eleven.
  data.push_back(0xFF);  // and a damaged tail

  settings::HistoryBlock decoded;
  const settings::DecodeResult result = settings::DecodeHistory(data, decoded);
  EXPECT_EQ(result.status, DecodeStatus::OK);
  EXPECT_EQ(result.stringsRead, 11u);
  EXPECT_EQ(decoded, block);
}

// Every cut of a valid file: the strings that are whole in the cut are read,
// the rest keep what they held.
TEST(SettingsFileDamage, EveryTruncationKeepsTheWholeStringsBeforeIt) {
  settings::HistoryBlock block;
  // The lengths bring in the one-byte, 16-bit and 32-bit forms as well as empty strings. The last
  // one is not empty, so the final cuts fall inside its text.
  const std::size_t lengths[] = {0, 11, 254, 255, 300, 0, 1, 65534, 2, 0, 13};
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = std::string(lengths[i], char('A' + i));
  const Bytes full = settings::EncodeHistory(block);

  // Where each string ends in the encoding.
  std::vector<std::size_t> ends;
  {
    Bytes partial;
    for (const std::string& text : block) {
      settings::AppendEncodedString(partial, text);
      ends.push_back(partial.size());
    }
  }
  // The loop stops short of the full size, so at least the last byte is missing and the status can
  // never be OK.
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    // Step through the long texts quickly; look at every byte near a boundary.
    const bool nearBoundary = std::any_of(ends.begin(), ends.end(), [&](std::size_t end) {
      // Written with additions because the values are unsigned and a difference could wrap around.
      // Eight bytes past an end also cover the next string's length prefix, which takes at most 7.
      return cut + 8 >= end && cut <= end + 8;
    });
    // The encoding is 66,391 bytes long, nearly all of it the 65534-byte string, so most cuts
    // inside that text would repeat the same check.
    if (!nearBoundary && cut % 997 != 0) continue;
    SCOPED_TRACE(cut);
    const Bytes data(full.begin(), full.begin() + cut);
    settings::HistoryBlock decoded;
    decoded.fill("old");
    const settings::DecodeResult result = settings::DecodeHistory(data, decoded);
    // Counts the ends at or before the cut. The first ends are 1, 13 and 268, so a cut at 12
    // leaves one whole string and a cut at 13 leaves two.
    const std::size_t whole =
        std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin();
    ASSERT_EQ(result.stringsRead, whole);
    EXPECT_NE(result.status, DecodeStatus::OK);
    for (std::size_t i = 0; i < block.size(); ++i) {
      EXPECT_EQ(decoded[i], i < whole ? block[i] : std::string("old")) << "entry " << i;
    }
  }
}

struct DamagedCase {
  const char* name;
  Bytes data;
  DecodeStatus status;
};

// All of these break in the first string, so nothing may be read and the defaults must survive. In
// the last case, doubling 0x80000000 units in 32 bits would wrap to 0 and make the string look
// empty; the byte count has to be compared without that wrap.
TEST(SettingsFileDamage, BadLengthsAreRefusedWithoutAllocatingThem) {
  const DamagedCase cases[] = {
      {"empty data", {}, DecodeStatus::END_OF_DATA},
      {"one-byte length past the end", {0x05, 'a', 'b'}, DecodeStatus::LENGTH_PAST_END},
      {"escape byte only", {0xFF}, DecodeStatus::END_OF_DATA},
      {"cut inside the 16-bit length", {0xFF, 0x10}, DecodeStatus::END_OF_DATA},
      {"16-bit length past the end", {0xFF, 0x00, 0x10, 'a'}, DecodeStatus::LENGTH_PAST_END},
      {"cut inside the 32-bit length", {0xFF, 0xFF, 0xFF, 0x01, 0x02}, DecodeStatus::END_OF_DATA},
      {"32-bit length 0xFFFFFFFF", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a'},
       DecodeStatus::LENGTH_PAST_END},
      {"32-bit length 0x80000000", {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80},
       DecodeStatus::LENGTH_PAST_END},
      {"32-bit length one past the end", {0xFF, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00, 'a', 'b'},
       DecodeStatus::LENGTH_PAST_END},
      {"wide 32-bit length 0xFFFFFFFF units",
       {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x41, 0x00},
       DecodeStatus::LENGTH_PAST_END},
      {"wide 32-bit length 0x80000000 units (2^32 bytes)",
       {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80, 0x41, 0x00},
       DecodeStatus::LENGTH_PAST_END},
  };
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.name);
    settings::HistoryBlock decoded = DefaultBlock();
    g_nLargestAllocation = 0;
    // Tracking covers the decode call alone, since allocations by the test framework or by copying
    // the block would blur the figure.
    g_bTracking = true;
    const settings::DecodeResult result = settings::DecodeHistory(c.data, decoded);
    g_bTracking = false;
    EXPECT_EQ(result.status, c.status) << settings::DecodeStatusName(result.status);
    EXPECT_EQ(result.stringsRead, 0u);
    EXPECT_EQ(decoded, DefaultBlock());
    // The inputs are a few bytes long, so a large allocation could only come from believing the
    // damaged length.
    EXPECT_LT(g_nLargestAllocation, 4096u);
  }
}

TEST(SettingsFileDamage, DamageAfterSomeStringsStopsThere) {
  // Two whole strings, "abc" and an empty one, then a third that claims 0xFFFFFFFF bytes.
  const Bytes data = Concat({{0x03}, TextBytes("abc"), {0x00}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}});
  settings::HistoryBlock decoded = DefaultBlock();
  const settings::DecodeResult result = settings::DecodeHistory(data, decoded);
  EXPECT_EQ(result.status, DecodeStatus::LENGTH_PAST_END);
  EXPECT_EQ(result.stringsRead, 2u);
  EXPECT_EQ(decoded[0], "abc");
  EXPECT_EQ(decoded[1], "");
  // This entry was not read; it is empty because the block held an empty string there beforehand,
  // just as entry 10 keeps its default address.
  EXPECT_EQ(decoded[2], "");
  EXPECT_EQ(decoded[10], "192.168.0.1");
}

// Mutated files never crash the reader, and whatever it accepts as whole
// comes out of a write and a read unchanged.
TEST(SettingsFileDamage, MutatedFilesDecodeSafely) {
  settings::HistoryBlock block;
  const std::size_t lengths[] = {11, 0, 254, 255, 3, 0, 1, 0, 2, 0, 11};
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = std::string(lengths[i], char('a' + i));
  const Bytes valid = settings::EncodeHistory(block);
  // The fixed seed gives the same mutations on each run, so a failing round can be repeated. The
  // unsigned multiplication wraps by definition, and the shift drops the low bits, which are the
  // least random in such a generator.
  std::uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  // Values that matter as length bytes: empty, one character, the longest one-byte length and the
  // escape. FE next to FF can also form the wide mark.
  const std::uint8_t interesting[] = {0x00, 0x01, 0xFE, 0xFF};
  for (int round = 0; round < 3000; ++round) {
    Bytes data = valid;
    const int edits = 1 + static_cast<int>(next() % 4);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = next() % data.size();
      data[at] = (next() % 2) ? interesting[next() % 4] : static_cast<std::uint8_t>(next());
    }
    // About one round in three is also cut, to anything from 0 bytes to the full length.
    if (next() % 3 == 0) data.resize(next() % (data.size() + 1));
    settings::HistoryBlock decoded;
    const settings::DecodeResult result = settings::DecodeHistory(data, decoded);
    ASSERT_LE(result.stringsRead, 11u);
    // OK and eleven strings must go together in both directions: no success with fewer, and no
    // error once all are read.
    ASSERT_EQ(result.status == DecodeStatus::OK, result.stringsRead == 11u);
    if (result.status != DecodeStatus::OK) continue;
    settings::HistoryBlock again;
    // The decoded strings are compared, not the bytes, because a mutated file may hold a longer
    // length form or a wide string that is written back differently.
    ASSERT_EQ(settings::DecodeHistory(settings::EncodeHistory(decoded), again).status,
              DecodeStatus::OK);
    ASSERT_EQ(again, decoded) << "round " << round;
  }
}

}  // namespace
