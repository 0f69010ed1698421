// What a password must be, checked the same way wherever one comes from
// (the prompt, a password file, --password-stdin, --password-fd, a fleet
// file's line, the fleet child's input). The rule, as the manual page
// states it under PASSWORDS:
//  - an input gives the login password on its first line and, with
//    --separate-admin, the administrator password on its second; a line
//    that is there but empty is an empty password (a router without one);
//  - an input with no line at all (nothing in it), and with
//    --separate-admin one without a second line, gives no password and is
//    refused;
//  - a password is text that Shift_JIS can hold, at most MAX_PASSWORD_BYTES
//    bytes in it, and holds no NUL byte (the router's console would take
//    the password only up to it).
// A password that breaks the rule is wrong usage, found before any
// connection is made.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fleet {

// More than any two passwords need; a longer input is not a password input.
inline constexpr std::size_t MAX_PASSWORD_INPUT = 4096;

// UTF-8 as typed or read; the run converts them to Shift_JIS.
struct Passwords {
  std::string strLogin;
  std::string strAdmin;
  bool bHasAdmin = false;  // a second one was given
};

// The lines of an input's text (line ends LF or CR LF; the last may lack
// its end). Nothing at all is no line; "\n" is one empty line.
std::vector<std::string> SplitPasswordLines(std::string_view strText);

enum class LinesFault {
  None,
  NoPassword,   // no line at all
  NoAdminLine,  // --separate-admin without a second line
};

// The rule for the lines an input gave (at most the first two count): the
// passwords in out, or why not. The lines are wiped either way.
LinesFault TakePasswordLines(std::vector<std::string>& vecLines, bool bSeparateAdmin, Passwords& out);

// Overwrites each line's bytes and drops them.
void WipeLines(std::vector<std::string>& vecLines);

enum class PasswordProblem {
  None,
  HoldsNul,  // a NUL byte
  NotSjis,   // a character Shift_JIS cannot hold
  TooLong,   // more than MAX_PASSWORD_BYTES bytes in Shift_JIS
};

// strUtf8: the password as typed or read.
PasswordProblem CheckPassword(const std::string& strUtf8);

}  // namespace fleet
