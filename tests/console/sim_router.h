// Starts the simulated router (tools/router-sim) for one test, with its
// console on 127.0.0.1:23 of the test's private network namespace, and
// stops it again.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace console_test {

class CSimRouter {
 public:
  // args: console and fault options of the sim.
  explicit CSimRouter(const std::vector<std::string>& args) {
    const char* build = std::getenv("FIRMCAST_BUILD_DIR");
    std::string binary = std::string(build ? build : ".") + "/tools/router-sim/router-sim";
    char dir[] = "/tmp/zb-console-sim-XXXXXX";
    if (mkdtemp(dir) == nullptr) return;
    m_dir = dir;
    m_transcript = m_dir + "/transcript";

    std::vector<std::string> argv = {binary, "--bind", "127.0.0.1", "--telnet-port", "23", "--no-tftp",
                                     "--store-dir", m_dir, "--transcript", m_transcript, "--exit-on-stdin-eof"};
    argv.insert(argv.end(), args.begin(), args.end());
    int out[2], in[2];
    if (pipe(out) != 0 || pipe(in) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      std::vector<char*> cargv;
      for (std::string& a : argv) cargv.push_back(a.data());
      cargv.push_back(nullptr);
      execv(cargv[0], cargv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    m_stdin = in[1];
    // Wait for "READY telnet=23 tftp=0".
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    m_ready = line.rfind("READY telnet=23", 0) == 0;
  }

  ~CSimRouter() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_stdin >= 0) close(m_stdin);
    if (!m_dir.empty()) {
      std::remove(m_transcript.c_str());
      rmdir(m_dir.c_str());
    }
  }

  bool Ready() const { return m_ready; }

  // Every console byte the sim received, TELNET commands removed.
  std::string Transcript() const {
    std::ifstream file(m_transcript, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

 private:
  pid_t m_pid = -1;
  int m_stdin = -1;
  bool m_ready = false;
  std::string m_dir;
  std::string m_transcript;
};

}  // namespace console_test
