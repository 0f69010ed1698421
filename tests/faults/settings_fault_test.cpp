// The settings file under faults: a program killed at any moment while it
// writes the file leaves the old file or the new one, never a broken one; a
// full disk and a read-only file system lose nothing that was there.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "scratch_directory.h"
#include "settings/set_data.h"
#include "settings/settings_file.h"

namespace {

using settings::HistoryBlock;
using settings_test::Bytes;
using settings_test::SETTINGS_FILE;

HistoryBlock OldHistory() {
  HistoryBlock h;
  h[0] = "192.168.0.1";
  h[1] = "10.0.0.7";
  h[10] = "10.0.0.7";
  return h;
}

// Long enough that writing it takes many system calls: all three length
// forms, some 200 KB in all.
HistoryBlock NewHistory() {
  HistoryBlock h;
  for (std::size_t i = 0; i < 10; ++i) h[i] = std::string(i % 2 == 0 ? 20000 : 254 + i, static_cast<char>('a' + i));
  h[9] = std::string(70000, 'z');
  h[10] = "172.16.5.9";
  return h;
}

// What the file holds, when it decodes to 11 whole strings.
bool DecodeFile(const std::string& path, HistoryBlock& out) {
  const Bytes bytes = settings_test::ReadFileBytes(path);
  out = HistoryBlock{};
  settings::DecodeResult r = settings::DecodeHistory(bytes, out);
  return r.status == settings::DecodeStatus::OK && r.stringsRead == settings::HISTORY_STRING_COUNT;
}

std::vector<std::string> Leftovers(const std::string& dir) {
  std::vector<std::string> names;
  for (const std::string& n : settings_test::DirectoryNames(dir))
    if (n != SETTINGS_FILE) names.push_back(n);
  return names;
}

TEST(SettingsKilledWhileWriting, LeavesTheOldFileOrTheNewOneNeverABrokenOne) {
  settings_test::ScratchDirectory dir;
  ASSERT_TRUE(dir.Ok());
  const HistoryBlock oldHistory = OldHistory();
  const HistoryBlock newHistory = NewHistory();
  const Bytes oldBytes = settings::EncodeHistory(oldHistory);

  // How long one save takes here: the kills fall within the first two.
  const auto t0 = std::chrono::steady_clock::now();
  {
    CSetData record;
    record.SetHistory(newHistory);
    for (int i = 0; i < 4; ++i) record.Save();
  }
  const auto saveUs = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count() / 5;
  // Kill moments from a fixed sequence, so that a failure can be replayed.
  std::mt19937 moments(20261215);
  std::uniform_int_distribution<long> delayUs(0, 2 * saveUs + 50);
  int sawOld = 0, sawNew = 0, strayFiles = 0;
  constexpr int kKills = 250;
  for (int kill = 0; kill < kKills; ++kill) {
    settings_test::WriteFileBytes(SETTINGS_FILE, oldBytes);
    const long delay = delayUs(moments);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The writer: the program's record, saving the new history for ever.
      CSetData record;
      record.SetHistory(newHistory);
      if (::write(ready[1], "r", 1) != 1) ::_exit(1);
      for (;;) record.Save();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself";

    HistoryBlock got;
    ASSERT_TRUE(DecodeFile(SETTINGS_FILE, got)) << "broken file after a kill " << delay << " us in";
    if (got == oldHistory) {
      ++sawOld;
    } else if (got == newHistory) {
      ++sawNew;
    } else {
      FAIL() << "the file holds neither the old nor the new history after a kill " << delay << " us in";
    }
    // A killed writer may leave its temporary file; it never takes the
    // settings file's place.
    for (const std::string& n : Leftovers(dir.Path())) {
      ++strayFiles;
      std::remove(n.c_str());
    }
  }
  // The kills fell both before and after a completed replacement.
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawNew, 0);
  RecordProperty("old", sawOld);
  RecordProperty("new", sawNew);
  RecordProperty("temporary files left", strayFiles);
}

// --- full disk and read-only file system -------------------------------------------------

// Runs inside a child: becomes root of a new user and mount namespace, and
// mounts a small tmpfs on the current directory. False when the system does
// not allow it.
bool MountSmallDisk(std::string& why) {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  // A process that changed its user ids is not dumpable, and its /proc files
  // (the id maps among them) then belong to root.
  ::prctl(PR_SET_DUMPABLE, 1);
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    why = "unshare";
    return false;
  }
  auto write = [](const char* path, const std::string& text) {
    std::ofstream f(path);
    f << text;
    return static_cast<bool>(f.flush());
  };
  if (!write("/proc/self/setgroups", "deny") || !write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
      !write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) {
    why = "id maps";
    return false;
  }
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return false;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("zb-faults", cwd, "tmpfs", 0, "size=512k,mode=0777") != 0 || ::chdir(cwd) != 0) {
    why = "mount";
    return false;
  }
  return true;
}

// Fills the file system until a write fails; then frees `keepFree` bytes.
bool FillDisk(std::size_t keepFree) {
  const int fd = ::open("filler", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  std::vector<char> chunk(4096, 'f');
  off_t size = 0;
  for (;;) {
    ssize_t n = ::write(fd, chunk.data(), chunk.size());
    if (n <= 0) break;
    size += n;
  }
  bool ok = ::ftruncate(fd, size > static_cast<off_t>(keepFree) ? size - static_cast<off_t>(keepFree) : 0) == 0;
  ::close(fd);
  return ok;
}

#define CHILD_CHECK(cond)                                                        \
  do {                                                                           \
    if (!(cond)) {                                                               \
      std::printf("%s:%d: %s\n", __FILE__, __LINE__, #cond);                     \
      return 1;                                                                  \
    }                                                                            \
  } while (0)

constexpr int kCannotMount = 77;

int FullAndReadOnlyDisk() {
  std::string why;
  if (!MountSmallDisk(why)) {
    std::printf("cannot mount a small disk here (%s)\n", why.c_str());
    return kCannotMount;
  }
  const HistoryBlock oldHistory = OldHistory();
  const HistoryBlock newHistory = NewHistory();
  {
    CSetData record;
    record.SetHistory(oldHistory);
  }
  const Bytes oldBytes = settings::EncodeHistory(oldHistory);
  CHILD_CHECK(settings_test::ReadFileBytes(SETTINGS_FILE) == oldBytes);

  // Completely full, then with 8 KB free: too little for the new history, so
  // the write fails part way.
  for (std::size_t keepFree : {std::size_t{0}, std::size_t{8192}}) {
    std::printf("free bytes: %zu\n", keepFree);
    CHILD_CHECK(FillDisk(keepFree));
    {
      CSetData record;
      HistoryBlock loaded;
      record.GetHistory(loaded);
      CHILD_CHECK(loaded == oldHistory);
      record.SetHistory(newHistory);
    }  // the write at the end fails without a word
    CHILD_CHECK(settings_test::ReadFileBytes(SETTINGS_FILE) == oldBytes);
    CHILD_CHECK(settings_test::DirectoryNames(".") == (std::vector<std::string>{SETTINGS_FILE, "filler"}));
    CHILD_CHECK(::unlink("filler") == 0);
  }

  // Read-only file system: the file loads, a change is not saved; without a
  // file the defaults stay in memory.
  char cwd[4096];
  CHILD_CHECK(::getcwd(cwd, sizeof cwd) != nullptr);
  CHILD_CHECK(::mount(nullptr, cwd, nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0);
  {
    CSetData record;
    HistoryBlock loaded;
    record.GetHistory(loaded);
    CHILD_CHECK(loaded == oldHistory);
    record.SetHistory(newHistory);
  }
  CHILD_CHECK(settings_test::ReadFileBytes(SETTINGS_FILE) == oldBytes);
  CHILD_CHECK(settings_test::DirectoryNames(".") == std::vector<std::string>{SETTINGS_FILE});

  CHILD_CHECK(::rename(SETTINGS_FILE, "moved") != 0);  // read-only indeed

  // Writable again: the same change is kept, so the earlier failures were
  // the disk's.
  CHILD_CHECK(::mount(nullptr, cwd, nullptr, MS_REMOUNT, "size=512k") == 0);
  {
    CSetData record;
    record.SetHistory(newHistory);
  }
  HistoryBlock got;
  CHILD_CHECK(DecodeFile(SETTINGS_FILE, got));
  CHILD_CHECK(got == newHistory);
  return 0;
}

TEST(SettingsOnAFullDisk, FullAndReadOnlyFileSystemsLoseNothing) {
  settings_test::ScratchDirectory dir;
  ASSERT_TRUE(dir.Ok());
  settings_test::GiveToUnprivilegedUser(dir.Path());
  settings_test::ChildOutcome outcome = settings_test::RunUnprivileged(FullAndReadOnlyDisk);
  if (outcome.exitCode == kCannotMount) GTEST_SKIP() << outcome.output;
  ASSERT_TRUE(outcome.ran) << outcome.why;
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

}  // namespace
