// A command started by a benchmark and timed to its end: its wall time, and
// the CPU time and peak RSS of it and all the processes it waited for.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern "C" char** environ;

struct Usage {
  int nExit = -1;
  bool bStopped = false;    // still running at its time limit, then stopped
  double dWallMs = 0;
  double dCpuMs = 0;        // the process and all it waited for
  double dSelfCpuMs = 0;    // the process alone (a fleet's parent)
  double dMaxRssMb = 0;     // the largest peak RSS among them
};

inline double MsOf(const timeval& tv) { return tv.tv_sec * 1000.0 + tv.tv_usec / 1000.0; }

// CPU time of a process from /proc/PID/stat: its own (fields 14, 15) or
// that of the children it reaped (16, 17); -1 when unreadable.
inline double ProcCpuMs(pid_t pid, bool bChildren) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string strStat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t nEnd = strStat.rfind(')');
  if (nEnd == std::string::npos) return -1;
  std::istringstream fields(strStat.substr(nEnd + 2));
  std::string strField;
  double dTicks = 0;
  for (int nField = 3; fields >> strField && nField <= 17; ++nField) {
    if ((!bChildren && (nField == 14 || nField == 15)) || (bChildren && (nField == 16 || nField == 17)))
      dTicks += std::stod(strField);
  }
  return dTicks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Starts a command (argv[0]: its path) with its standard output on nStdout
// (-1: this process's); -1 when it could not start.
inline pid_t SpawnCommand(const std::vector<std::string>& vecArgs, int nStdout = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (nStdout >= 0) posix_spawn_file_actions_adddup2(&actions, nStdout, STDOUT_FILENO);
  std::vector<char*> argv;
  for (const std::string& s : vecArgs) argv.push_back(const_cast<char*>(s.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Runs a command to its end, its standard output thrown away. With
// nLimitMs > 0, a command still running after that long gets SIGTERM (it
// ends as it does on Ctrl-C) and is waited for: bStopped says so.
inline Usage MeasureCommand(const std::vector<std::string>& vecArgs, int nLimitMs = 0) {
  Usage u;
  int nNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = SpawnCommand(vecArgs, nNull);
  close(nNull);
  if (pid < 0) return u;
  if (nLimitMs > 0) {
    int nPidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    pollfd p{nPidFd, POLLIN, 0};
    if (nPidFd >= 0 && poll(&p, 1, nLimitMs) == 0) {
      kill(pid, SIGTERM);
      u.bStopped = true;
    }
    if (nPidFd >= 0) close(nPidFd);
  }
  // Ended but not yet reaped, the process still shows its own CPU time.
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0) u.dSelfCpuMs = ProcCpuMs(pid, false);
  int nStatus = 0;
  rusage ru{};
  if (wait4(pid, &nStatus, 0, &ru) != pid) return u;
  u.dWallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  u.nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
  u.dCpuMs = MsOf(ru.ru_utime) + MsOf(ru.ru_stime);
  u.dMaxRssMb = ru.ru_maxrss / 1024.0;  // kilobytes
  return u;
}
