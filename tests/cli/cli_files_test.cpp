// The files a user names, on their own: opens that never wait for a FIFO's
// other end, reads from a pipe that end at a limit or a stopping signal,
// the report's lock (one rollout per report, gone with its descriptor), and
// the words of a fleet file's line. Real FIFOs and descriptors in a scratch
// folder; no program is started and no network is used.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/cli_language.h"
#include "cli/cli_texts.h"
#include "cli/file_texts.h"
#include "fleet/line_words.h"
#include "fleet/report_file.h"
#include "fleet/report_lock.h"
#include "platform/bounded_open.h"
#include "platform/signal_pipe.h"

namespace {

using namespace cli;
using namespace fleet;
using namespace platform;

class CliFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/firmcast-files-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    SetCliLanguage(UiLanguage::ENGLISH);
  }
  void TearDown() override {
    SetCliLanguage(UiLanguage::JAPANESE);
    std::system(("rm -rf '" + m_dir + "'").c_str());
  }
  std::string Fifo(const std::string& name) {
    std::string path = m_dir + "/" + name;
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
  }
  std::string File(const std::string& name, const std::string& text) {
    std::string path = m_dir + "/" + name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    return path;
  }
  // Reads the path as the program reads a file a user names.
  ReadOutcome Read(const std::string& path, std::size_t nMax, int nLimitMs, std::string& text, int* pWriter = nullptr,
                   const std::string& written = "", bool bCloseWriter = true) {
    int fd = -1;
    struct stat info {};
    EXPECT_EQ(OpenToRead(path, fd, info), 0) << path;
    if (pWriter != nullptr) {
      // A writer comes once the reader is there.
      *pWriter = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
      EXPECT_GE(*pWriter, 0);
      EXPECT_EQ(::write(*pWriter, written.data(), written.size()), static_cast<ssize_t>(written.size()));
      if (bCloseWriter) ::close(*pWriter);
    }
    ReadOutcome outcome = ReadToEnd(fd, info, m_signals, nMax, nLimitMs, text);
    ::close(fd);
    return outcome;
  }

  std::string m_dir;
  CSignalPipe m_signals;
};

TEST_F(CliFilesTest, AReadFromAPipeEndsAtItsEndItsLimitOrAStoppingSignal) {
  // A writer that writes and closes: the whole text.
  std::string text;
  int writer = -1;
  ReadOutcome whole = Read(Fifo("written"), 100, 10'000, text, &writer, "127.0.1.1\n127.0.1.2\n");
  EXPECT_EQ(whole.end, ReadEnd::Whole);
  EXPECT_EQ(text, "127.0.1.1\n127.0.1.2\n");

  // Nobody ever opens the other end, or the writer never closes it: the
  // limit ends the read (what came so far is not taken for the whole).
  text.clear();
  ReadOutcome nobody = Read(Fifo("nobody"), 100, 50, text);
  EXPECT_EQ(nobody.end, ReadEnd::TimedOut);
  EXPECT_EQ(ReadFailureText(nobody, 100), "its writer did not finish within 1 s");
  text.clear();
  ReadOutcome open = Read(Fifo("open"), 100, 50, text, &writer, "127.0.1.1\n", false);
  EXPECT_EQ(open.end, ReadEnd::TimedOut);
  ::close(writer);

  // A signal that stops a run ends the wait at once, and says which.
  for (int nSignal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    ASSERT_EQ(::raise(nSignal), 0);
    text.clear();
    ReadOutcome stopped = Read(Fifo("stopped-" + std::to_string(nSignal)), 100, 60'000, text);
    EXPECT_EQ(stopped.end, ReadEnd::Interrupted) << nSignal;
    EXPECT_EQ(stopped.nSignal, nSignal);
  }

  // More than asked for: refused, from a pipe and from a regular file.
  text.clear();
  EXPECT_EQ(Read(Fifo("large"), 4, 10'000, text, &writer, "12345").end, ReadEnd::TooLarge);
  text.clear();
  EXPECT_EQ(Read(File("large-file", "12345"), 4, 10'000, text).end, ReadEnd::TooLarge);
  text.clear();
  EXPECT_EQ(Read(File("file", "1234"), 4, 10'000, text).end, ReadEnd::Whole);
  EXPECT_EQ(text, "1234");
}

// A line at a time (a password input): its end taken off, nothing after it
// taken from the descriptor, the bytes counted across lines, a signal that
// stops a run ending the wait.
TEST_F(CliFilesTest, ALineIsReadAloneWithinItsBound) {
  CSignalPipe signals;
  ASSERT_TRUE(signals.IsOpen());
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string strInput = "login\r\nadmin\nrest";
  ASSERT_EQ(::write(fds[1], strInput.data(), strInput.size()), static_cast<ssize_t>(strInput.size()));
  std::size_t nTotal = 0;
  bool bEnded = true;
  std::string line;
  EXPECT_EQ(ReadLine(fds[0], signals, 100, nTotal, line, bEnded).end, ReadEnd::Whole);
  EXPECT_EQ(line, "login");
  EXPECT_FALSE(bEnded);
  line.clear();
  EXPECT_EQ(ReadLine(fds[0], signals, 13, nTotal, line, bEnded).end, ReadEnd::Whole);
  EXPECT_EQ(line, "admin");
  char rest[8] = {};
  EXPECT_EQ(::read(fds[0], rest, sizeof rest), 4) << "the line reader took more than its lines";
  EXPECT_EQ(std::string(rest), "rest");
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  line.clear();
  EXPECT_EQ(ReadLine(fds[0], signals, 13, nTotal, line, bEnded).end, ReadEnd::TooLarge);
  ::close(fds[1]);
  line.clear();
  EXPECT_EQ(ReadLine(fds[0], signals, 100, nTotal, line, bEnded).end, ReadEnd::Whole);
  EXPECT_TRUE(bEnded);
  ::close(fds[0]);
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::raise(SIGTERM), 0);
  ReadOutcome stopped = ReadLine(fds[0], signals, 100, nTotal, line, bEnded);
  EXPECT_EQ(stopped.end, ReadEnd::Interrupted);
  EXPECT_EQ(stopped.nSignal, SIGTERM);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST_F(CliFilesTest, AReportThatIsAFifoWithoutAReaderIsRefusedAtOnce) {
  const std::string fifo = Fifo("report");
  int fd = -1;
  const int nErrno = OpenToAppend(fifo, fd);
  EXPECT_EQ(nErrno, ENXIO);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(OpenFailureText(fifo, nErrno), "no process reads the FIFO");
  CReportFile report;
  EXPECT_EQ(report.Open(fifo), ENXIO);
  EXPECT_EQ(ReportOpenFailedText(fifo, ENXIO), "cannot write the report file '" + fifo + "': no process reads the FIFO");

  // With a reader it opens, and its writes wait as usual.
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(OpenToAppend(fifo, fd), 0);
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  std::string why;
  EXPECT_TRUE(AppendReportLine(fd, "{}", why)) << why;
  char line[8] = {};
  EXPECT_EQ(::read(reader, line, sizeof line), 3);
  EXPECT_STREQ(line, "{}\n");
  ::close(fd);
  ::close(reader);
}

TEST_F(CliFilesTest, OneRolloutHoldsAReportAndItsLockGoesWithIt) {
  const std::string path = File("report.jsonl", "");
  const std::string link = m_dir + "/other-name.jsonl";
  ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
  {
    CReportFile first;
    ASSERT_EQ(first.Open(path), 0);
    // The same file under any name.
    for (const std::string& name : {path, link}) {
      CReportFile second;
      EXPECT_EQ(second.Open(name), CReportFile::REPORT_HELD);
      EXPECT_EQ(ReportOpenFailedText(name, CReportFile::REPORT_HELD),
                "the report '" + name +
                    "' is in use by another rollout that is still running: wait for it to end or name another report");
      EXPECT_FALSE(second.IsOpen());
    }
    // A descriptor of its own (the fleet parent's) is refused the same way.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    EXPECT_EQ(LockReport(fd), ReportLock::Held);
    ::close(fd);
  }
  // The first closed: the report is free again.
  CReportFile again;
  EXPECT_EQ(again.Open(link), 0);
  // Standard output is the caller's, and a device is shared by every run
  // that throws its report away: neither is locked.
  CReportFile out1, out2, null1, null2;
  EXPECT_EQ(out1.Open("-"), 0);
  EXPECT_EQ(out2.Open("-"), 0);
  EXPECT_EQ(null1.Open("/dev/null"), 0);
  EXPECT_EQ(null2.Open("/dev/null"), 0);
}

TEST_F(CliFilesTest, ALineIsReadIntoWordsAsAShellReadsIt) {
  struct Case {
    std::string line;
    std::vector<std::string> words;
    std::vector<bool> quoted;
  };
  const std::vector<Case> cases = {
      {"", {}, {}},
      {"   # a comment", {}, {}},
      {"10.0.0.1  pw1\tpw2  # room 2", {"10.0.0.1", "pw1", "pw2"}, {false, false, false}},
      // '#' begins a comment only at a word's start, outside quotes.
      {"10.0.0.1 pw#1", {"10.0.0.1", "pw#1"}, {false, false}},
      {"10.0.0.1 #pw", {"10.0.0.1"}, {false}},
      {"10.0.0.1 \"#pw\" '#ad'", {"10.0.0.1", "#pw", "#ad"}, {false, true, true}},
      {"10.0.0.1 \\#pw", {"10.0.0.1", "#pw"}, {false, true}},
      // Blanks and quotes inside a password; parts join into one word.
      {"10.0.0.1 'a b' \"c\\\"d\\\\e\\f\"", {"10.0.0.1", "a b", "c\"d\\e\\f"}, {false, true, true}},
      {"10.0.0.1 a\"b c\"'d'\\ e", {"10.0.0.1", "ab cd e"}, {false, true}},
      {"10.0.0.1 'it''s' '\\'", {"10.0.0.1", "its", "\\"}, {false, true, true}},
      // An empty password, written as one.
      {"10.0.0.1 \"\" site=tokyo", {"10.0.0.1", "", "site=tokyo"}, {false, true, false}},
  };
  for (const Case& c : cases) {
    std::vector<LineWord> words;
    LineWordsError error;
    ASSERT_TRUE(SplitLineWords(c.line, words, error)) << c.line << ": " << error.nColumn;
    ASSERT_EQ(words.size(), c.words.size()) << c.line;
    for (std::size_t i = 0; i < words.size(); ++i) {
      EXPECT_EQ(words[i].strText, c.words[i]) << c.line;
      EXPECT_EQ(words[i].bQuoted, c.quoted[i]) << c.line << " word " << i;
    }
  }
  // A line that cannot be read: why and where, never the line (it may
  // hold passwords).
  const struct {
    std::string line;
    LineWordsFault fault;
    std::size_t nColumn;
    char cQuote;
  } refused[] = {
      {"10.0.0.1 'secret", LineWordsFault::QuoteNotClosed, 10, '\''},
      {"10.0.0.1 se\"cret", LineWordsFault::QuoteNotClosed, 12, '"'},
      {"10.0.0.1 secret\\", LineWordsFault::BackslashAtEnd, 16, 0},
  };
  for (const auto& r : refused) {
    std::vector<LineWord> words;
    LineWordsError error;
    EXPECT_FALSE(SplitLineWords(r.line, words, error)) << r.line;
    EXPECT_EQ(error.fault, r.fault) << r.line;
    EXPECT_EQ(error.nColumn, r.nColumn) << r.line;
    EXPECT_EQ(error.cQuote, r.cQuote) << r.line;
    EXPECT_TRUE(words.empty()) << r.line;
  }
}

}  // namespace
