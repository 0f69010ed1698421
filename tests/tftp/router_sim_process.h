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
#include <memory>
#include <vector>

#include "tests/support/router_sim_child.h"

class RouterSimProcess {
 public:
  // port: the TFTP port to listen on (0 = any free port). log: keep the
  // datagram log (off for timing).
  explicit RouterSimProcess(unsigned port, const std::vector<std::string>& extra = {}, bool log = true) {
    char tmpl[] = "/tmp/tftp-sim-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) return;
    m_dir = tmpl;
    std::vector<std::string> args = {RouterSimChild::DefaultBinary(), "--no-telnet", "--tftp-port",
                                     std::to_string(port), "--store-dir", m_dir};
    if (log) {
      args.push_back("--log");
      args.push_back(m_dir + "/log");
    }
    args.insert(args.end(), extra.begin(), extra.end());
    m_child = std::make_unique<RouterSimChild>(args);
    const std::string& line = m_child->ReadyLine();
    auto pos = line.find("tftp=");
    if (line.rfind("READY", 0) == 0 && pos != std::string::npos) m_nPort = std::stoul(line.substr(pos + 5));
  }
  ~RouterSimProcess() {
    m_child.reset();
    if (!m_dir.empty()) std::system(("rm -rf '" + m_dir + "'").c_str());
  }
  RouterSimProcess(const RouterSimProcess&) = delete;
  RouterSimProcess& operator=(const RouterSimProcess&) = delete;

  bool Ready() const { return m_nPort != 0; }
  unsigned Port() const { return m_nPort; }
  const std::string& Dir() const { return m_dir; }
  int Pid() const { return m_child ? m_child->Pid() : -1; }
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
  std::unique_ptr<RouterSimChild> m_child;
  unsigned m_nPort = 0;
};
