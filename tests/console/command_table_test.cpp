/*
 * Checks how console commands are looked up and turned into the exact bytes sent to the router. A
 * caller finds a command by its id, fills the argument slots that FindCommandArgs returns, and
 * then calls BuildCommand, which reads those slots and writes the text into the caller's buffer.
 * The slots belong to the table and not to the call, so values stay there from one build to the
 * next, and they must be set before each build that uses them. A result of 0 means the text was
 * written; refusals return an error code and leave the buffer as it was.
 */
#include "console/command_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/console_errors.h"
#include "device/zbn30e_profile.h"

namespace {

// One argument slot to fill: a command reads the number, the text or neither, and the cases leave
// the unused part 0 or null.
struct ArgValue {
  int nValue;
  const char* pszText;
};

struct BuildCase {
  unsigned id;
  std::vector<ArgValue> args;
  std::string expected;
};

// Fills the shared slots and builds one command, returning an empty string on failure. Because
// CMD_WAIT also builds an empty text, the check of the result code is what tells the two apart.
std::string Build(unsigned id, const std::vector<ArgValue>& values, int* result = nullptr) {
  const ConsoleCommand* entry = FindCommand(id);
  EXPECT_NE(entry, nullptr);
  // EXPECT does not stop the function, and ASSERT cannot be used in one that returns a value, so
  // the null entry is left here by hand.
  if (entry == nullptr) return {};
  CommandArg* args = FindCommandArgs(id);
  // There must be no more values than the command has slots, as nothing here checks it. Slots
  // without a value keep what an earlier build put there.
  for (std::size_t i = 0; i < values.size(); ++i) {
    args[i].nValue = values[i].nValue;
    // Only the pointer is stored, so the text has to stay alive until BuildCommand has read it.
    args[i].pszText = values[i].pszText;
  }
  char buffer[CONSOLE_COMMAND_BUFFER_SIZE];
  // With no zero byte in the buffer beforehand, a text that BuildCommand failed to terminate would
  // show up with x's after it.
  std::memset(buffer, 'x', sizeof buffer);
  int r = BuildCommand(id, entry->nArgs, Zbn30eProfile().pszCommandSetVersion, buffer);
  if (result != nullptr) *result = r;
  EXPECT_EQ(r, 0) << "id " << id;
  return r == 0 ? std::string(buffer) : std::string();
}

TEST(CommandTable, EveryCommandBuildsItsExactText) {
  // Where a command has several forms, the first number picks one: for CMD_DISCONNECT, 1 with 5
  // gives "anonymous05", padded to two digits, while 123 keeps all three. A number outside the
  // known forms leaves the bare words without a line end, as 4 does there and 3 does for
  // CMD_TFTP_HOST. CMD_SHOW_ACCOUNT ends in "\n", not "\r".
  const std::vector<BuildCase> cases = {
      {CMD_WAIT, {}, ""},
      {CMD_DUMMY, {}, "zbdummy\r"},
      {CMD_TEXT, {{0, "secret"}}, "secret\r"},
      {CMD_TEXT, {{0, ""}}, "\r"},
      {CMD_ENTER, {}, "\r"},
      {CMD_ADMINISTRATOR, {}, "administrator\r"},
      {CMD_CONNECT, {{7, nullptr}}, "connect 7\r"},
      {CMD_CONSOLE_INFO, {{0, nullptr}}, "console info off\r"},
      {CMD_CONSOLE_INFO, {{5, nullptr}}, "console info on\r"},
      {CMD_DISCONNECT, {{0, nullptr}, {12, nullptr}}, "disconnect 12\r"},
      {CMD_DISCONNECT, {{1, nullptr}, {5, nullptr}}, "disconnect anonymous05\r"},
      {CMD_DISCONNECT, {{1, nullptr}, {123, nullptr}}, "disconnect anonymous123\r"},
      {CMD_DISCONNECT, {{2, nullptr}, {9, nullptr}}, "disconnect anonymous\r"},
      {CMD_DISCONNECT, {{3, nullptr}, {9, nullptr}}, "disconnect all\r"},
      {CMD_DISCONNECT, {{4, nullptr}, {9, nullptr}}, "disconnect"},
      {CMD_EXIT, {}, "exit\r"},
      {CMD_SHOW_ACCOUNT, {{1, nullptr}, {1, nullptr}, {4, nullptr}}, "show account\n"},
      {CMD_SHOW_ACCOUNT, {{0, nullptr}, {1, nullptr}, {4, nullptr}}, "show account all\n"},
      {CMD_SHOW_ACCOUNT, {{0, nullptr}, {0, nullptr}, {4, nullptr}}, "show account 4\n"},
      {CMD_SHOW_STATUS_ANALOG, {}, "show status analog\r"},
      {CMD_SHOW_STATUS_BRI, {}, "show status bri\r"},
      {CMD_SHOW_TFTP, {}, "show tftp\r"},
      {CMD_TFTP_HOST, {{0, nullptr}, {0, "192.168.0.5"}}, "tftp host none\r"},
      {CMD_TFTP_HOST, {{1, nullptr}, {0, "192.168.0.5"}}, "tftp host 192.168.0.5\r"},
      {CMD_TFTP_HOST, {{2, nullptr}, {0, "192.168.0.5"}}, "tftp host any\r"},
      {CMD_TFTP_HOST, {{3, nullptr}, {0, "192.168.0.5"}}, "tftp host"},
  };
  for (const BuildCase& c : cases) {
    EXPECT_EQ(Build(c.id, c.args), c.expected) << "id " << c.id;
  }
}

TEST(CommandTable, ArgumentCountsAndLookup) {
  const std::vector<std::pair<unsigned, int>> counts = {
      {CMD_WAIT, 0}, {CMD_DUMMY, 0}, {CMD_TEXT, 1}, {CMD_ENTER, 0}, {CMD_ADMINISTRATOR, 0},
      {CMD_CONNECT, 1}, {CMD_CONSOLE_INFO, 1}, {CMD_DISCONNECT, 2}, {CMD_EXIT, 0},
      {CMD_SHOW_ACCOUNT, 3}, {CMD_SHOW_STATUS_ANALOG, 0}, {CMD_SHOW_STATUS_BRI, 0},
      {CMD_SHOW_TFTP, 0}, {CMD_TFTP_HOST, 2}};
  for (auto [id, n] : counts) {
    const ConsoleCommand* entry = FindCommand(id);
    ASSERT_NE(entry, nullptr) << id;
    EXPECT_EQ(entry->id, id);
    EXPECT_EQ(entry->nArgs, n) << id;
    EXPECT_STREQ(entry->pszMinVersion, "1.00R01");
    EXPECT_EQ(FindCommandArgs(id), entry->pArgs);
  }
  // Ids that are not in the table, between and beyond the known ones. 0x100 would become 0x00 if
  // the lookup cut ids down to one byte.
  for (unsigned id : {0x04u, 0x10u, 0x26u, 0xFEu, 0xFFu, 0x100u}) {
    EXPECT_EQ(FindCommand(id), nullptr) << id;
    EXPECT_EQ(FindCommandArgs(id), nullptr) << id;
  }
}

TEST(CommandTable, RefusalsLeaveTheBufferAlone) {
  char buffer[CONSOLE_COMMAND_BUFFER_SIZE];
  // A known content that the refusals below must not touch; it is compared once, after the last of
  // them.
  std::strcpy(buffer, "previous");
  EXPECT_EQ(BuildCommand(0x04, 0, "1.00R01", buffer), ERR_OTHER);
  EXPECT_EQ(BuildCommand(CMD_END, 0, "1.00R01", buffer), ERR_OTHER);
  // The argument count must match exactly: one too many is refused here, and one too few for
  // CMD_TEXT on the next line.
  EXPECT_EQ(BuildCommand(CMD_DUMMY, 1, "1.00R01", buffer), ERR_OTHER);
  EXPECT_EQ(BuildCommand(CMD_TEXT, 0, "1.00R01", buffer), ERR_OTHER);
  // The version is compared byte by byte, not as a number.
  EXPECT_EQ(BuildCommand(CMD_DUMMY, 0, "1.00R00", buffer), ERR_WRONG_VERSION);
  // A version that is only the beginning of "1.00R01" sorts before it and so counts as older.
  EXPECT_EQ(BuildCommand(CMD_DUMMY, 0, "1.00", buffer), ERR_WRONG_VERSION);
  EXPECT_EQ(BuildCommand(CMD_DUMMY, 0, "0.99R99", buffer), ERR_WRONG_VERSION);
  EXPECT_STREQ(buffer, "previous");
  EXPECT_EQ(BuildCommand(CMD_DUMMY, 0, "1.00R02", buffer), 0);
  EXPECT_STREQ(buffer, "zbdummy\r");
  // The first byte decides: '2' is above '1', so this version is accepted although it is shorter.
  EXPECT_EQ(BuildCommand(CMD_EXIT, 0, "2", buffer), 0);
  EXPECT_STREQ(buffer, "exit\r");
  // Bytes above 0x7F sort after ASCII.
  EXPECT_EQ(BuildCommand(CMD_ENTER, 0, "\x81", buffer), 0);
}

TEST(CommandTable, TextArgumentsThatDoNotFitAreRefused) {
  // Guard bytes around the buffer show that nothing is written past it.
  struct {
    char buffer[CONSOLE_COMMAND_BUFFER_SIZE];
    char guard[16];
  } area;
  std::memset(area.guard, 'G', sizeof area.guard);
  CommandArg* text = FindCommandArgs(CMD_TEXT);
  CommandArg* host = FindCommandArgs(CMD_TFTP_HOST);

  std::string fits(254, 'p');  // 254 bytes and "\r": 255 bytes, the most that fits
  text[0].pszText = fits.c_str();
  ASSERT_EQ(BuildCommand(CMD_TEXT, 1, "1.00R01", area.buffer), 0);
  EXPECT_EQ(std::string(area.buffer), fits + "\r");

  std::strcpy(area.buffer, "previous");
  // One byte more than the longest text that fits: 255 bytes and "\r" make 256, which leaves no
  // room for the terminating zero.
  std::string tooLong(255, 'p');
  text[0].pszText = tooLong.c_str();
  EXPECT_EQ(BuildCommand(CMD_TEXT, 1, "1.00R01", area.buffer), ERR_OTHER);
  EXPECT_STREQ(area.buffer, "previous");

  std::string longAddress(5000, '1');
  host[0].nValue = TFTP_HOST_ADDRESS;
  host[1].pszText = longAddress.c_str();
  EXPECT_EQ(BuildCommand(CMD_TFTP_HOST, 2, "1.00R01", area.buffer), ERR_OTHER);
  // "tftp host " and "\r" take 11 bytes, so the address may have 255 - 11 = 244.
  std::string hostFits(255 - std::strlen("tftp host \r"), '1');
  host[1].pszText = hostFits.c_str();
  EXPECT_EQ(BuildCommand(CMD_TFTP_HOST, 2, "1.00R01", area.buffer), 0);
  EXPECT_EQ(std::strlen(area.buffer), 255u);
  // A missing text is refused, not read.
  text[0].pszText = nullptr;
  EXPECT_EQ(BuildCommand(CMD_TEXT, 1, "1.00R01", area.buffer), ERR_OTHER);
  host[1].pszText = nullptr;
  EXPECT_EQ(BuildCommand(CMD_TFTP_HOST, 2, "1.00R01", area.buffer), ERR_OTHER);
  // The null address is still in its slot, but this form does not use it, so the build succeeds.
  host[0].nValue = TFTP_HOST_NONE;
  EXPECT_EQ(BuildCommand(CMD_TFTP_HOST, 2, "1.00R01", area.buffer), 0);
  EXPECT_STREQ(area.buffer, "tftp host none\r");
  // Compared by length, since the guard has no terminating zero.
  EXPECT_EQ(std::string(area.guard, sizeof area.guard), std::string(16, 'G'));
}

}  // namespace
