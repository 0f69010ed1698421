// What every fuzz entry point uses to state an invariant. A broken invariant
// prints where it broke (and which input file, when a replay names it) and
// aborts, which libFuzzer and CTest both report as a failure.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz {

// The input being replayed, for the failure message (set by the replay
// test; empty under libFuzzer, which saves the input itself).
inline const char* g_currentInput = "";

[[noreturn]] inline void CheckFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "fuzz invariant broken: %s at %s:%d (input: %s)\n", condition, file, line,
               g_currentInput);
  std::abort();
}

}  // namespace fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::fuzz::CheckFailed(#condition, __FILE__, __LINE__))
