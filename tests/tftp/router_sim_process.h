// Runs the simulated router (tools/router-sim) as a child process for the
// length of a test or benchmark: TFTP only, files stored in a fresh temporary
// folder, one log line per datagram. The child ends when this object goes
// (its standard input closes, then SIGTERM).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

class RouterSimProcess {
 public:
  // port: the TFTP port to listen on (0 = any free port). log: keep the
  // datagram log (off for timing).
  explicit RouterSimProcess(unsigned port, const std::vector<std::string>& extra = {}, bool log = true) {
    char tmpl[] = "/tmp/tftp-sim-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) return;
    m_dir = tmpl;
    const char* build = std::getenv("FIRMCAST_BUILD_DIR");
    std::string binary = std::string(build != nullptr ? build : ".") + "/tools/router-sim/router-sim";
    std::vector<std::string> args = {binary, "--no-telnet", "--tftp-port", std::to_string(port), "--store-dir", m_dir,
                                     "--exit-on-stdin-eof"};
    if (log) {
      args.push_back("--log");
      args.push_back(m_dir + "/log");
    }
    args.insert(args.end(), extra.begin(), extra.end());

    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      std::_Exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    m_stdin = in[1];
    // The READY line: "READY telnet=<port> tftp=<port>".
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    auto pos = line.find("tftp=");
    if (line.rfind("READY", 0) == 0 && pos != std::string::npos) m_nPort = std::stoul(line.substr(pos + 5));
  }
  ~RouterSimProcess() {
    if (m_stdin >= 0) ::close(m_stdin);
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      int status = 0;
      ::waitpid(m_pid, &status, 0);
    }
    if (!m_dir.empty()) std::system(("rm -rf '" + m_dir + "'").c_str());
  }
  RouterSimProcess(const RouterSimProcess&) = delete;
  RouterSimProcess& operator=(const RouterSimProcess&) = delete;

  bool Ready() const { return m_nPort != 0; }
  unsigned Port() const { return m_nPort; }
  const std::string& Dir() const { return m_dir; }
  std::string ReadStored(const std::string& name) const { return ReadAll(m_dir + "/" + name); }
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadAll(m_dir + "/log"));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  // Log lines that contain text.
  int CountLog(const std::string& text) const {
    int n = 0;
    for (const std::string& l : LogLines()) n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

 private:
  static std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  std::string m_dir;
  pid_t m_pid = -1;
  int m_stdin = -1;
  unsigned m_nPort = 0;
};
