// The fleet child's side of its passwords (fleet_protocol.h): the parent
// writes them on the child's standard input and closes its end at once;
// line 1 the login password, line 2 the administrator password (missing:
// the same as the login password; there but empty: an empty one).
#pragma once

#include "fleet/password_rule.h"
#include "platform/bounded_open.h"

namespace platform {
class CSignalPipe;
}  // namespace platform

namespace fleet {

enum class ChildPasswordsEnd {
  Read,        // out holds both passwords
  NoPassword,  // the input held no line
  Unreadable,  // read says why (a signal that stops a run: Interrupted)
};

// Reads nFd up to its end, at most MAX_PASSWORD_INPUT bytes, waiting with
// the signal pipe beside it.
ChildPasswordsEnd ReadChildPasswords(int nFd, platform::CSignalPipe& signals, Passwords& out,
                                     platform::ReadOutcome& read);

}  // namespace fleet
