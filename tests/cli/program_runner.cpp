#include "tests/cli/program_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace clitest {

namespace {

// A run that has not ended by then is taken for hung.
constexpr auto RUN_LIMIT = std::chrono::seconds(60);

std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

int WaitStatus(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Waits until one of the descriptors is ready, at most until the deadline;
// false when the deadline came first (the test fails, the program is
// killed).
bool PollUntil(pollfd* fds, nfds_t nFds, std::chrono::steady_clock::time_point deadline, pid_t pid) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() > 0 && ::poll(fds, nFds, static_cast<int>(left.count())) != 0) return true;
  ADD_FAILURE() << "the program did not end within a minute: killed";
  ::kill(pid, SIGKILL);
  return false;
}

}  // namespace

std::string Program() {
  const char* build = std::getenv("FIRMCAST_BUILD_DIR");
  return std::string(build != nullptr ? build : ".") + "/cli/zb-firmcast-cli";
}

Running StartProgram(std::vector<std::string> args, bool bPasswordFd, Locale locale) {
  args.insert(args.begin(), Program());
  int in[2], out[2], err[2], pw[2] = {-1, -1};
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
  if (bPasswordFd && ::pipe2(pw, O_CLOEXEC) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (pw[0] == PASSWORD_FD) ::fcntl(pw[0], F_SETFD, 0);
    else if (pw[0] >= 0) ::dup2(pw[0], PASSWORD_FD);
    // Nothing else of this test process: the program's own descriptors
    // start at 3.
    if (bPasswordFd) {
      ::close_range(3, PASSWORD_FD - 1, 0);
      ::close_range(PASSWORD_FD + 1, ~0U, 0);
    } else {
      ::close_range(3, ~0U, 0);
    }
    if (locale.lang != nullptr) {
      for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) ::unsetenv(name);
      ::setenv("LANG", locale.lang, 1);
    }
    std::vector<char*> argv = Argv(args);
    ::execv(argv[0], argv.data());
    std::_Exit(127);
  }
  for (int fd : {in[0], out[1], err[1], pw[0]})
    if (fd >= 0) ::close(fd);
  return Running{pid, in[1], out[0], err[0], pw[1]};
}

Outcome FinishProgram(Running& run, bool bCloseInputs) {
  if (bCloseInputs) {
    CloseFd(run.nIn);
    CloseFd(run.nPw);
  }
  Outcome o;
  const auto deadline = std::chrono::steady_clock::now() + RUN_LIMIT;
  while (run.nOut >= 0 || run.nErr >= 0) {
    pollfd fds[2] = {{run.nOut, POLLIN, 0}, {run.nErr, POLLIN, 0}};
    if (!PollUntil(fds, 2, deadline, run.pid)) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      int& fd = i == 0 ? run.nOut : run.nErr;
      char buffer[4096];
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? o.out : o.err).append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        CloseFd(fd);
      }
    }
  }
  CloseFd(run.nOut);
  CloseFd(run.nErr);
  o.status = WaitStatus(run.pid);
  CloseFd(run.nIn);
  CloseFd(run.nPw);
  return o;
}

Outcome RunProgram(std::vector<std::string> args, const std::string& input, const std::optional<std::string>& fdInput,
                   Locale locale) {
  Running run = StartProgram(std::move(args), fdInput.has_value(), locale);
  if (run.pid < 0) return {};
  if (!input.empty() && ::write(run.nIn, input.data(), input.size()) < 0) ADD_FAILURE() << "stdin";
  if (fdInput && !fdInput->empty() && ::write(run.nPw, fdInput->data(), fdInput->size()) < 0)
    ADD_FAILURE() << "password fd";
  return FinishProgram(run);
}

Outcome RunInTerminal(std::vector<std::string> args, const std::optional<std::string>& typed,
                      const std::function<void(pid_t)>& onPrompt) {
  args.insert(args.begin(), Program());
  int master = -1;
  winsize size{};
  size.ws_col = 160;
  size.ws_row = 24;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    std::vector<char*> argv = Argv(args);
    ::setenv("TERM", "xterm", 1);
    ::execv(argv[0], argv.data());
    std::_Exit(127);
  }
  Outcome o;
  char buffer[4096];
  bool bPrompted = false;
  const auto deadline = std::chrono::steady_clock::now() + RUN_LIMIT;
  for (;;) {
    pollfd fd{master, POLLIN, 0};
    if (!PollUntil(&fd, 1, deadline, pid)) break;
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program has ended
    o.out.append(buffer, static_cast<std::size_t>(n));
    if (!bPrompted && o.out.find("パスワード: ") != std::string::npos) {
      bPrompted = true;
      if (typed) {
        std::string line = *typed + "\r";
        if (::write(master, line.data(), line.size()) < 0) ADD_FAILURE() << "typing";
      }
      if (onPrompt) onPrompt(pid);
    }
  }
  ::close(master);
  o.status = WaitStatus(pid);
  return o;
}

bool WaitUntilCatching(pid_t pid, int nSignal) {
  const auto deadline = std::chrono::steady_clock::now() + RUN_LIMIT;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("SigCgt:", 0) != 0) continue;
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      if ((mask >> (nSignal - 1)) & 1u) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

bool WaitUntilOpen(pid_t pid, const std::string& path) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  const auto deadline = std::chrono::steady_clock::now() + RUN_LIMIT;
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(fds, error))
      if (std::filesystem::read_symlink(entry.path(), error) == path) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace clitest
