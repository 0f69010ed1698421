// zb-firmcast-cli itself as a child process against the simulated router on
// 127.0.1.8: wrong usage and refused password files, the output on a pipe
// (plain lines, no control characters) and in a pseudo-terminal (one line
// redrawn), the fleet child's machine lines, and the password nowhere in
// what the program writes.
#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fleet/report_line.h"
#include "tests/app/app_harness.h"
#include "tests/cli/program_runner.h"

namespace {

// The address of the fixture's router. Tests that start more routers give them other addresses in
// 127.0.1.x, so that they can run side by side.
constexpr char ADDRESS[] = "127.0.1.8";
// Six bytes long, within the limit of eight that the program enforces. The tests append "abcde" to
// get an 11-byte password that must be refused.
constexpr char PASSWORD[] = "Zq9#pw";

using namespace clitest;

// GoogleTest builds a new fixture object for each test, so every test has its own directory and a
// router whose log and transcript start empty. That is why a test can claim that nothing was sent
// by comparing the whole transcript with "".
class CliProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A simulator that did not come up ends the test here; the checks that nothing reached the
    // router would otherwise pass for the wrong reason.
    ASSERT_TRUE(sim.Ready());
    passwordFile = dir.File("password");
    // Mode 0600 matters: the program refuses a password file that others can read.
    WriteFile(passwordFile, std::string(PASSWORD) + "\n", 0600);
  }
  static void WriteFile(const std::string& path, const std::string& text, mode_t mode) {
    // The mode given to open is reduced by the umask and ignored when the file already exists. The
    // chmod after writing is what makes the mode exact, and tests such as the one expecting "0644"
    // in a message depend on it.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    ::chmod(path.c_str(), mode);
  }

  apptest::ScratchWorkDir dir;
  // Login and administrator password are the same, so the runs without --separate-admin can use
  // one password for both.
  apptest::RouterSim sim{{"--bind", ADDRESS, "--login-password", PASSWORD, "--admin-password", PASSWORD}};
  std::string passwordFile;
};

// Each case is a mistake that can be found from the command line and the files alone. The single
// transcript check at the end covers all the runs, since they share one router.
TEST_F(CliProgramTest, WrongUsageEndsWithStatusTwoBeforeAnythingIsSent) {
  WriteFile(dir.File("open"), std::string(PASSWORD) + "\n", 0644);
  WriteFile(dir.File("one-line"), std::string(PASSWORD) + "\n", 0600);
  const std::string twice = std::string(ADDRESS) + "\n127.0.1.20\n" + ADDRESS + "\n";
  WriteFile(dir.File("twice"), twice, 0644);
  // Mode 0644 is refused here because the line holds a password. The list "twice" has the same
  // mode but addresses alone, and gets as far as the complaint about the duplicate.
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
      {{"check", ADDRESS, "--separate-admin"}, "--password-file"},  // no terminal to ask on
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
    // The program has read the password in some of these cases, and in one it stands on the
    // command line; no message may repeat it.
    EXPECT_EQ(o.err.find(PASSWORD), std::string::npos) << line;
  }
  // The world-readable file is named in the message.
  EXPECT_NE(RunProgram({"upgrade", ADDRESS, "--password-file", dir.File("open")}).err.find(dir.File("open")), std::string::npos);
  // One look at the end is enough: the transcript would have kept anything sent by any of the runs
  // above.
  EXPECT_EQ(sim.Transcript(), "");
}

// --password-stdin and --password-fd, for one router and for a fleet (the
// common passwords): the router is given the lines in their order, login
// password first, administrator password (with --separate-admin) second.
TEST_F(CliProgramTest, PasswordsFromStandardInputOrAnOpenDescriptorReachTheRouter) {
  // The two passwords differ, so that a swapped order can be seen in the router's transcript.
  const std::string login = "Lg7wQz", admin = "Ad7mQz";
  constexpr char SEPARATE[] = "127.0.1.11";
  // A second router on its own address, because the fixture's router has one password for both
  // questions and could not reveal a mix-up.
  apptest::RouterSim separate({"--bind", SEPARATE, "--login-password", login, "--admin-password", admin});
  ASSERT_TRUE(separate.Ready());
  const std::string fleetFile = dir.File("fleet");
  WriteFile(fleetFile, "# two routers, the common passwords\n" + std::string(SEPARATE) + "\n", 0644);
  const std::string sameFleet = dir.File("fleet-same");
  WriteFile(sameFleet, std::string(ADDRESS) + "\n", 0644);
  struct Case {
    std::vector<std::string> args;
    std::string input;  // what the script hands over
    // Selects which argument of RunProgram carries the text; the other channel is left empty or
    // closed, so the password cannot have come from there.
    bool viaFd;         // on PASSWORD_FD, else on standard input
    bool separateRouter;
  };
  const std::string fd = std::to_string(PASSWORD_FD);
  // The first --password-fd case ends its first line with CR LF and its second with nothing. Both
  // line ends have to be left out of the password, or the router would refuse the login.
  const std::vector<Case> cases = {
      {{"upgrade", "--password-stdin", "--", ADDRESS}, std::string(PASSWORD) + "\n", false, false},
      {{"upgrade", SEPARATE, "--separate-admin", "--password-stdin"}, login + "\n" + admin + "\n", false, true},
      {{"upgrade", SEPARATE, "--separate-admin", "--password-fd", fd}, login + "\r\n" + admin, true, true},
      {{"upgrade", "--routers", fleetFile, "--separate-admin", "--password-stdin"}, login + "\n" + admin + "\n", false,
       true},
      {{"upgrade", "--routers", sameFleet, "--password-fd", fd}, std::string(PASSWORD) + "\n", true, false},
      {{"upgrade", "--routers", fleetFile, "--separate-admin", "--password-fd", fd}, login + "\n" + admin + "\n", true,
       true},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    apptest::RouterSim& router = c.separateRouter ? separate : sim;
    // The transcript grows from case to case, so its length is noted first and just the part added
    // by this run is examined.
    const std::size_t before = router.Transcript().size();
    Outcome o = c.viaFd ? RunProgram(c.args, "", c.input) : RunProgram(c.args, c.input);
    EXPECT_EQ(o.status, 0) << line << "\n" << o.err;
    const std::string typed = router.Transcript().substr(before);
    if (c.separateRouter) {
      // A typed line ends in a carriage return. Searching for the password together with it proves
      // that the line held nothing after the password.
      const std::size_t loginAt = typed.find(login + "\r"), adminAt = typed.find(admin + "\r");
      EXPECT_NE(loginAt, std::string::npos) << line << typed;
      EXPECT_NE(adminAt, std::string::npos) << line << typed;
      // If a password is missing, its position is npos, the largest value; the two checks before
      // this one report that case by name.
      EXPECT_LT(loginAt, adminAt) << line;
    } else {
      EXPECT_NE(typed.find(std::string(PASSWORD) + "\r"), std::string::npos) << line << typed;
    }
    // The run has to get beyond the login, to the command that lets this PC send the image.
    EXPECT_NE(typed.find("tftp host 127.0.0.1"), std::string::npos) << line << typed;
    EXPECT_EQ(router.Stored("exec").size(), 983040u) << line;
    // All three passwords are looked for in each run, whichever of them it used.
    for (const std::string& secret : {std::string(PASSWORD), login, admin})
      EXPECT_EQ((o.out + o.err).find(secret), std::string::npos) << line;
  }
}

// A password input that cannot serve is wrong usage (status 2), found
// before any router is contacted.
TEST_F(CliProgramTest, AWrongPasswordInputIsUsageErrorBeforeAnyConnection) {
  const std::string fleetFile = dir.File("fleet");
  WriteFile(fleetFile, std::string(ADDRESS) + "\n", 0644);
  const std::string fd = std::to_string(PASSWORD_FD);
  const std::string stdinName = "標準入力 (--password-stdin)";
  const std::string fdName = "ファイル記述子 " + fd + " (--password-fd)";
  struct Case {
    std::vector<std::string> args;
    std::string input;
    // nullopt leaves the descriptor closed, while an empty string opens it with nothing to read.
    // The program answers the two differently: "not open" and "no password".
    std::optional<std::string> fdInput;
    std::string says;
  };
  const std::string one = std::string(PASSWORD) + "\n";
  // Descriptors 3 and 4 are closed when the program starts, but are the numbers its own files
  // would get first. Checking them too late would find one of those open and read from it.
  // Descriptor 1 is open, but it is the write end of a pipe. The message has to name the source
  // the user chose, with its option.
  const std::vector<Case> cases = {
      {{"upgrade", ADDRESS, "--separate-admin", "--password-stdin"}, one, std::nullopt,
       "--separate-admin には " + stdinName + " の 2 行目 (管理者パスワード) が必要です"},
      {{"upgrade", "--routers", fleetFile, "--separate-admin", "--password-stdin"}, one, std::nullopt,
       "--separate-admin には " + stdinName + " の 2 行目 (管理者パスワード) が必要です"},
      {{"upgrade", ADDRESS, "--separate-admin", "--password-fd", fd}, "", one,
       "--separate-admin には " + fdName + " の 2 行目 (管理者パスワード) が必要です"},
      {{"upgrade", "--routers", fleetFile, "--separate-admin", "--password-fd", fd}, "", one,
       "--separate-admin には " + fdName + " の 2 行目 (管理者パスワード) が必要です"},
      {{"upgrade", ADDRESS, "--password-stdin"}, "", std::nullopt, stdinName + " にパスワードがありません"},
      {{"upgrade", "--routers", fleetFile, "--password-fd", fd}, "", "", fdName + " にパスワードがありません"},
      {{"upgrade", ADDRESS, "--password-fd", fd}, one, std::nullopt, fdName + " は開いていません"},
      // Not the caller's, even once the program has opened descriptors of its own.
      {{"upgrade", ADDRESS, "--password-fd", "3"}, one, std::nullopt, "ファイル記述子 3 (--password-fd) は開いていません"},
      {{"upgrade", "--routers", fleetFile, "--password-fd", "4"}, one, std::nullopt,
       "ファイル記述子 4 (--password-fd) は開いていません"},
      {{"upgrade", ADDRESS, "--password-fd", "1"}, one, std::nullopt, "ファイル記述子 1 (--password-fd) は読み取り用に開いていません"},
      {{"upgrade", ADDRESS, "--password-stdin", "--password-file", passwordFile}, one, std::nullopt, "1 つだけ"},
      {{"upgrade", "--password-stdin", "--", "--help"}, one, std::nullopt, "IPv4 の形式ではありません: --help"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    // Both inputs are passed on as the case has them, so a case with nullopt still offers a
    // password on standard input that must not be used in place of the descriptor.
    Outcome o = RunProgram(c.args, c.input, c.fdInput);
    EXPECT_EQ(o.status, 2) << line << "\n" << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << line << "\n" << o.err;
    EXPECT_EQ((o.out + o.err).find(PASSWORD), std::string::npos) << line;
  }
  // On a terminal the password would show as it is typed.
  Outcome terminal = RunInTerminal({"upgrade", ADDRESS, "--password-stdin"});
  EXPECT_EQ(terminal.status, 2) << terminal.out;
  EXPECT_NE(terminal.out.find(stdinName + " は端末です"), std::string::npos) << terminal.out;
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
                      "\"phase\":\"done\",\"tftp_host_after\":\"this-pc\",\"revision_before\":\"3.01.07\","
                      "\"revision_after\":null,\"phases\":{\"console\":{\"began\":"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"flashing\":{\"began\":"), std::string::npos) << json;
  EXPECT_NE(json.find("}},\"images_received\":1,\"revision_last_seen\":\"3.01.07\",\"tries\":1,\"site\":null,"
                      "\"wave\":null,\"stop\":null,\"format\":4}\n"),
            std::string::npos)
      << json;
  EXPECT_EQ((o.out + o.err + json).find(PASSWORD), std::string::npos);
  EXPECT_EQ(sim.Stored("exec").size(), 983040u);
}

TEST_F(CliProgramTest, OnATerminalOneLineIsRedrawnAndTheLastDrawShowsTheEnd) {
  Outcome o = RunInTerminal({"upgrade", ADDRESS, "--password-file", passwordFile});
  EXPECT_EQ(o.status, 0) << o.out;
  // A carriage return followed by the terminal sequence that erases to the end of the line: the
  // old text is wiped before the new one is drawn.
  EXPECT_NE(o.out.find("\r\x1b[K"), std::string::npos);
  // Everything after the last redraw: the final state, then the line end.
  std::size_t last = o.out.rfind("\r\x1b[K");
  ASSERT_NE(last, std::string::npos);
  // The four bytes skipped are the sequence itself: CR, ESC, "[" and "K".
  std::string finalLine = o.out.substr(last + 4);
  EXPECT_NE(finalLine.find("[####################] 100%"), std::string::npos) << finalLine;
  EXPECT_NE(finalLine.find("転送は正常に終了しました"), std::string::npos) << finalLine;
  // The final state keeps its line, so that a shell prompt printed afterwards does not overwrite
  // it.
  EXPECT_EQ(finalLine.back(), '\n');
  EXPECT_EQ(o.out.find(PASSWORD), std::string::npos);
}

TEST_F(CliProgramTest, ThePasswordIsAskedOnTheTerminalWithoutEcho) {
  Outcome o = RunInTerminal({"upgrade", ADDRESS}, PASSWORD);
  EXPECT_EQ(o.status, 0) << o.out;
  // Nothing may be written ahead of the question, so the output has to begin with it.
  EXPECT_EQ(o.out.rfind("ログインパスワード: ", 0), 0u) << o.out;
  // A terminal that echoes would send the typed characters back to the master side, and they would
  // be in out.
  EXPECT_EQ(o.out.find(PASSWORD), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("転送は正常に終了しました"), std::string::npos) << o.out;
  EXPECT_EQ(sim.Stored("exec").size(), 983040u);
}

// A fleet's parent reads these lines from its children, so their form is an interface between two
// processes. Each is a kind, a tab and a value. One router succeeds and one fails, and both runs
// have to keep to the same rules.
TEST_F(CliProgramTest, TheFleetChildSpeaksInMachineLinesWithTheReportLastAndOnce) {
  // A second router answers the image's seventh block with a TFTP ERROR.
  apptest::RouterSim failing({"--bind", "127.0.1.9", "--login-password", PASSWORD, "--admin-password", PASSWORD,
                              "--tftp-error-at", "7:disk full"});
  ASSERT_TRUE(failing.Ready());
  for (bool goodRouter : {true, false}) {
    // The duration is measured because the number of progress lines allowed further down depends
    // on it.
    const auto started = std::chrono::steady_clock::now();
    // The child is handed two lines, login and administrator password. The second is empty here
    // because --separate-admin is not given.
    Outcome o = RunProgram({"upgrade", goodRouter ? ADDRESS : "127.0.1.9", "--child"}, std::string(PASSWORD) + "\n\n");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(o.status, goodRouter ? 0 : 1) << o.err;
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < o.out.size();) {
      std::size_t end = o.out.find('\n', start);
      // A line without its end would leave the parent waiting for the rest. The assertion also
      // keeps the loop from going on with npos.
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
      // Without a tab, find returns npos and the whole line becomes the kind, which the list below
      // then rejects unless it is a bare keyword.
      std::string kind = l.substr(0, l.find('\t'));
      EXPECT_TRUE(kind == "status" || kind == "percent" || kind == "flash" || kind == "phase" || kind == "tftphost" ||
                  kind == "revision" || kind == "report")
          << l;
      // Equality in both directions: the last line must be the report, and no earlier one may be.
      EXPECT_EQ(kind == "report", i + 1 == lines.size()) << l;
      if (kind == "percent") {
        // Skips "percent" and its tab, eight characters, to reach the number.
        int p = std::atoi(l.c_str() + 8);
        // The same figure may come twice, but progress never goes back.
        EXPECT_GE(p, lastPercent);
        EXPECT_LE(p, 100);
        lastPercent = p;
        ++percentLines;
        // Collects which tenths were seen: 0 to 9 gives 0, and 100 gives 10, so a complete run
        // yields 11 different values.
        tenths.insert(p / 10);
      }
    }
    // The revision the greeting showed, once, as soon as the run logged in.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "revision\t3.01.07"), 1) << o.out;
    // Every tenth reaches the parent, the steps between at most ten times a
    // second: not a line for each of the hundred steps.
    EXPECT_LE(percentLines, 11 + static_cast<int>(seconds * 10) + 1);
    // The loop above has established that the last line is the report, so it can be examined on
    // its own.
    const std::string& report = lines.back();
    if (goodRouter) {
      EXPECT_EQ(lastPercent, 100);
      EXPECT_EQ(tenths.size(), 11u);
      EXPECT_NE(report.find("\"result\":\"ok\""), std::string::npos) << report;
    } else {
      // The text sent by the router is carried into the message between angle brackets, together
      // with the code of the failure.
      EXPECT_NE(report.find("\"result\":\"failed\",\"code\":33300,\"message\":\"相手先からｴﾗｰ通知がありました <disk full>\""),
                std::string::npos)
          << report;
      // The same failure is also written for a person to standard error, with the code in decimal
      // and in hexadecimal.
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
  // The verdict, then the plan with what the check read (its time varies).
  EXPECT_EQ(check.out.substr(0, check.out.find("コンソール応答 ")),
            "127.0.1.10: ルータが応答しました\n127.0.1.10: 計画: 更新、版 3.01.07、TFTP ホスト none、");
  EXPECT_EQ(check.out.substr(check.out.size() - 4), " ms\n") << check.out;
  EXPECT_NE(apptest::ReadFile(report).find("\"result\":\"ok\",\"code\":0,"), std::string::npos);
  EXPECT_NE(apptest::ReadFile(report).find("\"plan\":\"upgrade\",\"revision\":\"3.01.07\",\"tftp_host\":{\"mode\":"
                                           "\"none\",\"address\":\"\"},\"rtt_ms\":"),
            std::string::npos)
      << apptest::ReadFile(report);
  // It changed nothing: no tftp host command reached the router.
  EXPECT_EQ(open.Transcript().find("tftp host"), std::string::npos) << open.Transcript();
  Outcome version = RunProgram({"--version"});
  EXPECT_EQ(version.status, 0);
  // The first line is the program's name and its product version, as tools read it.
  EXPECT_EQ(version.out.substr(0, version.out.find('\n')), "zb-firmcast-cli 0.8.0.1");
  for (const char* fact : {"Product version:  0.8.0.1", "File version:     0.8.0.0", "Rev. 3.02.15", "0.80b"})
    EXPECT_NE(version.out.find(fact), std::string::npos) << version.out;
  Outcome help = RunProgram({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--password-file"), std::string::npos);
}

TEST_F(CliProgramTest, WithoutPasswordsTheCheckOfARouterThatAsksForThemPlansNothing) {
  // The router asks for a password: the check without one has found it
  // but cannot tell what an upgrade would do; with the password it plans.
  std::string report = dir.File("check.jsonl");
  Outcome probe = RunProgram({"check", ADDRESS, "--report", report});
  // Finding the router is what a check has to achieve; that it could draw up no plan for lack of a
  // password is told in the output but is no failure.
  EXPECT_EQ(probe.status, 0) << probe.err;
  EXPECT_EQ(probe.out, std::string(ADDRESS) + ": ルータが応答しました\n" + ADDRESS +
                           ": ルータはパスワードを求めています: 計画を立てるには --password-file, --password-stdin か "
                           "--password-fd を指定してください\n");
  EXPECT_NE(apptest::ReadFile(report).find("\"result\":\"ok\",\"code\":0,"), std::string::npos);
  // What was not learned is written as null, so that a reader of the report cannot take it for an
  // empty setting or a time of zero.
  EXPECT_NE(apptest::ReadFile(report).find("\"plan\":null,\"revision\":null,\"tftp_host\":null,\"rtt_ms\":null"),
            std::string::npos)
      << apptest::ReadFile(report);
  Outcome planned = RunProgram({"check", ADDRESS, "--password-file", passwordFile, "--report", report});
  EXPECT_EQ(planned.status, 0) << planned.err;
  EXPECT_NE(planned.out.find(std::string(ADDRESS) + ": 計画: 更新、版 3.01.07、TFTP ホスト none、"), std::string::npos)
      << planned.out;
  // The first run wrote its line to the same path with a plan of null, so this text can come from
  // the second run alone.
  EXPECT_NE(apptest::ReadFile(report).find("\"plan\":\"upgrade\",\"revision\":\"3.01.07\""), std::string::npos);
  // Neither changed anything, nor showed the password.
  EXPECT_EQ(sim.Transcript().find("tftp host"), std::string::npos) << sim.Transcript();
  // Covers the report as well as both streams of the run that was given the password.
  EXPECT_EQ((planned.out + planned.err + apptest::ReadFile(report)).find(PASSWORD), std::string::npos);
}

// What the mistakes below have in common: status 2, the message on standard
// error, and nothing of it reached the router, not even a connection.
void ExpectRefusedBeforeAnyConnection(const Outcome& o, const apptest::RouterSim& router, const std::string& says,
                                      const std::string& what) {
  EXPECT_EQ(o.status, 2) << what << "\n" << o.err;
  EXPECT_NE(o.err.find(says), std::string::npos) << what << "\n" << o.err;
  // An empty transcript is not enough by itself: a connection opened and closed without a word
  // would leave it empty, but the router's log records that it was accepted.
  EXPECT_EQ(router.Log().find("console accepted"), std::string::npos) << what;
  EXPECT_EQ(router.Transcript(), "") << what;
}

TEST_F(CliProgramTest, AFleetFileNamesEachRouterOnceAndShowsABadWordCutAndEscaped) {
  const std::string address(ADDRESS);
  struct Case {
    std::string text;   // the fleet file
    std::string says;   // part of the message
    std::string what;
  };
  // Begins with a terminal sequence that would set the window's title, then goes on for a
  // mebibyte, so that it would do harm both by its control bytes and by its length.
  const std::string megabyteWord = "\x1b]0;owned\x07" + std::string(1 << 20, 'x');
  // The positions count bytes from 1. The address has 9, so a NUL behind it is byte 10, and after
  // the address and " # " an ESC is byte 13. The NUL is added through a string constructor,
  // because a literal converted to a string would end at it.
  const std::vector<Case> cases = {
      {address + "\n" + address + std::string(1, '\0') + "\n", "2 行目: 10 バイト目に制御文字 \\x00 があります",
       "the address and the address followed by NUL"},
      {address + "\n" + address + "   # again\n", "2 行目: ルータ 127.0.1.8 が 2 回書かれています (最初は 1 行目)",
       "the same address twice"},
      {address + " # \x1b[2J\n", "1 行目: 13 バイト目に制御文字 \\x1B があります", "an escape sequence in a comment"},
      {megabyteWord + "\n", "1 行目: 1 バイト目に制御文字 \\x1B があります", "a megabyte word with an escape"},
      {std::string(1 << 20, 'y') + "\n", "1 行目: \"" + std::string(64, 'y') + "...\" は IPv4 アドレス",
       "a megabyte word"},
      {address + " " + PASSWORD + "abcde\n", "1 行目: ログインパスワードが 8 バイトより長くなっています",
       "an 11-byte password"},
  };
  for (const Case& c : cases) {
    const std::string fleet = dir.File("fleet");
    // The same path is written again for each case; O_TRUNC removes the text of the case before
    // it.
    WriteFile(fleet, c.text, 0600);
    // The password file is a good one, so any refusal is due to the fleet file.
    Outcome o = RunProgram({"upgrade", "--routers", fleet, "--password-file", passwordFile});
    ExpectRefusedBeforeAnyConnection(o, sim, c.says, c.what);
    // Cut short and escaped: no control byte and no long word reaches the terminal.
    EXPECT_LT(o.err.size(), 1000u) << c.what;
    // Line ends are allowed and bytes of Japanese text pass through the unsigned cast; what must
    // not appear is a control byte copied from the file.
    for (char ch : o.err) EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << c.what << ": " << int(ch);
    EXPECT_EQ(o.err.find(PASSWORD), std::string::npos) << c.what;
  }
}

// The length is checked where the password enters, whatever the way: a password file for one
// router or for a fleet, an entry of the fleet file, or standard input of a child. The answer is
// the same in each.
TEST_F(CliProgramTest, APasswordTheRouterCannotTakeIsWrongUsageInEveryMode) {
  const std::string longFile = dir.File("long");
  WriteFile(longFile, std::string(PASSWORD) + "abcde\n", 0600);  // 11 bytes
  const std::string fleet = dir.File("fleet");
  WriteFile(fleet, std::string(ADDRESS) + "\n", 0600);
  const std::string fleetOwn = dir.File("fleet-own");
  WriteFile(fleetOwn, std::string(ADDRESS) + " " + PASSWORD + "abcde\n", 0600);
  // The first line is acceptable and the second too long, so the message has to name the
  // administrator password. The case needs --separate-admin for the second line to count.
  const std::string adminFile = dir.File("admin-long");
  WriteFile(adminFile, std::string(PASSWORD) + "\n" + PASSWORD + "abcde\n", 0600);
  const std::string says = "ログインパスワードが 8 バイトより長くなっています";
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"upgrade", ADDRESS, "--password-file", longFile}, says},
      {{"upgrade", "--routers", fleet, "--password-file", longFile}, says},
      {{"upgrade", "--routers", fleetOwn}, says},
      {{"upgrade", ADDRESS, "--separate-admin", "--password-file", adminFile},
       "管理者パスワードが 8 バイトより長くなっています"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    // None of these runs may reach the router, so the shared transcript and log stay empty and can
    // be checked after each one.
    ExpectRefusedBeforeAnyConnection(RunProgram(c.args), sim, c.says, line);
  }
  // The fleet child, fed by its parent, refuses it the same way.
  ExpectRefusedBeforeAnyConnection(RunProgram({"upgrade", ADDRESS, "--child"}, std::string(PASSWORD) + "abcde\n\n"), sim,
                                   says, "--child");
}

// Whoever types a password should not then be told that the report cannot be written, so the files
// are tried first.
TEST_F(CliProgramTest, EveryFileIsCheckedBeforeThePasswordIsAsked) {
  const std::string fleet = dir.File("fleet");
  WriteFile(fleet, std::string(ADDRESS) + "\n", 0600);
  // The directory does not exist, so opening fails even for the superuser, whom permission bits
  // would not stop.
  const std::string unwritable = dir.File("no-such-dir") + "/report.jsonl";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"upgrade", "--routers", fleet, "--report", unwritable},
        std::vector<std::string>{"upgrade", ADDRESS, "--report", unwritable}}) {
    // On a terminal, where the password would be asked.
    Outcome o = RunInTerminal(args, PASSWORD);
    EXPECT_EQ(o.status, 2) << o.out;
    EXPECT_NE(o.out.find(unwritable), std::string::npos) << o.out;
    // The answer to a question was supplied, so a program that did ask would not hang; it would be
    // caught by its prompt in the output.
    EXPECT_EQ(o.out.find("パスワード: "), std::string::npos) << o.out;
    // The order also holds towards the router: no connection is made before the files have been
    // tried.
    EXPECT_EQ(sim.Log().find("console accepted"), std::string::npos);
  }
}

// Parses each line of the text as JSON with Python's own parser.
bool IsJsonLines(const std::string& text, const std::string& file) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // A write that fails or falls short counts as "not JSON", so that a cut-off copy is never judged
  // in place of the output.
  if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
  ::close(fd);
  // Empty text is refused here, since a report with no lines must not pass. The command needs
  // python3 on the path, and the file name stands in single quotes, so it may not contain one
  // itself.
  return !text.empty() && std::system(("python3 -m json.tool --json-lines < '" + file + "' > /dev/null").c_str()) == 0;
}

TEST_F(CliProgramTest, AReportOnStandardOutputIsAllThatGoesThere) {
  apptest::RouterSim open({"--bind", "127.0.1.10"});
  ASSERT_TRUE(open.Ready());
  // The value "-" sends the report to standard output, and the lines for a person move to standard
  // error.
  Outcome check = RunProgram({"check", "127.0.1.10", "--report", "-"});
  EXPECT_EQ(check.status, 0) << check.err;
  // Parsing the whole stream shows that no other text is mixed in: one progress line among the
  // reports would fail.
  EXPECT_TRUE(IsJsonLines(check.out, dir.File("check.json"))) << check.out;
  EXPECT_NE(check.err.find("127.0.1.10: ルータが応答しました"), std::string::npos) << check.err;

  Outcome upgrade = RunProgram({"upgrade", ADDRESS, "--password-file", passwordFile, "--report", "-"});
  EXPECT_EQ(upgrade.status, 0) << upgrade.err;
  EXPECT_TRUE(IsJsonLines(upgrade.out, dir.File("upgrade.json"))) << upgrade.out;
  EXPECT_NE(upgrade.out.find("\"result\":\"ok\""), std::string::npos);
  // The progress and result messages are not dropped, just moved to the other stream.
  EXPECT_NE(upgrade.err.find("転送は正常に終了しました"), std::string::npos) << upgrade.err;
}

TEST_F(CliProgramTest, ShortOptionsQuietAndVerbose) {
  EXPECT_EQ(RunProgram({"-h"}).out, RunProgram({"--help"}).out);
  EXPECT_EQ(RunProgram({"-h"}).status, 0);
  EXPECT_EQ(RunProgram({"-V"}).out, RunProgram({"--version"}).out);
  EXPECT_NE(RunProgram({"-V"}).out.find("0.80b"), std::string::npos);

  // -q: nothing but errors, and after a success nothing at all.
  Outcome quiet = RunProgram({"upgrade", ADDRESS, "-q", "--password-file", passwordFile});
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  // Both streams are joined and compared with "", so even a stray line end would fail.
  EXPECT_EQ(quiet.out + quiet.err, "");
  // Silence alone proves little, so the router is asked whether the image did arrive.
  EXPECT_EQ(sim.Stored("exec").size(), 983040u);
  // No router is started at this address, so the run fails, and -q must still let the error
  // through.
  Outcome quietFail = RunProgram({"upgrade", "127.0.1.99", "-q", "--password-file", passwordFile});
  EXPECT_EQ(quietFail.status, 1);
  EXPECT_EQ(quietFail.out, "");
  EXPECT_NE(quietFail.err.find("error "), std::string::npos) << quietFail.err;

  // -v: the dialogue on standard error, every command sent, no password.
  Outcome verbose = RunProgram({"upgrade", ADDRESS, "-v", "--password-file", passwordFile});
  EXPECT_EQ(verbose.status, 0) << verbose.err;
  // Lines sent are marked ">" and lines received "<". The asterisks appear in both directions,
  // which shows that the password is hidden when it is sent and again where the router's side of
  // the dialogue contains it.
  for (const char* line : {"> show tftp\n", "> tftp host 127.0.0.1\n", "< Password:\n", "> ********\n", "< ********\n"})
    EXPECT_NE(verbose.err.find(line), std::string::npos) << line << "\n" << verbose.err;
  EXPECT_EQ((verbose.out + verbose.err).find(PASSWORD), std::string::npos) << verbose.err;
  // The dialogue belongs to standard error; on standard output it would mix with the progress
  // lines.
  EXPECT_EQ(verbose.out.find("> "), std::string::npos);
  // What the router sees is unchanged: it got the password.
  EXPECT_NE(sim.Transcript().find(PASSWORD), std::string::npos);
}

// The language is chosen from LANG, which RunProgram sets after removing the variables that would
// override it. The messages change, while the codes, statuses and report keys have to stay the
// same in both languages.
TEST_F(CliProgramTest, EnglishLocalesGetEnglishMessagesAndJapaneseStaysTheDefault) {
  const Locale english{"en_US.UTF-8"};
  const std::string report = dir.File("report.jsonl");
  Outcome ok = RunProgram({"upgrade", ADDRESS, "--password-file", passwordFile, "--report", report}, "", std::nullopt, english);
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_NE(ok.out.find(" 100% The transfer completed successfully.\n"), std::string::npos) << ok.out;
  // The report's keys and values are the same; its message is in English.
  EXPECT_NE(apptest::ReadFile(report).find("\"result\":\"ok\",\"code\":0,\"message\":\"The transfer completed successfully.\""),
            std::string::npos);
  EXPECT_EQ(sim.Stored("exec").size(), 983040u);

  // A router that refuses the login: the error table's English text.
  const std::string wrong = dir.File("wrong");
  // Seven bytes, so it passes the length check and is refused by the router itself. This is a
  // failed run with status 1, not wrong usage.
  WriteFile(wrong, "wrongpw\n", 0600);
  Outcome refused = RunProgram({"upgrade", ADDRESS, "--password-file", wrong}, "", std::nullopt, english);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("error 33074 (0x8132): Invalid login password."), std::string::npos) << refused.err;

  // Wrong usage, the fleet's lines and the help, in English...
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;  // in standard output and error
  };
  const std::string fleet = dir.File("fleet");
  WriteFile(fleet, std::string(ADDRESS) + "\n", 0600);
  const std::string twice = dir.File("twice");
  WriteFile(twice, std::string(ADDRESS) + "\n" + ADDRESS + "\n", 0600);
  // One case each from the option parser, the reader of the fleet file, a fleet's summary and the
  // help, which are different sources of text.
  const std::vector<Case> cases = {
      {{"upgrade", ADDRESS, "--bogus"}, 2, "zb-firmcast-cli: unknown option: --bogus\nSee zb-firmcast-cli --help"},
      {{"upgrade", "--routers", twice}, 2, "line 2: router 127.0.1.8 is listed twice (first on line 1)"},
      {{"upgrade", "--routers", fleet, "--password-file", passwordFile}, 0, "fleet: done 1  failed 0  running 0  waiting 0"},
      {{"-h"}, 0, "Usage:\n"},
  };
  for (const Case& c : cases) {
    Outcome o = RunProgram(c.args, "", std::nullopt, english);
    EXPECT_EQ(o.status, c.status) << c.args.back();
    // The streams are joined because the cases write to different ones: errors to the one, help
    // and summary to the other.
    EXPECT_NE((o.out + o.err).find(c.says), std::string::npos) << o.out << o.err;
    // ...and no Japanese: nothing beyond ASCII.
    for (char ch : o.out + o.err) EXPECT_LT(static_cast<unsigned char>(ch), 0x80) << c.args.back();
  }
  // C, POSIX and other languages: Japanese.
  for (const char* lang : {"C", "POSIX", "C.UTF-8", "de_DE.UTF-8", "ja_JP.UTF-8"}) {
    // A refused option is used because it needs no router and its message is known in both
    // languages.
    Outcome o = RunProgram({"upgrade", ADDRESS, "--bogus"}, "", std::nullopt, Locale{lang});
    EXPECT_NE(o.err.find("不明なオプション: --bogus"), std::string::npos) << lang << ": " << o.err;
  }
}

// The error paths of the program itself, in an English locale: nothing but
// ASCII on standard output and error. The same run in Japanese shows a text
// beyond ASCII, so each case reaches a message that needs its English form.
TEST_F(CliProgramTest, EveryErrorPathSpeaksEnglishInAnEnglishLocale) {
  const Locale english{"en_US.UTF-8"};
  const Locale japanese{"ja_JP.UTF-8"};
  const std::string fleet = dir.File("fleet");
  WriteFile(fleet, std::string(ADDRESS) + "\n", 0600);
  const std::string control = dir.File("control");
  WriteFile(control, std::string(ADDRESS) + " pw\x1b[2J\n", 0600);
  const std::string longPassword = dir.File("long-password");
  WriteFile(longPassword, std::string(ADDRESS) + " 123456789\n", 0600);
  const std::string noAddress = dir.File("no-address");
  WriteFile(noAddress, "# nothing here\n", 0600);
  struct Case {
    std::vector<std::string> args;
    std::string input;  // on standard input
    int status;
    std::string says;  // in English, in standard output and error
  };
  const std::vector<Case> cases = {
      {{"upgrade", ADDRESS, "--password-fd", "7"}, "", 2, "file descriptor 7 (--password-fd) is not open"},
      {{"upgrade", ADDRESS, "--password-stdin"}, "", 2, "standard input (--password-stdin) holds no password"},
      {{"upgrade", ADDRESS, "--separate-admin", "--password-stdin"}, "pw\n", 2, "--separate-admin needs line 2"},
      {{"upgrade", ADDRESS, "--password-file", passwordFile, "--report", dir.File("missing/report")}, "", 2,
       "cannot write the report file"},
      {{"check", ADDRESS, "--report", "/dev/full"}, "", 1, "the report could not be written: "},
      {{"upgrade", "--routers", fleet, "--password-file", passwordFile, "--report", "/dev/full"}, "", 1,
       "the report could not be written: "},
      {{"upgrade", "--routers", control}, "", 2, "control byte"},
      {{"upgrade", "--routers", longPassword}, "", 2, "password is longer than 8 bytes"},
      {{"upgrade", "--routers", noAddress, "--password-file", passwordFile}, "", 2, "the file holds no router address"},
      {{"upgrade", ADDRESS, "--timeout", "0"}, "", 2, "--timeout takes a number of seconds from 1 to 86400"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    Outcome o = RunProgram(c.args, c.input, std::nullopt, english);
    EXPECT_EQ(o.status, c.status) << line << "\n" << o.err;
    EXPECT_NE((o.out + o.err).find(c.says), std::string::npos) << line << "\n" << o.out << o.err;
    const std::string all = o.out + o.err;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (static_cast<unsigned char>(all[i]) < 0x80) continue;
      ADD_FAILURE() << line << ": not English at byte " << i << ":\n" << all;
      break;
    }
    Outcome j = RunProgram(c.args, c.input, std::nullopt, japanese);
    EXPECT_EQ(j.status, c.status) << line;
    bool bJapanese = false;
    for (char ch : j.out + j.err) bJapanese = bJapanese || static_cast<unsigned char>(ch) >= 0x80;
    EXPECT_TRUE(bJapanese) << line << ": the same run in Japanese shows no Japanese:\n" << j.out << j.err;
  }
}

// The router's own state file (router-sim --state): key=value lines.
std::string StateValue(const std::string& state, const std::string& key) {
  // The value is what lies between "key=" and the end of the line. A missing key gives an empty
  // string, which matches none of the expected values. On a last line without a line end the count
  // runs past the text, and substr cuts it there.
  std::size_t at = state.find(key + "=");
  if (at == std::string::npos) return "";
  at += key.size() + 1;
  return state.substr(at, state.find('\n', at) - at);
}

// One router per case, with the revision it runs and what it does after its
// flash write; the report says what the run did, and the router's side shows
// it: the image received or not, and its TFTP host afterwards.
TEST_F(CliProgramTest, TheRevisionDecidesWhetherARouterIsUpgradedAndTheVerifyProvesIt) {
  struct Case {
    const char* name;
    std::vector<std::string> simOptions;
    std::vector<std::string> cliOptions;
    int status;
    const char* result;
    int code;
    const char* revisionBefore;  // JSON: "\"3.01.07\"" or "null"
    const char* revisionAfter;
    bool imageReceived;
    const char* tftpHost;       // the router's setting afterwards; "this-pc": the program's address
    const char* tftpHostAfter;  // the report's
    const char* tftpHostBefore = nullptr;  // the report's, as JSON (nullptr: not looked at)
    const char* alsoSays = "";             // in the report's message too
  };
  const std::vector<std::string> restart = {"--restart-after-flash", "1500", "--down-mode", "silent"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<Case> cases = {
      {"current: skipped", {"--revision", "3.02.15"}, {}, 0, "skipped", 0, "\"3.02.15\"", "null", false, "none",
       "unchanged"},
      {"current with --force", {"--revision", "3.02.15"}, {"--force"}, 0, "ok", 0, "\"3.02.15\"", "null", true,
       "this-pc", "this-pc"},
      {"newer: refused", {"--revision", "3.10.00", "--tftp-host", "any"}, {}, 1, "refused", 32896, "\"3.10.00\"",
       "null", false, "any", "unchanged"},
      {"newer with --allow-downgrade", {"--revision", "3.10.00"}, {"--allow-downgrade"}, 0, "ok", 0, "\"3.10.00\"",
       "null", true, "this-pc", "this-pc"},
      {"no revision: upgraded", {"--no-revision"}, {}, 0, "ok", 0, "null", "null", true, "this-pc", "this-pc"},
      {"--verify with a restart", restart, {"--verify", "60"}, 0, "verified", 0, "\"3.01.07\"", "\"3.02.15\"",
       true, "this-pc", "this-pc"},
      {"never back", {"--restart-after-flash", "never"}, {"--verify=3"}, 1, "verify-timeout", 32898,
       "\"3.01.07\"", "null", true, "this-pc", "this-pc"},
      {"back with the old revision", with(restart, {"--keep-revision-after-flash"}), {"--verify", "6"}, 1,
       "not-verified", 32897, "\"3.01.07\"", "\"3.01.07\"", true, "this-pc", "this-pc"},
      {"back with no revision", with(restart, {"--no-revision"}), {"--verify", "6"}, 1, "verify-unknown", 32899,
       "null", "null", true, "this-pc", "this-pc"},
      {"--restore-tftp-host: any", with(restart, {"--tftp-host", "any"}), {"--verify", "60", "--restore-tftp-host"},
       0, "verified", 0, "\"3.01.07\"", "\"3.02.15\"", true, "any", "restored"},
      {"--restore-tftp-host: an address", with(restart, {"--tftp-host", "127.0.0.77"}),
       {"--verify", "60", "--restore-tftp-host"}, 0, "verified", 0, "\"3.01.07\"", "\"3.02.15\"", true,
       "127.0.0.77", "restored"},
      // The pager cuts "show tftp": the setting is read whole all the same,
      // and set back as it was.
      {"--restore-tftp-host: any, paged", with(restart, {"--tftp-host", "any", "--page-lines", "2", "--reply-size", "400"}),
       {"--verify", "60", "--restore-tftp-host"}, 0, "verified", 0, "\"3.01.07\"", "\"3.02.15\"", true, "any",
       "restored", "{\"mode\":\"any\",\"address\":\"\"}"},
      // Too long to read whole: unknown, never guessed at.
      {"--restore-tftp-host: unknown", with(restart, {"--tftp-host", "any", "--reply-size", "3000"}),
       {"--verify", "60", "--restore-tftp-host"}, 0, "verified", 0, "\"3.01.07\"", "\"3.02.15\"", true, "this-pc",
       "this-pc", "{\"mode\":\"unknown\",\"address\":\"\"}",
       "更新前の TFTP ホスト設定を読み切れなかったので元に戻していません"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string address = "127.0.1." + std::to_string(40 + n);
    const std::string state = dir.File("state-" + std::to_string(n));
    const std::string report = dir.File("report-" + std::to_string(n));
    ++n;
    apptest::RouterSim router(with({"--bind", address, "--login-password", PASSWORD, "--admin-password", PASSWORD,
                                    "--state", state},
                                   c.simOptions));
    ASSERT_TRUE(router.Ready());
    const auto started = std::chrono::steady_clock::now();
    Outcome o = RunProgram(with({"upgrade", address, "--password-file", passwordFile, "--report", report}, c.cliOptions));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(o.status, c.status) << o.out << o.err;
    const std::string json = apptest::ReadFile(report);
    EXPECT_NE(json.find(std::string("\"result\":\"") + c.result + "\",\"code\":" + std::to_string(c.code) + ","),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(std::string("\"tftp_host_after\":\"") + c.tftpHostAfter + "\",\"revision_before\":" +
                        c.revisionBefore + ",\"revision_after\":" + c.revisionAfter + ",\"phases\":{"),
              std::string::npos)
        << json;
    // The phases it went through, on the report line.
    fleet::ReportLine line;
    fleet::ReadFault fault{};
    ASSERT_TRUE(fleet::ReadReportLine(json.substr(0, json.find('\n')), line, fault)) << json;
    std::string strPhases;
    for (const fleet::PhaseSpan& span : line.vecPhases) strPhases += std::string(" ") + fleet::TimedPhaseName(span.phase);
    const bool bVerify = std::find(c.cliOptions.begin(), c.cliOptions.end(), "--verify") != c.cliOptions.end() ||
                         std::find(c.cliOptions.begin(), c.cliOptions.end(), "--verify=3") != c.cliOptions.end();
    EXPECT_EQ(strPhases, !c.imageReceived ? " console" : bVerify ? " console transfer flashing verify" : " console transfer flashing");
    // What the person reads: the result's own line.
    const std::map<std::string, std::string> says = {
        {"skipped", "ルータは既に内蔵の版 3.02.15 で動いています: 何も変えませんでした"},
        {"refused", "error 32896 (0x8080): ﾙｰﾀのﾌｧｰﾑｳｪｱは内蔵の版より新しいので更新しません (版 3.10.00)"},
        {"verified", "ルータは新しい版 3.02.15 で動いています"},
        {"not-verified", "error 32897 (0x8081): 更新後のﾌｧｰﾑｳｪｱの版を確認できませんでした (版 3.01.07)"},
        {"verify-timeout", "error 32898 (0x8082): "},
        {"verify-unknown", "error 32899 (0x8083): "},
        {"ok", "転送は正常に終了しました"}};
    EXPECT_NE((o.out + o.err).find(says.at(c.result)), std::string::npos) << o.out << o.err;
    if (c.tftpHostBefore != nullptr) {
      EXPECT_NE(json.find(std::string("\"tftp_host_before\":") + c.tftpHostBefore + ","), std::string::npos) << json;
    }
    EXPECT_NE(json.find(c.alsoSays), std::string::npos) << json;
    EXPECT_NE((o.out + o.err).find(c.alsoSays), std::string::npos) << o.out << o.err;
    // The router's side: the image, or nothing.
    const std::string routerState = apptest::ReadFile(state);
    EXPECT_EQ(StateValue(routerState, "images_written"), c.imageReceived ? "1" : "0") << routerState;
    EXPECT_EQ(router.HasStored("exec"), c.imageReceived);
    if (c.imageReceived) {
      EXPECT_EQ(router.Stored("exec").size(), 983040u);
    }
    // Its TFTP host: this PC (the address the program allowed), or as it was.
    const std::string host = StateValue(routerState, "tftp_host");
    if (std::string(c.tftpHost) == "this-pc") {
      EXPECT_EQ(host.rfind("127.", 0), 0u) << routerState;
    } else {
      EXPECT_EQ(host, c.tftpHost) << routerState;
    }
    // A router left alone was only asked, never told.
    const std::string transcript = router.Transcript();
    EXPECT_NE(transcript.find("show tftp"), std::string::npos);
    EXPECT_EQ(transcript.find("tftp host ") != std::string::npos, c.imageReceived) << transcript;
    // A verify that cannot succeed ends at its limit, a login waiting then
    // cut short.
    if (std::string(c.result) == "verify-timeout") {
      EXPECT_LT(seconds, 3 + 8.0);
    }
    EXPECT_EQ((o.out + o.err + json).find(PASSWORD), std::string::npos);
  }
}

}  // namespace

namespace {

// The milliseconds of the day of a router-sim log line ("2026-12-15T22:08:46.123Z ...").
std::int64_t LogLineMs(const std::string& line) {
  if (line.size() < 23) return -1;
  return ((std::stoll(line.substr(11, 2)) * 60 + std::stoll(line.substr(14, 2))) * 60) * 1000 +
         static_cast<std::int64_t>(std::stod(line.substr(17, 6)) * 1000);
}

// The lines of a log that hold the text, in their order.
std::vector<std::string> LogLines(const std::string& log, const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = log.substr(start, end - start);
    if (line.find(text) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// The last line of a report file.
std::string LastLine(const std::string& text) {
  std::size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  std::size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

}  // namespace

// A console that cannot be reached ends the try as soon as that is known: a
// refused connection (a router that is down, its console port closed) at
// once, before the 10 s a silent console is given, with its own code; a
// silent console once --connect-timeout is over, saying how long it waited.
// The check plans both unreachable, the upgrade fails in its console phase.
// From the routers' side: the one that is down never took a connection, the
// silent one took one per run and was typed nothing.
TEST_F(CliProgramTest, AConsoleThatCannotBeReachedFailsFastAndSaysWhy) {
  apptest::RouterSim down({"--bind", "127.0.1.60", "--offline-for", "600000"});
  apptest::RouterSim silent({"--bind", "127.0.1.61", "--console-silent"});
  ASSERT_TRUE(down.Ready());
  ASSERT_TRUE(silent.Ready());
  const std::string refused = "error 32900 (0x8084): ﾙｰﾀのｺﾝｿｰﾙへの接続を拒否されました";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;
    double minSeconds;
  };
  const std::vector<Case> cases = {
      {{"check", "127.0.1.60"}, 32900, refused, 0},
      {{"upgrade", "127.0.1.60"}, 32900, refused, 0},
      {{"check", "127.0.1.61", "--connect-timeout", "2"}, 33073,
       "error 33073 (0x8131): ﾙｰﾀからの応答がありません (2 秒待ちました)", 2},
      {{"upgrade", "127.0.1.61", "--connect-timeout=1"}, 33073,
       "error 33073 (0x8131): ﾙｰﾀからの応答がありません (1 秒待ちました)", 1},
  };
  const std::string report = dir.File("unreachable.jsonl");
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--password-file", passwordFile, "--report", report});
    SCOPED_TRACE(testing::PrintToString(args));
    const auto started = std::chrono::steady_clock::now();
    Outcome o = RunProgram(args);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(o.status, 1) << o.out << o.err;
    EXPECT_GE(seconds, c.minSeconds);
    EXPECT_LT(seconds, 10.0);  // never the default wait for a silent console
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    // One line in the command line's words: the check's hint names the
    // address given, not the window program's address field.
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    if (c.args[0] == "check") {
      EXPECT_NE(o.err.find("。ルータへのケーブル、この PC とルータのネットワーク設定、アドレス " + c.args[1] + " を確かめてください\n"),
                std::string::npos) << o.err;
    }
    EXPECT_EQ(o.err.find("ｱﾄﾞﾚｽ]"), std::string::npos) << o.err;
    const std::string line = LastLine(apptest::ReadFile(report));
    EXPECT_NE(line.find("\"result\":\"failed\",\"code\":" + std::to_string(c.code) + ","), std::string::npos) << line;
    EXPECT_NE(line.find(c.says.substr(c.says.find(": ") + 2)), std::string::npos) << line;
    if (c.args[0] == "check") {
      EXPECT_NE(line.find("\"plan\":\"unreachable\",\"revision\":null,\"tftp_host\":null"), std::string::npos) << line;
    } else {
      EXPECT_NE(line.find("\"tftp_host_before\":null,\"phase\":\"console\",\"tftp_host_after\":\"unchanged\""),
                std::string::npos)
          << line;
    }
  }
  EXPECT_EQ(LogLines(down.Log(), "router down").size(), 1u) << down.Log();
  EXPECT_TRUE(LogLines(down.Log(), "console accepted").empty()) << down.Log();
  EXPECT_EQ(LogLines(silent.Log(), "console accepted").size(), 2u) << silent.Log();
  EXPECT_EQ(silent.Transcript(), "");
}

// A router that restarts in 1.5 s after its flash write, its console port
// closed meanwhile: each refused login of the verify is tried again after
// its pause, so the new revision is proven within seconds of the router
// answering again (its log: "router up", then the next "console accepted").
TEST_F(CliProgramTest, AVerifyProvesARouterSoonAfterItRestarts) {
  apptest::RouterSim router({"--bind", "127.0.1.62", "--login-password", PASSWORD, "--admin-password", PASSWORD,
                             "--restart-after-flash", "1500"});
  ASSERT_TRUE(router.Ready());
  const std::string report = dir.File("restart.jsonl");
  Outcome o = RunProgram({"upgrade", "127.0.1.62", "--password-file", passwordFile, "--verify", "60", "--report", report});
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  const std::string json = apptest::ReadFile(report);
  EXPECT_NE(json.find("\"result\":\"verified\""), std::string::npos) << json;
  const std::string log = router.Log();
  const std::vector<std::string> up = LogLines(log, "router up");
  ASSERT_EQ(up.size(), 1u) << log;
  const std::int64_t upMs = LogLineMs(up[0]);
  std::int64_t acceptedMs = -1;
  for (const std::string& line : LogLines(log, "console accepted"))
    if (LogLineMs(line) >= upMs) {
      acceptedMs = LogLineMs(line);
      break;
    }
  ASSERT_GE(acceptedMs, 0) << log;
  EXPECT_LT(acceptedMs - upMs, 5000) << log;
  // The run's own login and the login that proved it; none in between.
  EXPECT_EQ(LogLines(log, "console accepted").size(), 2u) << log;
}

// A fleet's child tells its verify step as a phase of its own, after the
// flash write: a line its parent must write itself times it too.
TEST_F(CliProgramTest, TheFleetChildTellsItsVerifyStepAsAPhase) {
  apptest::RouterSim router({"--bind", "127.0.1.70", "--login-password", PASSWORD, "--admin-password", PASSWORD,
                             "--restart-after-flash", "300"});
  ASSERT_TRUE(router.Ready());
  Outcome o = RunProgram({"upgrade", "127.0.1.70", "--verify", "60", "--child"}, std::string(PASSWORD) + "\n\n");
  EXPECT_EQ(o.status, 0) << o.err;
  std::vector<std::string> phases;
  for (std::size_t start = 0; (start = o.out.find("phase\t", start)) != std::string::npos; start += 6)
    if (start == 0 || o.out[start - 1] == '\n') phases.push_back(o.out.substr(start + 6, o.out.find('\n', start) - start - 6));
  ASSERT_GE(phases.size(), 2u) << o.out;
  EXPECT_EQ(phases.back(), "verify") << o.out;
  EXPECT_EQ(std::count(phases.begin(), phases.end(), "verify"), 1) << o.out;
  EXPECT_NE(std::find(phases.begin(), phases.end(), "flashing"), phases.end()) << o.out;
  EXPECT_LT(o.out.rfind("phase\tverify"), o.out.find("report\t{")) << o.out;
  EXPECT_NE(o.out.find("\"result\":\"verified\""), std::string::npos) << o.out;
}

// A "show tftp" reply cut by the router's pager, or too long to hold, in
// each console language: the check's report line carries the setting as
// the router holds it, or unknown, never none; the pager was answered with
// spaces, and nothing on the router changed.
TEST_F(CliProgramTest, TheCheckReadsAPagedShowTftpWhole) {
  struct Case {
    const char* lang;
    const char* host;
    std::vector<std::string> reply;
    std::string tftpHost;  // the report's, as JSON
    bool paged;
  };
  const std::vector<Case> cases = {
      {"english", "any", {"--page-lines", "2", "--reply-size", "400"}, "{\"mode\":\"any\",\"address\":\"\"}", true},
      {"sjis", "10.1.2.3", {"--page-lines", "2", "--reply-size", "400"},
       "{\"mode\":\"address\",\"address\":\"10.1.2.3\"}", true},
      {"euc", "any", {"--reply-size", "3000"}, "{\"mode\":\"unknown\",\"address\":\"\"}", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    const std::string address = "127.0.1." + std::to_string(63 + n);
    const std::string state = dir.File("paged-state-" + std::to_string(n));
    const std::string report = dir.File("paged-" + std::to_string(n));
    ++n;
    std::vector<std::string> options = {"--bind", address, "--login-password", PASSWORD, "--admin-password", PASSWORD,
                                        "--lang", c.lang, "--tftp-host", c.host, "--state", state};
    options.insert(options.end(), c.reply.begin(), c.reply.end());
    apptest::RouterSim router(options);
    ASSERT_TRUE(router.Ready());
    Outcome o = RunProgram({"check", address, "--password-file", passwordFile, "--report", report});
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    const std::string json = apptest::ReadFile(report);
    EXPECT_NE(json.find("\"plan\":\"upgrade\",\"revision\":\"3.01.07\",\"tftp_host\":" + c.tftpHost + ","),
              std::string::npos)
        << json;
    const std::string typed = router.Transcript();
    const std::size_t shown = typed.find("show tftp\r");
    ASSERT_NE(shown, std::string::npos) << typed;
    const std::string after = typed.substr(shown + 10);
    EXPECT_EQ(!after.empty() && after.find_first_not_of(' ') == std::string::npos, c.paged) << after;
    EXPECT_EQ(StateValue(apptest::ReadFile(state), "tftp_host"), c.host);
  }
}
