// Where the command-line program gets the router's passwords: a prompt on
// the terminal without echo, a password file that only its owner can read,
// lines a script hands over on standard input or another open descriptor
// (--password-stdin, --password-fd), or (the fleet child) standard input.
// Never the command line or the environment.
#pragma once

#include <string>

namespace platform {
class CSignalPipe;
}  // namespace platform

namespace cli {

// UTF-8 as typed or read; the run converts them to Shift_JIS.
struct Passwords {
  std::string strLogin;
  std::string strAdmin;
  bool bHasAdmin = false;  // a second one was given
};

// Reads the file: first line the login password, an optional second line
// the administrator password (line ends LF or CR LF). Refuses a file that
// is not a regular file or that group or others may access (like ssh with
// its key files). Returns "" or the message that says why not.
std::string ReadPasswordFile(const std::string& strPath, Passwords& out);

// The fleet child's passwords from nFd up to its end, as the fleet parent
// writes them (fleet_protocol.h): line 1 the login password, line 2 the
// administrator password (empty or missing: the same as the login
// password). Returns "" or the message that says why not.
std::string ReadPasswordLines(int nFd, Passwords& out);

enum class InputResult { Ok, Refused, Interrupted };

// The lines a script hands over on nFd (--password-stdin: 0, --password-fd
// N): line 1 the login password and, with bSeparateAdmin, line 2 the
// administrator password (line ends LF or CR LF; the last line may lack its
// end). Reads no further than the lines it needs. Refuses a descriptor that
// is not open for reading, a terminal (it would show the password: the
// prompt asks without echo), no line at all, and a missing second line with
// bSeparateAdmin; strWhy then says why, naming the input as strSource.
// Ctrl-C (through the signal pipe) ends the wait.
InputResult ReadPasswordInput(int nFd, const std::string& strSource, bool bSeparateAdmin, platform::CSignalPipe& signals,
                              Passwords& out, std::string& strWhy);

enum class PromptResult { Ok, NoTerminal, Interrupted };

// Asks on /dev/tty with echo off: the login password, and with
// bSeparateAdmin the administrator password. The terminal's echo comes back
// whatever happens; Ctrl-C (through the signal pipe) ends the prompt.
PromptResult PromptPasswords(bool bSeparateAdmin, platform::CSignalPipe& signals, Passwords& out);

// Overwrites the text's bytes before it is dropped.
void Wipe(std::string& strSecret);

}  // namespace cli
