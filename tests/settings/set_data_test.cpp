// The settings record against real files in a fresh current directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/wait_cursor.h"
#include "scratch_directory.h"
#include "settings/set_data.h"
#include "settings/settings_file.h"

namespace {

using settings::HistoryBlock;
using namespace settings_test;

const Bytes DEFAULT_FILE = {0x0B, '1', '9', '2', '.', '1', '6', '8', '.', '0', '.', '1',
                            0, 0, 0, 0, 0, 0, 0, 0, 0,
                            0x0B, '1', '9', '2', '.', '1', '6', '8', '.', '0', '.', '1'};

HistoryBlock DefaultBlock() {
  HistoryBlock block;
  block[0] = "192.168.0.1";
  block[10] = "192.168.0.1";
  return block;
}

HistoryBlock SampleBlock() {
  HistoryBlock block;
  block[0] = "192.168.0.1";
  block[1] = "10.0.0.2";
  block[2] = "172.16.5.9";
  block[10] = "10.0.0.2";
  return block;
}

HistoryBlock HistoryOf(const CSetData& data) {
  HistoryBlock block;
  data.GetHistory(block);
  return block;
}

bool Contains(const Bytes& haystack, const std::string& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

class SetDataTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_dir.Ok()) << "no scratch directory"; }
  ScratchDirectory m_dir;
};

TEST_F(SetDataTest, FirstStartWritesThe33ByteDefaultFileAndReadsItBack) {
  const mode_t oldMask = ::umask(022);
  int cursorShows = 0;
  platform::SetWaitCursorHandler([&](bool show) { cursorShows += show ? 1 : 0; });
  {
    CSetData data;
    EXPECT_EQ(data.GetFileName(), "ZB-FirmcastV080.dat");
    EXPECT_EQ(HistoryOf(data), DefaultBlock());
    EXPECT_FALSE(data.IsChanged());
    EXPECT_TRUE(data.Load());
  }
  platform::SetWaitCursorHandler(nullptr);
  ::umask(oldMask);
  EXPECT_GE(cursorShows, 1);
  EXPECT_EQ(platform::WaitCursorDepth(), 0);
  EXPECT_EQ(ReadFileBytes(SETTINGS_FILE), DEFAULT_FILE);
  EXPECT_EQ(StatOf(SETTINGS_FILE).st_mode & 07777, 0644u);
  // Nothing else (no temporary file) is left beside it.
  EXPECT_EQ(DirectoryNames("."), std::vector<std::string>{SETTINGS_FILE});
}

TEST_F(SetDataTest, ChangedHistoryIsWrittenAtTheEndInAllThreeLengthForms) {
  HistoryBlock block = SampleBlock();
  block[3] = std::string(254, 'a');
  block[4] = std::string(255, 'b');
  block[5] = std::string(65534, 'c');
  {
    CSetData data;
    data.SetHistory(block);
    EXPECT_TRUE(data.IsChanged());
    // Not yet written: only the end of the record writes it.
    EXPECT_EQ(ReadFileBytes(SETTINGS_FILE), DEFAULT_FILE);
  }
  const Bytes file = ReadFileBytes(SETTINGS_FILE);
  EXPECT_EQ(file, settings::EncodeHistory(block));
  // Entries 0 to 2: 1+11, 1+8, 1+10 bytes; then the three long ones.
  const std::size_t at3 = 12 + 9 + 11;
  const std::size_t at4 = at3 + 1 + 254;
  const std::size_t at5 = at4 + 3 + 255;
  ASSERT_GT(file.size(), at5 + 7);
  EXPECT_EQ(file[at3], 0xFE);
  EXPECT_EQ(Bytes(file.begin() + at4, file.begin() + at4 + 3), (Bytes{0xFF, 0xFF, 0x00}));
  EXPECT_EQ(Bytes(file.begin() + at5, file.begin() + at5 + 7),
            (Bytes{0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}));

  CSetData again;
  EXPECT_EQ(HistoryOf(again), block);
  EXPECT_FALSE(again.IsChanged());
}

TEST_F(SetDataTest, NothingIsWrittenWhenTheHistoryDidNotChange) {
  const Bytes original = settings::EncodeHistory(SampleBlock());
  WriteFileBytes(SETTINGS_FILE, original);
  const struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimes(SETTINGS_FILE, old), 0);
  const ino_t inode = StatOf(SETTINGS_FILE).st_ino;
  {
    CSetData data;
    EXPECT_EQ(HistoryOf(data), SampleBlock());
    EXPECT_FALSE(data.IsChanged());
  }
  const struct stat after = StatOf(SETTINGS_FILE);
  EXPECT_EQ(after.st_mtime, 1000000000);
  EXPECT_EQ(after.st_ino, inode);
  EXPECT_EQ(ReadFileBytes(SETTINGS_FILE), original);
}

TEST_F(SetDataTest, AnInMemoryRecordNeitherReadsNorWritesTheFile) {
  // No file: none is created, not even by a changed history or a Save.
  {
    CSetData data{CSetData::InMemory{}};
    EXPECT_EQ(HistoryOf(data), DefaultBlock());
    data.SetHistory(SampleBlock());
    data.Save();
  }
  EXPECT_NE(::access(SETTINGS_FILE, F_OK), 0);
  // A file of the user's: it is not read, and stays byte for byte.
  const Bytes original = settings::EncodeHistory(SampleBlock());
  WriteFileBytes(SETTINGS_FILE, original);
  {
    CSetData data{CSetData::InMemory{}};
    EXPECT_EQ(HistoryOf(data), DefaultBlock());
    EXPECT_FALSE(data.Load());
    data.SetHistory(DefaultBlock());
  }
  EXPECT_EQ(ReadFileBytes(SETTINGS_FILE), original);
}

TEST_F(SetDataTest, AChangedHistoryReachesTheFileWhenTheRecordGoes) {
  WriteFileBytes(SETTINGS_FILE, settings::EncodeHistory(SampleBlock()));
  {
    CSetData data;
    HistoryBlock block = SampleBlock();
    block[3] = "10.20.30.40";
    data.SetHistory(block);
  }
  const Bytes file = ReadFileBytes(SETTINGS_FILE);
  EXPECT_TRUE(Contains(file, "10.20.30.40"));
}

TEST_F(SetDataTest, MoreThanElevenStringsLoadTheFirstElevenAndTheRestGoesAtTheNextWrite) {
  Bytes file = settings::EncodeHistory(SampleBlock());
  settings::AppendEncodedString(file, "twelfth");
  settings::AppendEncodedString(file, "thirteenth");
  WriteFileBytes(SETTINGS_FILE, file);
  {
    CSetData data;
    EXPECT_EQ(HistoryOf(data), SampleBlock());
  }
  EXPECT_EQ(ReadFileBytes(SETTINGS_FILE), file);
  {
    CSetData data;
    data.SetHistory(DefaultBlock());
  }
  EXPECT_EQ(ReadFileBytes(SETTINGS_FILE), DEFAULT_FILE);
}

TEST_F(SetDataTest, WideStringsLoadAsShiftJisAndAreWrittenBackNarrow) {
  // Entry 0 "ルーター" in the wide form, the others narrow.
  Bytes file = {0xFF, 0xFE, 0xFF, 0x04, 0xEB, 0x30, 0xFC, 0x30, 0xBF, 0x30, 0xFC, 0x30};
  HistoryBlock rest = SampleBlock();
  for (std::size_t i = 1; i < rest.size(); ++i) settings::AppendEncodedString(file, rest[i]);
  WriteFileBytes(SETTINGS_FILE, file);

  HistoryBlock expected = SampleBlock();
  expected[0] = "\x83\x8B\x81\x5B\x83\x5E\x81\x5B";  // ルーター
  {
    CSetData data;
    EXPECT_EQ(HistoryOf(data), expected);
    data.SetHistory(HistoryOf(data));
  }
  EXPECT_EQ(ReadFileBytes(SETTINGS_FILE), settings::EncodeHistory(expected));
}

struct DamagedFile {
  const char* name;
  Bytes bytes;
  HistoryBlock loaded;
};

// A damaged file is still a file that was read: the strings before the
// damage stay, the later ones keep their defaults, and the file is left as
// it is until the history changes.
TEST_F(SetDataTest, DamagedFilesLoadWhatPrecedesTheDamageAndStayUntouched) {
  HistoryBlock abcThenEmpty;
  abcThenEmpty[0] = "abc";
  abcThenEmpty[10] = "192.168.0.1";
  HistoryBlock tenRead = SampleBlock();
  tenRead[10] = "192.168.0.1";
  Bytes tenStringsThenCut = settings::EncodeHistory(SampleBlock());
  tenStringsThenCut.resize(tenStringsThenCut.size() - 3);
  // A long string cut short well past the reader's first buffer.
  Bytes longStringCut = {0x03, 'a', 'b', 'c', 0x00};
  settings::AppendEncodedString(longStringCut, std::string(70000, 'L'));
  longStringCut.resize(longStringCut.size() - 1);

  const DamagedFile cases[] = {
      {"empty file", {}, DefaultBlock()},
      {"cut inside the first string", Bytes(DEFAULT_FILE.begin(), DEFAULT_FILE.begin() + 5),
       DefaultBlock()},
      {"cut inside the last string", tenStringsThenCut, tenRead},
      {"one-byte length past the end", {0x03, 'a', 'b', 'c', 0x00, 0x40, 'x'}, abcThenEmpty},
      {"absurd 32-bit length", {0x03, 'a', 'b', 'c', 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       abcThenEmpty},
      {"absurd wide length",
       {0x03, 'a', 'b', 'c', 0x00, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0x41},
       abcThenEmpty},
      {"lone surrogate in wide text", {0x03, 'a', 'b', 'c', 0x00, 0xFF, 0xFE, 0xFF, 0x01, 0x00, 0xD8},
       abcThenEmpty},
      {"cut inside a 70,000-byte string", longStringCut, abcThenEmpty},
      {"cut inside a 16-bit length", {0x03, 'a', 'b', 'c', 0x00, 0xFF, 0x00}, abcThenEmpty},
  };
  for (const DamagedFile& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(SETTINGS_FILE, c.bytes);
    {
      CSetData data;
      EXPECT_EQ(HistoryOf(data), c.loaded);
      EXPECT_TRUE(data.Load());
    }
    EXPECT_EQ(ReadFileBytes(SETTINGS_FILE), c.bytes);
  }
  // Once the history changes, the file is whole again.
  {
    CSetData data;
    data.SetHistory(HistoryOf(data));
  }
  EXPECT_EQ(ReadFileBytes(SETTINGS_FILE), settings::EncodeHistory(abcThenEmpty));
}

TEST_F(SetDataTest, ExistingFileKeepsItsModeAndASymlinkStaysALink) {
  WriteFileBytes("real.dat", DEFAULT_FILE);
  ASSERT_EQ(::chmod("real.dat", 0640), 0);
  ASSERT_EQ(::symlink("real.dat", SETTINGS_FILE), 0);
  {
    CSetData data;
    data.SetHistory(SampleBlock());
  }
  EXPECT_TRUE(S_ISLNK(StatOf(SETTINGS_FILE).st_mode));
  EXPECT_EQ(ReadFileBytes("real.dat"), settings::EncodeHistory(SampleBlock()));
  EXPECT_EQ(StatOf("real.dat").st_mode & 07777, 0640u);
  EXPECT_EQ(DirectoryNames("."), (std::vector<std::string>{SETTINGS_FILE, "real.dat"}));
}

// Something other than a regular file in the file's place: it is neither
// read (a FIFO without a writer would block the read forever) nor replaced,
// and the defaults stay in memory.
TEST_F(SetDataTest, ANonRegularFileInTheFilesPlaceLeavesTheDefaultsInMemory) {
  struct Case {
    const char* name;
    int (*make)(const char* path);
    bool (*isIt)(mode_t mode);
  };
  const Case cases[] = {
      {"directory", [](const char* path) { return ::mkdir(path, 0755); },
       [](mode_t mode) { return S_ISDIR(mode); }},
      {"FIFO", [](const char* path) { return ::mkfifo(path, 0644); },
       [](mode_t mode) { return S_ISFIFO(mode); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.make(SETTINGS_FILE), 0);
    {
      CSetData data;
      EXPECT_FALSE(data.Load());
      EXPECT_EQ(HistoryOf(data), DefaultBlock());
      data.SetHistory(SampleBlock());
    }
    EXPECT_TRUE(c.isIt(StatOf(SETTINGS_FILE).st_mode));
    EXPECT_EQ(DirectoryNames("."), std::vector<std::string>{SETTINGS_FILE});
    ASSERT_TRUE(::rmdir(SETTINGS_FILE) == 0 || ::unlink(SETTINGS_FILE) == 0);
  }
}

// Read-only cases need permission bits to count. As root they do not, so the
// record then runs in a child that has become an unprivileged user; the same
// paths are also covered by injected failures in file_replace_test.cpp.
// Where no such child can run the test is skipped, from its own body (a skip
// inside a helper would return from the helper only).
using ReadOnlyTest = SetDataTest;

enum ChildFailure { CHILD_OK = 0, CHILD_WRONG_HISTORY = 1, CHILD_WRONG_LOAD = 2 };

TEST_F(ReadOnlyTest, ReadOnlyFileLoadsButAChangeIsNotSavedAndNothingIsSaid) {
  const Bytes original = settings::EncodeHistory(SampleBlock());
  WriteFileBytes(SETTINGS_FILE, original);
  ASSERT_EQ(::chmod(SETTINGS_FILE, 0444), 0);
  GiveToUnprivilegedUser(".");

  const ChildOutcome outcome = RunUnprivileged([] {
    CSetData data;
    if (HistoryOf(data) != SampleBlock()) return CHILD_WRONG_HISTORY;
    if (!data.Load()) return CHILD_WRONG_LOAD;
    data.SetHistory(DefaultBlock());
    return CHILD_OK;
  });
  if (!outcome.ran) {
    GTEST_SKIP() << "read-only check not possible here: " << outcome.why;
  }
  EXPECT_EQ(outcome.exitCode, CHILD_OK);
  EXPECT_EQ(outcome.output, "");
  EXPECT_EQ(ReadFileBytes(SETTINGS_FILE), original);
  EXPECT_EQ(StatOf(SETTINGS_FILE).st_mode & 07777, 0444u);
  EXPECT_EQ(DirectoryNames("."), std::vector<std::string>{SETTINGS_FILE});
}

// A directory that forbids new files or renames, holding a file the user may
// write: the history is written into the file in place. In a sticky
// directory the file belongs to another user (only as root can the test set
// that up; otherwise that case is left out).
TEST_F(ReadOnlyTest, AWritableFileInADirectoryThatRefusesReplacingIsWrittenInPlace) {
  struct Case {
    const char* name;
    mode_t dirMode;
    bool fileOfAnotherUser;
  };
  const Case cases[] = {{"read-only directory", 0555, false}, {"sticky directory", 01777, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fileOfAnotherUser && ::geteuid() != 0) continue;
    WriteFileBytes(SETTINGS_FILE, settings::EncodeHistory(SampleBlock()));
    ASSERT_EQ(::chmod(SETTINGS_FILE, 0666), 0);
    // The sticky directory stays root's, as /tmp is.
    if (!c.fileOfAnotherUser) GiveToUnprivilegedUser(".");
    ASSERT_EQ(::chmod(".", c.dirMode), 0);

    const ChildOutcome outcome = RunUnprivileged([] {
      CSetData data;
      if (HistoryOf(data) != SampleBlock()) return CHILD_WRONG_HISTORY;
      data.SetHistory(DefaultBlock());
      return CHILD_OK;
    });
    ::chmod(".", 0755);
    if (!outcome.ran) {
      GTEST_SKIP() << "read-only check not possible here: " << outcome.why;
    }
    EXPECT_EQ(outcome.exitCode, CHILD_OK);
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(ReadFileBytes(SETTINGS_FILE), DEFAULT_FILE);
    EXPECT_EQ(StatOf(SETTINGS_FILE).st_mode & 07777, 0666u);
    EXPECT_EQ(DirectoryNames("."), std::vector<std::string>{SETTINGS_FILE});
    ASSERT_EQ(::unlink(SETTINGS_FILE), 0);
  }
}

// A file that exists but cannot be read (mode 000): the defaults stay in
// memory and the file is neither replaced nor changed, not even by a changed
// history at the end.
TEST_F(ReadOnlyTest, AnUnreadableFileLeavesTheDefaultsInMemoryAndTheFileUntouched) {
  const Bytes original = settings::EncodeHistory(SampleBlock());
  WriteFileBytes(SETTINGS_FILE, original);
  ASSERT_EQ(::chmod(SETTINGS_FILE, 0), 0);
  GiveToUnprivilegedUser(".");
  const ino_t inode = StatOf(SETTINGS_FILE).st_ino;

  const ChildOutcome outcome = RunUnprivileged([] {
    CSetData data;
    if (HistoryOf(data) != DefaultBlock()) return CHILD_WRONG_HISTORY;
    if (data.Load()) return CHILD_WRONG_LOAD;
    HistoryBlock changed = DefaultBlock();
    changed[1] = "10.7.7.7";
    data.SetHistory(changed);
    return CHILD_OK;
  });
  if (!outcome.ran) {
    GTEST_SKIP() << "unreadable-file check not possible here: " << outcome.why;
  }
  EXPECT_EQ(outcome.exitCode, CHILD_OK);
  EXPECT_EQ(outcome.output, "");
  EXPECT_EQ(StatOf(SETTINGS_FILE).st_ino, inode);
  EXPECT_EQ(StatOf(SETTINGS_FILE).st_mode & 07777, 0u);
  EXPECT_EQ(ReadFileBytes(SETTINGS_FILE), original);
  EXPECT_EQ(DirectoryNames("."), std::vector<std::string>{SETTINGS_FILE});
}

TEST_F(ReadOnlyTest, ReadOnlyDirectoryWithoutAFileRunsOnTheDefaults) {
  GiveToUnprivilegedUser(".");
  ASSERT_EQ(::chmod(".", 0555), 0);

  const ChildOutcome outcome = RunUnprivileged([] {
    CSetData data;
    if (HistoryOf(data) != DefaultBlock()) return CHILD_WRONG_HISTORY;
    if (data.Load()) return CHILD_WRONG_LOAD;
    data.SetHistory(SampleBlock());
    return CHILD_OK;
  });
  ::chmod(".", 0755);
  if (!outcome.ran) {
    GTEST_SKIP() << "read-only check not possible here: " << outcome.why;
  }
  EXPECT_EQ(outcome.exitCode, CHILD_OK);
  EXPECT_EQ(outcome.output, "");
  EXPECT_TRUE(DirectoryNames(".").empty());
}

}  // namespace
