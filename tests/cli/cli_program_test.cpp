// zb-firmcast-cli itself as a child process against the simulated router on
// 127.0.1.8: wrong usage and refused password files, the output on a pipe
// (plain lines, no control characters) and in a pseudo-terminal (one line
// redrawn), the fleet child's machine lines, and the password nowhere in
// what the program writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tests/app/app_harness.h"

namespace {

constexpr char ADDRESS[] = "127.0.1.8";
constexpr char PASSWORD[] = "Zq9#pw";

std::string Program() {
  const char* build = std::getenv("FIRMCAST_BUILD_DIR");
  return std::string(build != nullptr ? build : ".") + "/cli/zb-firmcast-cli";
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

void ReadInto(int fd, std::string& text) {
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
}

std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// Runs the program with stdin text, stdout and stderr on pipes, in a
// session of its own (so it has no terminal).
Outcome RunProgram(std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), Program());
  int in[2], out[2], err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    std::vector<char*> argv = Argv(args);
    ::execv(argv[0], argv.data());
    std::_Exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (!input.empty() && ::write(in[1], input.data(), input.size()) < 0) ADD_FAILURE() << "stdin";
  ::close(in[1]);
  Outcome o;
  ReadInto(out[0], o.out);
  ReadInto(err[0], o.err);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

// Runs the program in a pseudo-terminal; everything it wrote there. When it
// asks for a password, typed is typed in (with the Enter key).
Outcome RunInTerminal(std::vector<std::string> args, const std::string& typed = "") {
  args.insert(args.begin(), Program());
  int master = -1;
  winsize size{};
  size.ws_col = 160;
  size.ws_row = 24;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    std::vector<char*> argv = Argv(args);
    ::setenv("TERM", "xterm", 1);
    ::execv(argv[0], argv.data());
    std::_Exit(127);
  }
  Outcome o;
  char buffer[4096];
  bool bTyped = typed.empty();
  for (;;) {
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program has ended
    o.out.append(buffer, static_cast<std::size_t>(n));
    if (!bTyped && o.out.find("パスワード: ") != std::string::npos) {
      bTyped = true;
      std::string line = typed + "\r";
      if (::write(master, line.data(), line.size()) < 0) ADD_FAILURE() << "typing";
    }
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

class CliProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.Ready());
    passwordFile = dir.File("password");
    WriteFile(passwordFile, std::string(PASSWORD) + "\n", 0600);
  }
  static void WriteFile(const std::string& path, const std::string& text, mode_t mode) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    ::chmod(path.c_str(), mode);
  }

  apptest::ScratchWorkDir dir;
  apptest::RouterSim sim{{"--bind", ADDRESS, "--login-password", PASSWORD, "--admin-password", PASSWORD}};
  std::string passwordFile;
};

TEST_F(CliProgramTest, WrongUsageEndsWithStatusTwoBeforeAnythingIsSent) {
  WriteFile(dir.File("open"), std::string(PASSWORD) + "\n", 0644);
  WriteFile(dir.File("one-line"), std::string(PASSWORD) + "\n", 0600);
  const std::string twice = std::string(ADDRESS) + "\n127.0.1.20\n" + ADDRESS + "\n";
  WriteFile(dir.File("twice"), twice, 0644);
  WriteFile(dir.File("fleet-open"), std::string(ADDRESS) + " " + PASSWORD + "\n", 0644);
  WriteFile(dir.File("fleet-login-only"), "# shop\n" + std::string(ADDRESS) + " " + PASSWORD + "\n", 0600);
  struct Case {
    std::vector<std::string> args;
    std::string says;  // part of the message
  };
  const std::vector<Case> cases = {
      {{}, "check"},
      {{"upgrade"}, "アドレス"},
      {{"upgrade", "not-an-address", "--password-file", passwordFile}, "not-an-address"},
      {{"upgrade", ADDRESS, "--password", PASSWORD}, "コマンドライン"},
      {{"upgrade", ADDRESS, "--bogus"}, "--bogus"},
      {{"check", ADDRESS, "--separate-admin"}, "--report"},
      {{"upgrade", ADDRESS, "--password-file", dir.File("open")}, "0644"},
      {{"upgrade", ADDRESS, "--password-file", dir.File("missing")}, "missing"},
      {{"upgrade", ADDRESS, "--separate-admin", "--password-file", dir.File("one-line")}, "2 行目"},
      {{"upgrade", ADDRESS}, "--password-file"},  // no terminal to ask on
      {{"upgrade", "--routers", dir.File("twice"), "--password-file", passwordFile},
       std::string("3 行目: ルータ ") + ADDRESS + " が 2 回書かれています"},
      {{"upgrade", "--routers", dir.File("missing")}, "ルータの一覧 '" + dir.File("missing") + "' を開けません: "},
      {{"upgrade", "--routers", dir.File("fleet-open")}, "のアクセス権 0644 は緩すぎます"},
      {{"upgrade", "--routers", dir.File("fleet-login-only"), "--separate-admin"},
       dir.File("fleet-login-only") + ": 2 行目: --separate-admin では、ログインパスワードの後に管理者パスワードが必要です"},
  };
  for (const Case& c : cases) {
    Outcome o = RunProgram(c.args);
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(o.status, 2) << line;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << line << "\n" << o.err;
    EXPECT_EQ(o.err.find(PASSWORD), std::string::npos) << line;
  }
  // The world-readable file is named in the message.
  EXPECT_NE(RunProgram({"upgrade", ADDRESS, "--password-file", dir.File("open")}).err.find(dir.File("open")), std::string::npos);
  EXPECT_EQ(sim.Transcript(), "");
}

TEST_F(CliProgramTest, PipedOutputIsPlainLinesAndTheReportHasNoPassword) {
  std::string report = dir.File("report.jsonl");
  Outcome o = RunProgram({"upgrade", ADDRESS, "--password-file", passwordFile, "--report", report});
  EXPECT_EQ(o.status, 0) << o.err;
  for (char c : o.out + o.err) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
  EXPECT_EQ(o.out.find('\x7f'), std::string::npos);
  for (const char* expected : {" 10% ", " 50% ", " 100% 転送は正常に終了しました\n"})
    EXPECT_NE(o.out.find(expected), std::string::npos) << o.out;
  const std::string json = apptest::ReadFile(report);
  EXPECT_EQ(json.rfind("{\"address\":\"127.0.1.8\",\"result\":\"ok\",\"code\":0,", 0), 0u) << json;
  EXPECT_NE(json.find("\"bytes\":983040,\"resends\":0,\"tftp_host_before\":{\"mode\":\"none\",\"address\":\"\"},"
                      "\"phase\":\"done\",\"tftp_host_after\":\"this-pc\",\"format\":2}\n"),
            std::string::npos)
      << json;
  EXPECT_EQ((o.out + o.err + json).find(PASSWORD), std::string::npos);
  EXPECT_EQ(sim.Stored("exec").size(), 983040u);
}

TEST_F(CliProgramTest, OnATerminalOneLineIsRedrawnAndTheLastDrawShowsTheEnd) {
  Outcome o = RunInTerminal({"upgrade", ADDRESS, "--password-file", passwordFile});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_NE(o.out.find("\r\x1b[K"), std::string::npos);
  // Everything after the last redraw: the final state, then the line end.
  std::size_t last = o.out.rfind("\r\x1b[K");
  ASSERT_NE(last, std::string::npos);
  std::string finalLine = o.out.substr(last + 4);
  EXPECT_NE(finalLine.find("[####################] 100%"), std::string::npos) << finalLine;
  EXPECT_NE(finalLine.find("転送は正常に終了しました"), std::string::npos) << finalLine;
  EXPECT_EQ(finalLine.back(), '\n');
  EXPECT_EQ(o.out.find(PASSWORD), std::string::npos);
}

TEST_F(CliProgramTest, ThePasswordIsAskedOnTheTerminalWithoutEcho) {
  Outcome o = RunInTerminal({"upgrade", ADDRESS}, PASSWORD);
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out.rfind("ログインパスワード: ", 0), 0u) << o.out;
  EXPECT_EQ(o.out.find(PASSWORD), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("転送は正常に終了しました"), std::string::npos) << o.out;
  EXPECT_EQ(sim.Stored("exec").size(), 983040u);
}

TEST_F(CliProgramTest, TheFleetChildSpeaksInMachineLinesWithTheReportLastAndOnce) {
  // A second router answers the image's seventh block with a TFTP ERROR.
  apptest::RouterSim failing({"--bind", "127.0.1.9", "--login-password", PASSWORD, "--admin-password", PASSWORD,
                              "--tftp-error-at", "7:disk full"});
  ASSERT_TRUE(failing.Ready());
  for (bool goodRouter : {true, false}) {
    const auto started = std::chrono::steady_clock::now();
    Outcome o = RunProgram({"upgrade", goodRouter ? ADDRESS : "127.0.1.9", "--child"}, std::string(PASSWORD) + "\n\n");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(o.status, goodRouter ? 0 : 1) << o.err;
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < o.out.size();) {
      std::size_t end = o.out.find('\n', start);
      ASSERT_NE(end, std::string::npos) << "unterminated line";
      lines.push_back(o.out.substr(start, end - start));
      start = end + 1;
    }
    ASSERT_FALSE(lines.empty());
    int lastPercent = -1;
    int percentLines = 0;
    std::set<int> tenths;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& l = lines[i];
      std::string kind = l.substr(0, l.find('\t'));
      EXPECT_TRUE(kind == "status" || kind == "percent" || kind == "flash" || kind == "phase" || kind == "tftphost" ||
                  kind == "report")
          << l;
      EXPECT_EQ(kind == "report", i + 1 == lines.size()) << l;
      if (kind == "percent") {
        int p = std::atoi(l.c_str() + 8);
        EXPECT_GE(p, lastPercent);
        EXPECT_LE(p, 100);
        lastPercent = p;
        ++percentLines;
        tenths.insert(p / 10);
      }
    }
    // Every tenth reaches the parent, the steps between at most ten times a
    // second: not a line for each of the hundred steps.
    EXPECT_LE(percentLines, 11 + static_cast<int>(seconds * 10) + 1);
    const std::string& report = lines.back();
    if (goodRouter) {
      EXPECT_EQ(lastPercent, 100);
      EXPECT_EQ(tenths.size(), 11u);
      EXPECT_NE(report.find("\"result\":\"ok\""), std::string::npos) << report;
    } else {
      EXPECT_NE(report.find("\"result\":\"failed\",\"code\":33300,\"message\":\"相手先からｴﾗｰ通知がありました <disk full>\""),
                std::string::npos)
          << report;
      EXPECT_NE(o.err.find("error 33300 (0x8214)"), std::string::npos) << o.err;
      // The clean-up after the failure reached the router.
      EXPECT_NE(failing.Transcript().find("tftp host none\r"), std::string::npos);
    }
    EXPECT_EQ((o.out + o.err).find(PASSWORD), std::string::npos);
  }
}

TEST_F(CliProgramTest, CheckVersionAndHelp) {
  // A router without a login password lets the check's empty login in.
  apptest::RouterSim open({"--bind", "127.0.1.10"});
  ASSERT_TRUE(open.Ready());
  std::string report = dir.File("check.jsonl");
  Outcome check = RunProgram({"check", "127.0.1.10", "--report", report});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, "127.0.1.10: ルータが応答しました\n");
  EXPECT_NE(apptest::ReadFile(report).find("\"result\":\"ok\",\"code\":0,"), std::string::npos);
  Outcome version = RunProgram({"--version"});
  EXPECT_EQ(version.status, 0);
  for (const char* fact : {"Product version:  0.8.0.1", "File version:     0.8.0.0", "Rev. 3.02.15", "0.80b"})
    EXPECT_NE(version.out.find(fact), std::string::npos) << version.out;
  Outcome help = RunProgram({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--password-file"), std::string::npos);
}

}  // namespace
