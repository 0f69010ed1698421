// The exit statuses of zb-firmcast-cli, as its manual page documents them.
#pragma once

namespace cli {

inline constexpr int EXIT_OK = 0;             // every router answered or was upgraded
inline constexpr int EXIT_FAILED = 1;         // a router failed (for a fleet: at least one)
inline constexpr int EXIT_USAGE = 2;          // wrong usage, a refused file, no way to ask for passwords
inline constexpr int EXIT_INTERRUPTED = 130;  // Ctrl-C (SIGINT)

// The status of a run stopped by a signal (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT): 128 + its number, as a shell reports it.
inline constexpr int ExitForSignal(int nSignal) { return 128 + nSignal; }

}  // namespace cli
