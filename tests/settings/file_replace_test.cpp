// A settings file is never left half-written: every failure on the way to
// replacing it, injected through the file operations, keeps the old file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "scratch_directory.h"
#include "settings/file_replace.h"
#include "settings/set_data.h"
#include "settings/settings_file.h"

namespace {

using settings::FileOps;
using settings::HistoryBlock;
using settings::ReplaceFailure;
using namespace settings_test;

enum class FailAt {
  NOTHING,
  PROBE_OPEN,   // the existing file cannot be opened for writing (read-only file)
  TEMP_OPEN,    // no file can be made in the directory (read-only directory)
  TEMP_NAMES,   // every temporary name is taken
  TEMP_FULL,    // the disk is full before the file is even made
  WRITE,        // the first write finds the disk full
  SHORT_WRITE,  // half of the content fits, then the disk is full
  FCHMOD,
  FSYNC,
  CLOSE,
  RENAME,
  RENAME_DENIED,  // the directory refuses the rename (sticky, another user's file)
};

// Forwards to the system, except for the one call told to fail.
class FailingOps : public FileOps {
 public:
  explicit FailingOps(FailAt failAt) : m_failAt(failAt) {}

  int Open(const char* path, int flags, mode_t mode) const override {
    const bool creating = (flags & O_CREAT) != 0;
    if (!creating && m_failAt == FailAt::PROBE_OPEN) return Fail(EACCES);
    if (creating && m_failAt == FailAt::TEMP_OPEN) return Fail(EACCES);
    if (creating && m_failAt == FailAt::TEMP_FULL) return Fail(ENOSPC);
    if (creating && m_failAt == FailAt::TEMP_NAMES) return Fail(EEXIST);
    return FileOps::Open(path, flags, mode);
  }
  ssize_t Write(int fd, const void* data, std::size_t size) const override {
    if (m_failAt == FailAt::WRITE) return Fail(ENOSPC);
    if (m_failAt == FailAt::SHORT_WRITE) {
      if (m_bWroteHalf) return Fail(ENOSPC);
      m_bWroteHalf = true;
      return FileOps::Write(fd, data, size / 2 + 1);
    }
    return FileOps::Write(fd, data, size);
  }
  int Fchmod(int fd, mode_t mode) const override {
    return m_failAt == FailAt::FCHMOD ? Fail(EPERM) : FileOps::Fchmod(fd, mode);
  }
  int Fsync(int fd) const override {
    return m_failAt == FailAt::FSYNC ? Fail(EIO) : FileOps::Fsync(fd);
  }
  int Close(int fd) const override {
    const int result = FileOps::Close(fd);
    // Only the temporary file's close counts (the probe's close is not checked).
    return m_failAt == FailAt::CLOSE ? Fail(EIO) : result;
  }
  int Rename(const char* from, const char* to) const override {
    if (m_failAt == FailAt::RENAME_DENIED) return Fail(EPERM);
    return m_failAt == FailAt::RENAME ? Fail(EXDEV) : FileOps::Rename(from, to);
  }

 private:
  static int Fail(int error) {
    errno = error;
    return -1;
  }
  FailAt m_failAt;
  mutable bool m_bWroteHalf = false;
};

HistoryBlock Block(const std::string& first) {
  HistoryBlock block;
  block[0] = first;
  block[10] = first;
  return block;
}

HistoryBlock HistoryOf(const CSetData& data) {
  HistoryBlock block;
  data.GetHistory(block);
  return block;
}

struct FailureCase {
  const char* name;
  FailAt failAt;
  ReplaceFailure expected;
};

const FailureCase FAILURES[] = {
    {"read-only file", FailAt::PROBE_OPEN, ReplaceFailure::NOT_WRITABLE},
    {"every temporary name taken", FailAt::TEMP_NAMES, ReplaceFailure::TEMP_CREATE},
    {"full disk at create", FailAt::TEMP_FULL, ReplaceFailure::TEMP_CREATE},
    {"full disk at the first write", FailAt::WRITE, ReplaceFailure::WRITE},
    {"full disk halfway", FailAt::SHORT_WRITE, ReplaceFailure::WRITE},
    {"mode not settable", FailAt::FCHMOD, ReplaceFailure::WRITE},
    {"flush to disk fails", FailAt::FSYNC, ReplaceFailure::WRITE},
    {"close reports a late write error", FailAt::CLOSE, ReplaceFailure::WRITE},
    {"rename fails", FailAt::RENAME, ReplaceFailure::RENAME},
};

class FileReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_dir.Ok()) << "no scratch directory"; }
  ScratchDirectory m_dir;
};

TEST_F(FileReplaceTest, EveryFailureKeepsTheOldFileWholeAndLeavesNoTemporaryFile) {
  const Bytes oldBytes = settings::EncodeHistory(Block("10.0.0.1"));
  Bytes newBytes = settings::EncodeHistory(Block(std::string(70000, 'n')));
  for (const FailureCase& c : FAILURES) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(SETTINGS_FILE, oldBytes);
    ASSERT_EQ(::chmod(SETTINGS_FILE, 0640), 0);
    const FailingOps ops(c.failAt);
    EXPECT_EQ(settings::ReplaceFileContents(SETTINGS_FILE, newBytes, ops), c.expected);
    EXPECT_EQ(ReadFileBytes(SETTINGS_FILE), oldBytes);
    EXPECT_EQ(StatOf(SETTINGS_FILE).st_mode & 07777, 0640u);
    EXPECT_EQ(DirectoryNames("."), std::vector<std::string>{SETTINGS_FILE});
  }
  const FailingOps none(FailAt::NOTHING);
  EXPECT_EQ(settings::ReplaceFileContents(SETTINGS_FILE, newBytes, none), ReplaceFailure::NONE);
  EXPECT_EQ(ReadFileBytes(SETTINGS_FILE), newBytes);
  EXPECT_EQ(StatOf(SETTINGS_FILE).st_mode & 07777, 0640u);
  EXPECT_EQ(DirectoryNames("."), std::vector<std::string>{SETTINGS_FILE});
}

// Where the directory refuses the temporary file or the rename, a writable
// file is written in place; without a file nothing is made.
TEST_F(FileReplaceTest, AFileTheDirectoryWillNotReplaceIsWrittenInPlace) {
  const Bytes oldBytes = settings::EncodeHistory(Block(std::string(300, 'o')));
  const Bytes newBytes = settings::EncodeHistory(Block("10.0.0.2"));
  for (FailAt failAt : {FailAt::TEMP_OPEN, FailAt::RENAME_DENIED}) {
    SCOPED_TRACE(static_cast<int>(failAt));
    WriteFileBytes(SETTINGS_FILE, oldBytes);
    ASSERT_EQ(::chmod(SETTINGS_FILE, 0640), 0);
    const ino_t inode = StatOf(SETTINGS_FILE).st_ino;
    const FailingOps ops(failAt);
    EXPECT_EQ(settings::ReplaceFileContents(SETTINGS_FILE, newBytes, ops), ReplaceFailure::NONE);
    EXPECT_EQ(ReadFileBytes(SETTINGS_FILE), newBytes);  // shorter than before: truncated
    EXPECT_EQ(StatOf(SETTINGS_FILE).st_ino, inode);
    EXPECT_EQ(StatOf(SETTINGS_FILE).st_mode & 07777, 0640u);
    EXPECT_EQ(DirectoryNames("."), std::vector<std::string>{SETTINGS_FILE});

    ASSERT_EQ(::unlink(SETTINGS_FILE), 0);
    EXPECT_NE(settings::ReplaceFileContents(SETTINGS_FILE, newBytes, ops), ReplaceFailure::NONE);
    EXPECT_TRUE(DirectoryNames(".").empty());
  }
}

// A writer killed in the middle of a save leaves its temporary file behind;
// the next successful save removes it, but not one of a writer still alive.
TEST_F(FileReplaceTest, ASaveRemovesTheTemporaryFilesOfWritersThatDied) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);  // its pid now names no process
  const std::string dead = std::string(".") + SETTINGS_FILE + ".tmp" + std::to_string(child) + ".0";
  const std::string alive = std::string(".") + SETTINGS_FILE + ".tmp" + std::to_string(::getppid()) + ".3";
  WriteFileBytes(dead, Bytes{1, 2, 3});
  WriteFileBytes(alive, Bytes{4, 5});

  const Bytes newBytes = settings::EncodeHistory(Block("10.0.0.2"));
  EXPECT_EQ(settings::ReplaceFileContents(SETTINGS_FILE, newBytes), ReplaceFailure::NONE);
  EXPECT_EQ(ReadFileBytes(SETTINGS_FILE), newBytes);
  std::vector<std::string> expected{alive, SETTINGS_FILE};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(DirectoryNames("."), expected);
}

// The record's own path: it loads the file, the history changes, and the
// write at the end fails without a word and without touching the file.
TEST_F(FileReplaceTest, RecordWhoseWriteFailsKeepsTheOldFile) {
  const Bytes oldBytes = settings::EncodeHistory(Block("10.0.0.1"));
  for (const FailureCase& c : FAILURES) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(SETTINGS_FILE, oldBytes);
    const FailingOps ops(c.failAt);
    {
      CSetData data(ops);
      EXPECT_EQ(HistoryOf(data), Block("10.0.0.1"));
      data.SetHistory(Block("10.0.0.2"));
    }
    EXPECT_EQ(ReadFileBytes(SETTINGS_FILE), oldBytes);
    EXPECT_EQ(DirectoryNames("."), std::vector<std::string>{SETTINGS_FILE});
  }
}

// Without a file, a failed first write leaves the defaults in memory and
// Load reports that no file was read.
TEST_F(FileReplaceTest, RecordThatCannotCreateTheFileRunsOnTheDefaults) {
  for (FailAt failAt : {FailAt::TEMP_OPEN, FailAt::SHORT_WRITE, FailAt::RENAME}) {
    SCOPED_TRACE(static_cast<int>(failAt));
    const FailingOps ops(failAt);
    CSetData data(ops);
    EXPECT_FALSE(data.Load());
    EXPECT_EQ(HistoryOf(data), Block("192.168.0.1"));
    EXPECT_TRUE(DirectoryNames(".").empty());
  }
}

}  // namespace
