// zb-firmcast-cli run as a child process by the tests: with standard input,
// output and error on pipes in a session of its own (no terminal), or in a
// pseudo-terminal; what it wrote and its exit status.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace clitest {

// The program in the build folder (FIRMCAST_BUILD_DIR).
std::string Program();

struct Outcome {
  int status = -1;  // the exit status; -1 when a signal ended it
  std::string out;
  std::string err;
};

// The locale of a run: the messages locale is LANG alone.
struct Locale {
  const char* lang = nullptr;  // nullptr: as the test runs
};

// The descriptor a script hands the passwords on (--password-fd).
constexpr int PASSWORD_FD = 9;

// A program started and still running: its process and the test's ends of
// its pipes (-1: none).
struct Running {
  pid_t pid = -1;
  int nIn = -1;   // its standard input
  int nOut = -1;  // its standard output
  int nErr = -1;  // its standard error
  int nPw = -1;   // its PASSWORD_FD, with bPasswordFd
};

// Starts the program with these arguments (the program's path put first).
// Only its standard descriptors (and PASSWORD_FD with bPasswordFd) are open
// in it.
Running StartProgram(std::vector<std::string> args, bool bPasswordFd = false, Locale locale = {});

// Closes its inputs (or, without bCloseInputs, keeps them open until it has
// ended), reads its outputs to their end and waits for it. One that is
// still running after a minute is killed (the test fails then).
Outcome FinishProgram(Running& run, bool bCloseInputs = true);

// Runs the program with stdin text, stdout and stderr on pipes. With
// fdInput, descriptor PASSWORD_FD is a pipe that carries that text.
Outcome RunProgram(std::vector<std::string> args, const std::string& input = "",
                   const std::optional<std::string>& fdInput = std::nullopt, Locale locale = {});

// Runs the program in a pseudo-terminal; everything it wrote there. When it
// first asks for a password ("パスワード: "), typed is typed in (with the
// Enter key), or onPrompt is called with its process id.
Outcome RunInTerminal(std::vector<std::string> args, const std::optional<std::string>& typed = std::nullopt,
                      const std::function<void(pid_t)>& onPrompt = {});

// Waits until the process has a handler of its own for the signal (it
// catches it, as /proc says); false when it has none after a minute.
bool WaitUntilCatching(pid_t pid, int nSignal);

// Waits until the process has the file open (one of its descriptors names
// it, as /proc says); false when it has not after a minute.
bool WaitUntilOpen(pid_t pid, const std::string& path);

}  // namespace clitest
