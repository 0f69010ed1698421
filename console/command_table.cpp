/*
 * Turns a command id and its arguments into the text to send to the console. A caller fetches the
 * argument block with FindCommandArgs, fills its slots and calls BuildCommand, which checks the
 * entry and hands the block to the entry's builder; the builders write through Emit. The blocks
 * are shared by the whole program and keep their values after a build, so filling and building the
 * same command must not be interleaved between two users.
 */
#include "console/command_table.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "console/console_errors.h"

namespace {

// Compared byte by byte with strcmp, not as a number.
constexpr const char* kMinVersion = "1.00R01";

// Copies text into out when it fits the command buffer with its NUL.
int Emit(char* out, const std::string& text) {
  // 255 characters fit with the NUL; 256 are refused before anything is written, which keeps the
  // buffer unchanged on failure.
  if (text.size() >= CONSOLE_COMMAND_BUFFER_SIZE) return ERR_OTHER;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return 0;
}

int BuildWait(char* out, int, const CommandArg*) { return Emit(out, ""); }
int BuildDummy(char* out, int, const CommandArg*) { return Emit(out, "zbdummy\r"); }
int BuildEnter(char* out, int, const CommandArg*) { return Emit(out, "\r"); }
int BuildAdministrator(char* out, int, const CommandArg*) { return Emit(out, "administrator\r"); }
int BuildExit(char* out, int, const CommandArg*) { return Emit(out, "exit\r"); }
int BuildShowStatusAnalog(char* out, int, const CommandArg*) { return Emit(out, "show status analog\r"); }
int BuildShowStatusBri(char* out, int, const CommandArg*) { return Emit(out, "show status bri\r"); }
int BuildShowTftp(char* out, int, const CommandArg*) { return Emit(out, "show tftp\r"); }

int BuildText(char* out, int, const CommandArg* args) {
  // Building a std::string from a null pointer is undefined. An empty text is allowed and gives
  // just "\r".
  if (args[0].pszText == nullptr) return ERR_OTHER;
  return Emit(out, std::string(args[0].pszText) + "\r");
}

int BuildConnect(char* out, int, const CommandArg* args) {
  return Emit(out, "connect " + std::to_string(args[0].nValue) + "\r");
}

int BuildConsoleInfo(char* out, int, const CommandArg* args) {
  return Emit(out, std::string("console info ") + (args[0].nValue != 0 ? "on" : "off") + "\r");
}

// args[0] selects the form; args[1] counts only for forms 0 and 1. {1, 5} gives "disconnect
// anonymous05\r", {0, 5} gives "disconnect 5\r".
int BuildDisconnect(char* out, int, const CommandArg* args) {
  const std::string word = "disconnect";
  int number = args[1].nValue;
  switch (args[0].nValue) {
    case 0: return Emit(out, word + " " + std::to_string(number) + "\r");
    case 1: {
      char digits[16];
      // %02d pads to two digits but does not cut longer numbers; 16 bytes hold any 32-bit int with
      // its sign and NUL.
      std::snprintf(digits, sizeof digits, "%02d", number);
      return Emit(out, word + " anonymous" + digits + "\r");
    }
    case 2: return Emit(out, word + " anonymous\r");
    case 3: return Emit(out, word + " all\r");
    default: return Emit(out, word);
  }
}

// The flags are tested in order, so the first hides the second and either hides the number; only
// the value 1 sets them. {0, 0, 3} gives "show account 3\n". These lines end in "\n", where the
// other commands use "\r".
int BuildShowAccount(char* out, int, const CommandArg* args) {
  const std::string word = "show account";
  if (args[0].nValue == 1) return Emit(out, word + "\n");
  if (args[1].nValue == 1) return Emit(out, word + " all\n");
  return Emit(out, word + " " + std::to_string(args[2].nValue) + "\n");
}

// args[0] is one of the TFTP_HOST_ modes, and the text slot is read only for TFTP_HOST_ADDRESS.
int BuildTftpHost(char* out, int, const CommandArg* args) {
  const std::string word = "tftp host";
  switch (args[0].nValue) {
    case 0: return Emit(out, word + " none\r");
    case 1:
      if (args[1].pszText == nullptr) return ERR_OTHER;
      return Emit(out, word + " " + args[1].pszText + "\r");
    case 2: return Emit(out, word + " any\r");
    default: return Emit(out, word);
  }
}

// The argument blocks, one per command with arguments.
CommandArg g_argsText[1] = {{ARG_TEXT, 0, nullptr}};
// The kind describes a slot for the reader; no builder checks it.
CommandArg g_argsConnect[1] = {{ARG_INT, 0, nullptr}};
CommandArg g_argsConsoleInfo[1] = {{ARG_FLAG, 0, nullptr}};
CommandArg g_argsDisconnect[2] = {{ARG_INT, 0, nullptr}, {ARG_INT, 0, nullptr}};
CommandArg g_argsShowAccount[3] = {{ARG_FLAG, 0, nullptr}, {ARG_FLAG, 0, nullptr}, {ARG_INT, 0, nullptr}};
CommandArg g_argsTftpHost[2] = {{ARG_INT, 0, nullptr}, {ARG_TEXT, 0, nullptr}};
// Commands without arguments share an empty block.
CommandArg g_argsNone[1] = {{0, 0, nullptr}};

// The CMD_END entry must stay last, because the search stops there. An entry's argument count has
// to match the slots in its block and those its builder reads.
const ConsoleCommand kCommands[] = {
    {CMD_WAIT, kMinVersion, 0, g_argsNone, BuildWait},
    {CMD_DUMMY, kMinVersion, 0, g_argsNone, BuildDummy},
    {CMD_TEXT, kMinVersion, 1, g_argsText, BuildText},
    {CMD_ENTER, kMinVersion, 0, g_argsNone, BuildEnter},
    {CMD_ADMINISTRATOR, kMinVersion, 0, g_argsNone, BuildAdministrator},
    {CMD_CONNECT, kMinVersion, 1, g_argsConnect, BuildConnect},
    {CMD_CONSOLE_INFO, kMinVersion, 1, g_argsConsoleInfo, BuildConsoleInfo},
    {CMD_DISCONNECT, kMinVersion, 2, g_argsDisconnect, BuildDisconnect},
    {CMD_EXIT, kMinVersion, 0, g_argsNone, BuildExit},
    {CMD_SHOW_ACCOUNT, kMinVersion, 3, g_argsShowAccount, BuildShowAccount},
    {CMD_SHOW_STATUS_ANALOG, kMinVersion, 0, g_argsNone, BuildShowStatusAnalog},
    {CMD_SHOW_STATUS_BRI, kMinVersion, 0, g_argsNone, BuildShowStatusBri},
    {CMD_SHOW_TFTP, kMinVersion, 0, g_argsNone, BuildShowTftp},
    {CMD_TFTP_HOST, kMinVersion, 2, g_argsTftpHost, BuildTftpHost},
    {CMD_END, nullptr, 0, nullptr, nullptr},
};

}  // namespace

const ConsoleCommand* FindCommand(unsigned id) {
  const ConsoleCommand* entry = kCommands;
  while (entry->id != CMD_END && entry->id != id) ++entry;
  // Asking for CMD_END itself also gives nullptr, so callers never see the marker's null fields.
  return entry->id == CMD_END ? nullptr : entry;
}

// A command without arguments yields the shared empty block, not nullptr.
CommandArg* FindCommandArgs(unsigned id) {
  const ConsoleCommand* entry = FindCommand(id);
  return entry == nullptr ? nullptr : entry->pArgs;
}

int BuildCommand(unsigned id, int nArgs, const char* version, char* buffer) {
  const ConsoleCommand* entry = FindCommand(id);
  if (entry == nullptr || buffer == nullptr) return ERR_OTHER;
  if (nArgs != entry->nArgs) return ERR_OTHER;
  if (version == nullptr) return ERR_OTHER;
  // An equal version passes. "0.99R01" is refused, since '0' sorts before '1'.
  if (std::strcmp(version, entry->pszMinVersion) < 0) return ERR_WRONG_VERSION;
  return entry->pfnBuild(buffer, entry->nArgs, entry->pArgs);
}
