// Reading the firmware revision from a console greeting, and ordering
// revisions.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "device/firmware_revision.h"
#include "device/zbn30e_profile.h"

namespace {

// Each row pairs a greeting with the revision expected from it, and nullopt means that none may be
// found. The accepted rows allow no space or one space after "Rev.", while two spaces or a
// lower-case "rev." give nothing.
TEST(FirmwareRevision, FoundInGreetings) {
  struct Case {
    const char* greeting;
    std::optional<std::string> revision;
  };
  // A revision needs at least two groups of digits, so "3." yields nothing, yet the full stop
  // after "3.01.07." is left out of the result.
  const std::vector<Case> cases = {
      {"\r\nQUARNE ZBN30e Rev. 3.01.07\r\n\r\nmyrouter> ", "3.01.07"},
      {"\r\nQUARNE ZBN30e Rev.3.01.07\r\n\r\nmyrouter> ", "3.01.07"},
      {"QUARNE ZBN30e Rev. 3.02.15", "3.02.15"},
      {"QUARNE ZBN30e Rev. 3.01.07 (2025/04/01)\r\n> ", "3.01.07"},
      {"QUARNE ZBN30e Rev. 3.01.07 2025.04.01\r\n> ", "3.01.07"},
      {"QUARNE ZBN30e Rev.3.01.07, built 2025-04-01\r\n", "3.01.07"},
      {"Firmware is Rev. 3.01.07.\r\n", "3.01.07"},
      {"ZBN30e Rev. 12.0\r\n", "12.0"},
      // No revision, or none that reads as one.
      {"\r\nQUARNE ZBN30e\r\n\r\nmyrouter> ", std::nullopt},
      {"", std::nullopt},
      {"QUARNE ZBN30e Rev.\r\n", std::nullopt},
      {"QUARNE ZBN30e Rev. \r\n", std::nullopt},
      {"QUARNE ZBN30e Rev. 3\r\n", std::nullopt},
      {"QUARNE ZBN30e Rev. 3.\r\n", std::nullopt},
      {"QUARNE ZBN30e Rev. .01.07\r\n", std::nullopt},
      {"QUARNE ZBN30e Rev. x.01.07\r\n", std::nullopt},
      {"QUARNE ZBN30e Rev.  3.01.07\r\n", std::nullopt},
      {"QUARNE ZBN30e Rev. 3.01b\r\n", std::nullopt},
      {"QUARNE ZBN30e Rev. 3.0123456789\r\n", std::nullopt},
      {"QUARNE ZBN30e rev. 3.01.07\r\n", std::nullopt},
      // A malformed mark before a good one: the good one counts.
      {"Rev. ?? then Rev. 3.01.07\r\n", "3.01.07"},
  };
  for (const Case& c : cases) {
    // PrintToString escapes the line breaks, which keeps the trace of a failing greeting on one
    // line.
    SCOPED_TRACE(testing::PrintToString(std::string(c.greeting)));
    EXPECT_EQ(FindFirmwareRevision(c.greeting), c.revision);
  }
}

TEST(FirmwareRevision, BuiltInRevisionReads) {
  // Comparing the optional itself makes an empty result fail the check instead of being
  // dereferenced.
  EXPECT_EQ(FindFirmwareRevision(ZBN30E_FIRMWARE_REVISION), "3.02.15");
}

TEST(FirmwareRevision, Order) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // Groups compare as numbers, so 3.10.0 follows 3.9.9 because 10 > 9, and a missing group counts
  // as zero.
  const std::vector<Case> cases = {
      {"3.02.15", "3.02.15", 0}, {"3.01.07", "3.02.15", -1}, {"3.02.16", "3.02.15", 1},
      {"3.10.0", "3.9.9", 1},    {"3.02", "3.2", 0},         {"3.02", "3.02.0", 0},
      {"3.02", "3.02.1", -1},    {"4.0", "3.99.99", 1},      {"999999999.1", "1.1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    int order = CompareFirmwareRevisions(c.a, c.b);
    // Only the sign is checked: a result of 5 becomes 1 - 0 = 1, and -5 becomes 0 - 1 = -1.
    EXPECT_EQ((order > 0) - (order < 0), c.order);
    // Swapping the arguments must flip the sign, and equal revisions must stay at 0.
    int reverse = CompareFirmwareRevisions(c.b, c.a);
    EXPECT_EQ((reverse > 0) - (reverse < 0), -c.order);
  }
}

}  // namespace
