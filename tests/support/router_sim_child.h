// The simulated router (tools/router-sim) as a child process of a test or a
// benchmark. It starts with the given command line plus --exit-on-stdin-eof
// (put first, where it belongs in a fleet's command line too: before any
// --router), its READY line is read, and it ends when this object goes (standard input
// closed, then SIGTERM).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

class RouterSimChild {
 public:
  // argv[0]: the simulator's binary (see DefaultBinary), then its options.
  explicit RouterSimChild(std::vector<std::string> argv) {
    if (!argv.empty()) argv.insert(argv.begin() + 1, "--exit-on-stdin-eof");
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      std::_Exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    m_stdin = in[1];
    char c = 0;
    while (m_pid > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') m_readyLine += c;
    ::close(out[0]);
  }
  ~RouterSimChild() {
    if (m_stdin >= 0) ::close(m_stdin);
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      int status = 0;
      ::waitpid(m_pid, &status, 0);
    }
  }
  RouterSimChild(const RouterSimChild&) = delete;
  RouterSimChild& operator=(const RouterSimChild&) = delete;

  // "READY telnet=<port> tftp=<port>", or empty when it did not start.
  const std::string& ReadyLine() const { return m_readyLine; }
  // The simulator's process (-1 when it did not start).
  int Pid() const { return m_pid; }

  // The simulator of the build the tests run from ($FIRMCAST_BUILD_DIR).
  static std::string DefaultBinary() {
    const char* build = std::getenv("FIRMCAST_BUILD_DIR");
    return std::string(build != nullptr ? build : ".") + "/tools/router-sim/router-sim";
  }

 private:
  std::string m_readyLine;
  int m_pid = -1;
  int m_stdin = -1;
};
