// Where the command-line program gets the router's passwords: a prompt on
// the terminal without echo, a password file that only its owner can read,
// lines a script hands over on standard input or another open descriptor
// (--password-stdin, --password-fd), or (the fleet child) standard input.
// Never the command line or the environment.
//
// Every input is lines, taken by one rule (fleet/password_rule.h): line 1
// the login password and, with --separate-admin, line 2 the administrator
// password; an input with no line at all, or without the second line that
// --separate-admin needs, is refused. Here are the messages that say so.
#pragma once

#include <string>
#include <vector>

#include "fleet/password_rule.h"

namespace platform {
class CSignalPipe;
}  // namespace platform

namespace cli {

using fleet::Passwords;

enum class InputResult { Ok, Refused, Interrupted };

// "" or why the lines an input gave break the rule (fleet/password_rule.h),
// naming the input as strSource. The lines are wiped either way.
std::string TakePasswordLines(std::vector<std::string>& vecLines, bool bSeparateAdmin, const std::string& strSource,
                              Passwords& out);

// Reads the file (--password-file). Refuses, without waiting, a file that
// is not a regular file (a FIFO among them) or that group or others may
// access (like ssh with its key files), and lines that break the rule.
// Returns "" or the message that says why not.
std::string ReadPasswordFile(const std::string& strPath, bool bSeparateAdmin, platform::CSignalPipe& signals, Passwords& out);

// The fleet child's passwords from nFd (fleet/child_passwords.h). Refused:
// strWhy says why; a signal that stops a run ends the wait (Interrupted,
// nSignal says which).
InputResult ReadPasswordLines(int nFd, platform::CSignalPipe& signals, Passwords& out, std::string& strWhy, int& nSignal);

// The lines a script hands over on nFd (--password-stdin: 0, --password-fd
// N). Reads no further than the lines it needs. Refuses a descriptor that
// is not open for reading, a terminal (it would show the password: the
// prompt asks without echo), and lines that break the rule; strWhy then
// says why, naming the input as strSource. A signal that stops a run ends
// the wait (Interrupted, nSignal says which).
InputResult ReadPasswordInput(int nFd, const std::string& strSource, bool bSeparateAdmin, platform::CSignalPipe& signals,
                              Passwords& out, std::string& strWhy, int& nSignal);

// Asks on /dev/tty with echo off: the login password, and with
// bSeparateAdmin the administrator password (Enter alone: an empty one;
// Ctrl-D alone: none, refused). The terminal's echo comes back whatever
// happens; a signal that stops a run (Ctrl-C) ends the prompt (Interrupted,
// nSignal says which). No terminal, and lines that break the rule: Refused,
// strWhy says why.
InputResult PromptPasswords(bool bSeparateAdmin, platform::CSignalPipe& signals, Passwords& out, std::string& strWhy,
                            int& nSignal);

}  // namespace cli
