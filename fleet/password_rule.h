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

#include <string>

namespace fleet {

enum class PasswordProblem {
  None,
  HoldsNul,  // a NUL byte
  NotSjis,   // a character Shift_JIS cannot hold
  TooLong,   // more than MAX_PASSWORD_BYTES bytes in Shift_JIS
};

// strUtf8: the password as typed or read.
PasswordProblem CheckPassword(const std::string& strUtf8);

}  // namespace fleet
