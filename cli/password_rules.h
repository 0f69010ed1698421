// What a password must be for the router to take it, checked the same way
// wherever the command line gets one (prompt, password file, fleet file):
// text that Shift_JIS can hold, at most MAX_PASSWORD_BYTES bytes in it.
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
