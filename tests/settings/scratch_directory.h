// Test helpers for the settings file: a fresh current directory per test,
// file bytes in and out, and running a piece of a test as an unprivileged
// user so that permission bits apply even when the tests run as root.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace settings_test {

using Bytes = std::vector<std::uint8_t>;

// A new empty directory, made the current directory for the object's life;
// the old current directory comes back and the directory is removed after.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::string& Path() const { return m_strPath; }
  bool Ok() const { return !m_strPath.empty(); }

 private:
  std::string m_strPath;
  std::string m_strOldCwd;
};

inline constexpr char SETTINGS_FILE[] = "ZB-FirmcastV080.dat";

Bytes ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const Bytes& bytes);
bool FileExists(const std::string& path);
struct stat StatOf(const std::string& path);
// Names in a directory, without "." and "..", sorted.
std::vector<std::string> DirectoryNames(const std::string& dir);

// The user an unprivileged child runs as when the tests run as root.
inline constexpr uid_t UNPRIVILEGED_ID = 65534;
// Hands a path to the unprivileged user (only when running as root).
void GiveToUnprivilegedUser(const std::string& path);

struct ChildOutcome {
  bool ran = false;      // false: could not become an unprivileged user
  std::string why;       // why not
  int exitCode = -1;     // the body's result
  std::string output;    // everything the child wrote to stdout and stderr
};
// Runs `body` in a child process. As root, the child first becomes
// UNPRIVILEGED_ID (groups cleared), because root ignores permission bits;
// otherwise it runs as the current user. The body's return value is the
// child's exit code.
ChildOutcome RunUnprivileged(const std::function<int()>& body);

}  // namespace settings_test
