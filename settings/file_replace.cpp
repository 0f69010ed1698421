#include "settings/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace settings {

int FileOps::Open(const char* path, int flags, mode_t mode) const { return ::open(path, flags, mode); }
ssize_t FileOps::Write(int fd, const void* data, std::size_t size) const { return ::write(fd, data, size); }
int FileOps::Fsync(int fd) const { return ::fsync(fd); }
int FileOps::Fchmod(int fd, mode_t mode) const { return ::fchmod(fd, mode); }
int FileOps::Close(int fd) const { return ::close(fd); }
int FileOps::Rename(const char* from, const char* to) const { return ::rename(from, to); }
int FileOps::Unlink(const char* path) const { return ::unlink(path); }

const FileOps& FileOps::System() {
  static const FileOps ops;
  return ops;
}

namespace {

constexpr int TEMP_NAME_ATTEMPTS = 100;

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A settings file reached through a symbolic link is replaced where the link
// points, so the link itself stays.
bool ResolveTarget(const std::string& path, std::string& target) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
    target = path;
    return true;
  }
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return false;  // a dangling link
  target = resolved;
  return true;
}

bool WriteAll(const FileOps& ops, int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ops.Write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// Makes the rename itself durable; a failure here loses nothing, so it is
// not reported.
void SyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Removes what earlier writers that were killed in the middle of a save left
// behind: temporary files "<stem><pid>.<n>" whose process no longer exists.
// A writer that is still running keeps its file.
void RemoveAbandonedTempFiles(const std::string& dir, const std::string& stemName) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* entry = ::readdir(d)) {
    std::string name = entry->d_name;
    if (name.compare(0, stemName.size(), stemName) != 0) continue;
    const std::string rest = name.substr(stemName.size());
    const std::size_t dot = rest.find('.');
    if (dot == 0 || dot == std::string::npos) continue;
    char* end = nullptr;
    const long pid = std::strtol(rest.c_str(), &end, 10);
    if (end != rest.c_str() + dot || pid <= 0 || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    ::unlink((dir + "/" + name).c_str());
  }
  ::closedir(d);
}

// Where the directory forbids new files or renames (a read-only directory, a
// sticky directory holding another user's file) the file itself may still be
// writable: it is then truncated and written where it is.
bool DirectoryRefused(int error) { return error == EACCES || error == EPERM; }

ReplaceFailure WriteInPlace(const FileOps& ops, const std::string& target, std::span<const std::uint8_t> bytes) {
  const int fd = ops.Open(target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return ReplaceFailure::NOT_WRITABLE;
  bool ok = WriteAll(ops, fd, bytes) && ops.Fsync(fd) == 0;
  ok = (ops.Close(fd) == 0) && ok;
  return ok ? ReplaceFailure::NONE : ReplaceFailure::WRITE;
}

ReplaceFailure Replace(const std::string& path, std::span<const std::uint8_t> bytes, const FileOps& ops,
                       bool bInPlaceAllowed) {
  std::string target;
  if (!ResolveTarget(path, target)) return ReplaceFailure::NOT_WRITABLE;

  // An existing file must be writable, as an open for writing in place would
  // need. Renaming over a read-only file would succeed, so ask the file.
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return ReplaceFailure::NOT_WRITABLE;
  if (exists) {
    if (!S_ISREG(st.st_mode)) return ReplaceFailure::NOT_REGULAR;
    const int probe = ops.Open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (probe < 0) return ReplaceFailure::NOT_WRITABLE;
    ops.Close(probe);
  }

  const std::string dir = DirectoryOf(target);
  const std::string stemName = "." + BaseNameOf(target) + ".tmp";
  const std::string stem = dir + "/" + stemName;
  // A new file gets 0666 less the umask; a replacement starts private and
  // takes the old file's bits once written.
  const mode_t createMode = exists ? 0600 : 0666;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS && fd < 0; ++attempt) {
    static unsigned counter = 0;
    temp = stem + std::to_string(::getpid()) + "." + std::to_string(counter++);
    fd = ops.Open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, createMode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    if (bInPlaceAllowed && exists && DirectoryRefused(errno)) return WriteInPlace(ops, target, bytes);
    return ReplaceFailure::TEMP_CREATE;
  }

  bool ok = WriteAll(ops, fd, bytes);
  if (ok && exists) {
    // Keep the owner when we may (as root); keep the permission bits always.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
      if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
        // Not ours to give away: the file becomes ours, with its old bits.
      }
    }
    ok = ops.Fchmod(fd, st.st_mode & 07777) == 0;
  }
  ok = ok && ops.Fsync(fd) == 0;
  ok = (ops.Close(fd) == 0) && ok;
  if (!ok) {
    ops.Unlink(temp.c_str());
    return ReplaceFailure::WRITE;
  }
  if (ops.Rename(temp.c_str(), target.c_str()) != 0) {
    const int renameError = errno;
    ops.Unlink(temp.c_str());
    if (bInPlaceAllowed && exists && DirectoryRefused(renameError)) return WriteInPlace(ops, target, bytes);
    return ReplaceFailure::RENAME;
  }
  SyncDirectory(dir);
  RemoveAbandonedTempFiles(dir, stemName);
  return ReplaceFailure::NONE;
}

}  // namespace

ReplaceFailure ReplaceFileContents(const std::string& path, std::span<const std::uint8_t> bytes,
                                   const FileOps& ops) {
  return Replace(path, bytes, ops, true);
}

ReplaceFailure ReplaceFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                                     const FileOps& ops) {
  return Replace(path, bytes, ops, false);
}

}  // namespace settings
