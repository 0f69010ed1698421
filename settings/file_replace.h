// Replacing a small file without ever leaving it half-written: the new
// content goes into a temporary file in the same directory, is flushed to
// disk, and is then renamed over the old file. Only where the directory
// refuses that is a writable file written in place.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>

namespace settings {

// The system calls a file replacement goes through. The default forwards
// each to the system; a test derives from it to make one of them fail.
class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual int Open(const char* path, int flags, mode_t mode) const;
  virtual ssize_t Write(int fd, const void* data, std::size_t size) const;
  virtual int Fsync(int fd) const;
  virtual int Fchmod(int fd, mode_t mode) const;
  virtual int Close(int fd) const;
  virtual int Rename(const char* from, const char* to) const;
  virtual int Unlink(const char* path) const;

  // The shared instance that forwards to the system.
  static const FileOps& System();
};

// Why a replacement did not happen (NONE when it did).
enum class ReplaceFailure {
  NONE = 0,
  NOT_WRITABLE,    // the file exists but cannot be opened for writing
  NOT_REGULAR,     // the name is taken by a directory, device or the like
  TEMP_CREATE,     // no temporary file could be made beside it
  WRITE,           // writing or flushing the temporary file failed
  RENAME,          // the temporary file could not take the file's place
};

// Writes `bytes` as the new content of `path`. An existing file keeps its
// permission bits; a new one gets 0666 less the umask. A file that exists but
// could not be opened for writing is left untouched. Where the directory
// refuses the temporary file or the rename (read-only directory, sticky
// directory with another user's file) but the file itself is writable, the
// file is truncated and written in place. On any other failure the old file
// is left as it was and the temporary file is removed.
ReplaceFailure ReplaceFileContents(const std::string& path,
                                   std::span<const std::uint8_t> bytes,
                                   const FileOps& ops = FileOps::System());

// The same, but never in place: a reader of the path sees the old file or
// the new one whole, never a part. Where the directory refuses the
// temporary file or the rename, nothing is written (TEMP_CREATE, RENAME).
ReplaceFailure ReplaceFileAtomically(const std::string& path,
                                     std::span<const std::uint8_t> bytes,
                                     const FileOps& ops = FileOps::System());

}  // namespace settings
