// The process that holds passwords keeps them to itself: no core file is
// written when it crashes or is sent SIGQUIT/SIGABRT, and other processes of
// the same user cannot attach to it (ptrace) or read its memory through /proc,
// as ssh-agent does. Both front ends call this first thing in main(); the
// setting does not survive an exec, so every program started calls it anew.
#pragma once

namespace platform {

// Sets the core size limit (soft and hard) to 0 and marks the process not
// dumpable (prctl PR_SET_DUMPABLE 0). True when both took effect.
bool MakeProcessUndumpable();

}  // namespace platform
