/*
 * Moves a test into a directory of its own and lets part of it run without root's rights. The
 * process-wide current directory is the state these helpers share: the constructor changes it,
 * relative paths given to the file helpers resolve against it, and a forked child enters it again
 * after changing user. Setup trouble is handed back as data, an empty path or a reason in the
 * outcome, so the caller decides whether to fail or skip.
 */
#include "scratch_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace settings_test {

ScratchDirectory::ScratchDirectory() {
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return;
  m_strOldCwd = cwd;
  // /tmp rather than TMPDIR: an unprivileged child must be able to reach it.
  std::string pattern = "/tmp/firmcast-settings-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return;
  if (::chdir(pattern.c_str()) != 0) return;
  // Set last, so Ok() is true only once the directory exists and has been entered.
  m_strPath = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  // Step out before removing; if the old directory is gone, later tests would run in the wrong
  // place, so the process stops.
  if (!m_strOldCwd.empty() && ::chdir(m_strOldCwd.c_str()) != 0) std::abort();
  if (m_strPath.empty()) return;
  std::error_code ec;
  // Tests leave read-only modes behind; make everything removable first.
  ::chmod(m_strPath.c_str(), 0700);
  // A subdirectory is opened on the step after it is visited, so its mode is already widened by
  // then.
  for (auto& entry : std::filesystem::recursive_directory_iterator(m_strPath, ec)) {
    if (entry.is_directory(ec) && !entry.is_symlink(ec)) ::chmod(entry.path().c_str(), 0700);
  }
  std::filesystem::remove_all(m_strPath, ec);
}

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling symlink counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st;
}

std::vector<std::string> DirectoryNames(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
        names.emplace_back(e->d_name);
      }
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void GiveToUnprivilegedUser(const std::string& path) {
  if (::geteuid() == 0 && ::lchown(path.c_str(), UNPRIVILEGED_ID, UNPRIVILEGED_ID) != 0) {
    // The child will then fail to reach it and say so.
  }
}

namespace {
// Exit codes kept for the setup steps; a body returning 120 or 121 would be taken for a failed
// setup.
constexpr int CANNOT_DROP = 120;
constexpr int CANNOT_CHDIR = 121;
}  // namespace

ChildOutcome RunUnprivileged(const std::function<int()>& body) {
  ChildOutcome outcome;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) {
    outcome.why = "pipe failed";
    return outcome;
  }
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
  const pid_t pid = ::fork();
  if (pid < 0) {
    outcome.why = "fork failed";
    return outcome;
  }
  if (pid == 0) {
    ::close(pipeFds[0]);
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::dup2(pipeFds[1], STDERR_FILENO);
    ::close(pipeFds[1]);
    if (::geteuid() == 0) {
      const gid_t gid = UNPRIVILEGED_ID;
      // Groups go first: once the user id is dropped, the process may no longer change them.
      if (::setgroups(1, &gid) != 0 || ::setresgid(gid, gid, gid) != 0 ||
          ::setresuid(UNPRIVILEGED_ID, UNPRIVILEGED_ID, UNPRIVILEGED_ID) != 0 ||
          ::geteuid() == 0) {
        ::_exit(CANNOT_DROP);
      }
    }
    // Re-enter the current directory as the new user: it must be reachable.
    if (::chdir(cwd) != 0) ::_exit(CANNOT_CHDIR);
    const int code = body();
    ::fflush(nullptr);
    ::_exit(code);
  }
  ::close(pipeFds[1]);
  char buffer[512];
  ssize_t got;
  while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) outcome.output.append(buffer, got);
  ::close(pipeFds[0]);
  // Waiting comes after reading to the end, since a child filling the pipe would otherwise block
  // and never exit.
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    // A crashed child counts as run, with exitCode still -1, so callers fail instead of skipping.
    outcome.ran = true;
    outcome.why = "child did not exit normally";
    return outcome;
  }
  outcome.exitCode = WEXITSTATUS(status);
  if (outcome.exitCode == CANNOT_DROP) {
    outcome.why = "cannot switch to an unprivileged user (no CAP_SETUID?)";
    return outcome;
  }
  if (outcome.exitCode == CANNOT_CHDIR) {
    outcome.why = "the unprivileged user cannot reach the test directory";
    return outcome;
  }
  outcome.ran = true;
  return outcome;
}

}  // namespace settings_test
