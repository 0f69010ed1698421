// The table of console commands: every line the session types on the
// router's console is built from one entry of this table.
#pragma once

#include <cstddef>

// Command ids.
constexpr unsigned CMD_WAIT = 0x00;            // "" (nothing is sent; waits for the router)
constexpr unsigned CMD_DUMMY = 0x01;           // "zbdummy\r"
constexpr unsigned CMD_TEXT = 0x02;            // text "\r" (passwords)
constexpr unsigned CMD_ENTER = 0x03;           // "\r"
constexpr unsigned CMD_ADMINISTRATOR = 0x11;   // "administrator\r"
constexpr unsigned CMD_CONNECT = 0x12;         // "connect N\r"
constexpr unsigned CMD_CONSOLE_INFO = 0x13;    // "console info on|off\r"
constexpr unsigned CMD_DISCONNECT = 0x14;      // "disconnect ...\r"
constexpr unsigned CMD_EXIT = 0x15;            // "exit\r"
constexpr unsigned CMD_SHOW_ACCOUNT = 0x21;    // "show account ...\n"
constexpr unsigned CMD_SHOW_STATUS_ANALOG = 0x22;
constexpr unsigned CMD_SHOW_STATUS_BRI = 0x23;
constexpr unsigned CMD_SHOW_TFTP = 0x24;       // "show tftp\r"
constexpr unsigned CMD_TFTP_HOST = 0x25;       // "tftp host none|any|ADDR\r"
constexpr unsigned CMD_END = 0xFF;             // end of the table

// The command buffer: 255 bytes of command text and the NUL.
constexpr std::size_t CONSOLE_COMMAND_BUFFER_SIZE = 256;

// TFTP host modes (the first argument of CMD_TFTP_HOST).
constexpr int TFTP_HOST_NONE = 0;
constexpr int TFTP_HOST_ADDRESS = 1;
constexpr int TFTP_HOST_ANY = 2;
// What a "show tftp" reply that could not be read whole tells of the
// setting: nothing. Never an argument of CMD_TFTP_HOST.
constexpr int TFTP_HOST_UNKNOWN = -1;

// Argument kinds.
constexpr int ARG_FLAG = 1;
constexpr int ARG_INT = 2;
constexpr int ARG_TEXT = 3;

// One argument slot. Builders read the slots by position: nValue for flags,
// integers and selectors, pszText for texts (kept valid by the caller until
// the command has been built).
struct CommandArg {
  int nKind;
  int nValue;
  const char* pszText;
};

// Writes the command text for the argument block into out (NUL-terminated,
// at most CONSOLE_COMMAND_BUFFER_SIZE bytes with the NUL). Returns 0, or
// ERR_OTHER when the text would not fit or a text argument is missing.
using CommandBuilder = int (*)(char* out, int nArgs, const CommandArg* args);

struct ConsoleCommand {
  unsigned id;
  const char* pszMinVersion;
  int nArgs;
  CommandArg* pArgs;  // the command's argument block (program-wide)
  CommandBuilder pfnBuild;
};

// The entry with this id, or nullptr (the end marker is never found).
const ConsoleCommand* FindCommand(unsigned id);
// The entry's argument block, or nullptr when the command is not found.
CommandArg* FindCommandArgs(unsigned id);
// Builds the command's text into buffer (CONSOLE_COMMAND_BUFFER_SIZE bytes).
// Returns 0; ERR_OTHER when the id is unknown, the argument count is not the
// entry's or the text would not fit; ERR_WRONG_VERSION when version sorts
// (byte-wise) before the entry's minimum version (the version a session
// speaks is its device profile's). On failure the buffer is
// left as it was.
int BuildCommand(unsigned id, int nArgs, const char* version, char* buffer);
