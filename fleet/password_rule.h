// What a password must be for the router to take it, checked the same way
// wherever one comes from (a prompt, a password file, a fleet file): text
// that Shift_JIS can hold, at most MAX_PASSWORD_BYTES bytes in it.
#pragma once

#include <string>

namespace fleet {

enum class PasswordProblem {
  None,
  NotSjis,  // a character Shift_JIS cannot hold
  TooLong,  // more than MAX_PASSWORD_BYTES bytes in Shift_JIS
};

// strUtf8: the password as typed or read.
PasswordProblem CheckPassword(const std::string& strUtf8);

}  // namespace fleet
