// The list of received blocks and saving it to a file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tftp/received_blocks.h"
#include "tftp/tftp_errors.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each object makes its own directory and removes it with its contents on destruction, so cleanup
// also happens when a failed ASSERT leaves the test early.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/tftp-blocks-XXXXXX";
    m_path = ::mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + m_path + "'").c_str()); }
  std::string File(const std::string& name) const { return m_path + "/" + name; }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Steps by 7 modulo 256, so Pattern(3, 1) is 1, 8, 15. As 7 is odd, values repeat only after 256
// bytes, which makes shifted data show up.
std::vector<std::uint8_t> Pattern(int count, int start) {
  std::vector<std::uint8_t> v(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) v[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(start + i * 7);
  return v;
}

}  // namespace

// Any length below 512 marks the last block, yet the list still accepts blocks after one. The
// payload vector dies with each loop pass, so the later comparison holds only if the list copied
// the bytes.
TEST(ReceivedBlocks, AppendsInOrderAndTellsTheLastBlock) {
  ReceivedBlockList list;
  struct {
    int count;
    bool last;
  } cases[] = {{512, false}, {511, true}, {0, true}, {1, true}};
  for (const auto& c : cases) {
    auto payload = Pattern(c.count, c.count);
    int stored = -1;
    // Starts as the opposite of the expected value, so an append that never sets the flag fails
    // the check.
    bool last = !c.last;
    ASSERT_EQ(list.AppendReceivedBlock(payload.data(), c.count, &stored, &last), 0);
    EXPECT_EQ(stored, c.count);
    EXPECT_EQ(last, c.last) << c.count;
  }
  ASSERT_EQ(list.Count(), 4u);
  const TftpBlock* b = list.Head();
  for (const auto& c : cases) {
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->length, c.count);
    auto expected = Pattern(c.count, c.count);
    EXPECT_EQ(Bytes(b->data, b->data + b->length), expected);
    b = b->next;
  }
  EXPECT_EQ(b, nullptr);
  list.FreeReceivedBlocks();
  EXPECT_EQ(list.Head(), nullptr);
  EXPECT_EQ(list.Count(), 0u);
  list.FreeReceivedBlocks();  // freeing an empty list does nothing
}

TEST(ReceivedBlocks, AllocationFailureLeavesTheListUnchanged) {
  ReceivedBlockList list;
  // The limit makes the third append fail as if memory had run out.
  list.SetBlockLimit(2);
  auto p = Pattern(512, 1);
  int stored = 0;
  bool last = false;
  ASSERT_EQ(list.AppendReceivedBlock(p.data(), 512, &stored, &last), 0);
  ASSERT_EQ(list.AppendReceivedBlock(p.data(), 512, &stored, &last), 0);
  // A marker value: a failed append must not write the stored count.
  stored = 77;
  EXPECT_EQ(list.AppendReceivedBlock(p.data(), 100, &stored, &last), ERR_TFTP_NO_MEMORY);
  EXPECT_EQ(stored, 77);
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.Head()->next->next, nullptr);
}

TEST(ReceivedBlocks, SaveReplacesAnExistingLongerFileWithTheExactBytes) {
  TempDir dir;
  const std::string path = dir.File("config");
  { std::ofstream(path, std::ios::binary) << std::string(5000, 'O'); }
  ReceivedBlockList list;
  std::string expected;
  // The empty final block adds no bytes, so the file should hold 1024 and nothing of the 5000 old
  // ones.
  for (int count : {512, 512, 0}) {
    auto p = Pattern(count, count + 3);
    if (!p.empty()) {  // line ends are kept as received
      p[0] = '\r';
      p[1] = '\n';
    }
    expected.append(p.begin(), p.end());
    // Both output pointers may be null when the caller does not need the results.
    ASSERT_EQ(list.AppendReceivedBlock(p.data(), count, nullptr, nullptr), 0);
  }
  ASSERT_EQ(list.SaveReceivedBlocks(path), 0);
  EXPECT_EQ(ReadFile(path), expected);
  EXPECT_EQ(list.Count(), 3u);  // saving keeps the list
}

TEST(ReceivedBlocks, SaveFailuresGiveTheirCodes) {
  TempDir dir;
  ReceivedBlockList list;
  auto p = Pattern(512, 9);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(list.AppendReceivedBlock(p.data(), 512, nullptr, nullptr), 0);

  EXPECT_EQ(list.SaveReceivedBlocks(""), ERR_FILE_OPEN);
  EXPECT_EQ(list.SaveReceivedBlocks(dir.File("missing/config")), ERR_FILE_OPEN);
  ASSERT_EQ(::mkdir(dir.File("adir").c_str(), 0755), 0);
  EXPECT_EQ(list.SaveReceivedBlocks(dir.File("adir")), ERR_FILE_OPEN);  // cannot be deleted

  // A file size limit makes the second block's write fail.
  struct sigaction ignore {}, old{};
  // Writing past the file size limit raises SIGXFSZ, which by default ends the process. With the
  // signal ignored, the write returns an error that the code under test can report.
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old), 0);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // 600 lies between 512 and 1024, so the limit falls inside the second block. Only the soft limit
  // is lowered, which lets the saved value be restored afterwards.
  small.rlim_cur = 600;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked after the limit and signal handler are restored, since both
  // apply to the whole process and would affect later writes.
  int code = list.SaveReceivedBlocks(dir.File("big"));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_EQ(code, ERR_FILE_WRITE);
}
