// What a password must be, checked the same way wherever the command line
// gets one (the prompt, a password file, --password-stdin, --password-fd, a
// fleet file's line, the fleet child's input). The rule, as the manual page
// states it under PASSWORDS:
//  - an input gives the login password on its first line and, with
//    --separate-admin, the administrator password on its second; a line
//    that is there but empty is an empty password (a router without one);
//  - an input with no line at all (nothing in it), and with
//    --separate-admin one without a second line, gives no password and is
//    refused (passwords.h takes the lines);
//  - a password is text that Shift_JIS can hold, at most MAX_PASSWORD_BYTES
//    bytes in it, and holds no NUL byte (the router's console would take
//    the password only up to it).
// A password that breaks the rule is wrong usage, found before any
// connection is made.
#pragma once

#include <string>

#include "run/run_states.h"

namespace cli {

// "" or why the router cannot take the password (UTF-8, as typed or read;
// never the password itself in the message).
std::string PasswordFault(const std::string& strUtf8, bool bAdmin);

}  // namespace cli
