// What zb-firmcast-cli says is what happened, for a single run and a fleet,
// seen from the simulated router's side (its transcript: which password
// arrived; its log: whether anything reached it): one rule for every
// password input, 128 + the signal that stopped the reading of the
// passwords or of a file that is a pipe, a router's words on the terminal
// with their control bytes escaped (and exact in the report), files that
// are FIFOs never waited for, a fleet file's quoted passwords, and one
// rollout per report.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/app_harness.h"
#include "tests/cli/program_runner.h"

namespace {

using namespace clitest;

constexpr char ADDRESS[] = "127.0.1.8";       // asks for PASSWORD
constexpr char OPEN_ADDRESS[] = "127.0.1.12";  // asks for none
constexpr char SEPARATE_ADDRESS[] = "127.0.1.13";  // SEPARATE_LOGIN, and no administrator password
constexpr char PASSWORD[] = "Zq9#pw";
constexpr char SEPARATE_LOGIN[] = "Lg7wQz";

// Nothing reached the router: no console session, no TFTP write request.
void ExpectUntouched(const apptest::RouterSim& router, const std::string& what) {
  const std::string log = router.Log();
  EXPECT_EQ(log.find("console accepted"), std::string::npos) << what << "\n" << log;
  EXPECT_EQ(log.find("WRQ"), std::string::npos) << what << "\n" << log;
}

class CliRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.Ready());
    ASSERT_TRUE(open.Ready());
    passwordFile = dir.File("password");
    WriteFile(passwordFile, std::string(PASSWORD) + "\n");
  }
  static void WriteFile(const std::string& path, const std::string& text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  }

  apptest::ScratchWorkDir dir;
  apptest::RouterSim sim{{"--bind", ADDRESS, "--login-password", PASSWORD, "--admin-password", PASSWORD}};
  apptest::RouterSim open{{"--bind", OPEN_ADDRESS}};
  std::string passwordFile;
};

// Each input in each way of handing it over: the router gets exactly the
// password of the line, an empty one for an empty line; no line at all and
// a NUL are refused (status 2) before anything reaches a router.
TEST_F(CliRecordTest, EveryPasswordInputFollowsOneRule) {
  enum class Way { File, Stdin, Fd, Prompt };
  struct Input {
    const char* name;
    std::string text;    // the input's bytes; at the prompt, what is typed before Enter
    std::string typed;
    bool bOpenRouter;    // the router without a password
    std::string says;    // the refusal, or "" when the password arrives
    std::string arrives;
  };
  const std::vector<Input> inputs = {
      {"a line with CR LF", std::string(PASSWORD) + "\r\n", PASSWORD, false, "", PASSWORD},
      {"a line without its end", PASSWORD, PASSWORD, false, "", PASSWORD},
      {"an empty line", "\n", "", true, "", ""},
      {"no line at all", "", "\x04", true, "にパスワードがありません", ""},
      {"a NUL", std::string("ab\0cd\n", 6), std::string("ab\0cd", 5), true, "ログインパスワードに NUL バイトがあります",
       ""},
  };
  const std::vector<std::pair<Way, const char*>> ways = {
      {Way::File, "file"}, {Way::Stdin, "stdin"}, {Way::Fd, "fd"}, {Way::Prompt, "prompt"}};
  int n = 0;
  for (const Input& input : inputs) {
    for (const auto& [way, wayName] : ways) {
      const std::string what = std::string(input.name) + " / " + wayName;
      apptest::RouterSim& router = input.bOpenRouter ? open : sim;
      const char* address = input.bOpenRouter ? OPEN_ADDRESS : ADDRESS;
      const std::size_t before = router.Transcript().size();
      const std::size_t logBefore = router.Log().size();
      Outcome o;
      switch (way) {
        case Way::File: {
          const std::string file = dir.File("input-" + std::to_string(n++));
          WriteFile(file, input.text);
          o = RunProgram({"upgrade", address, "-q", "--password-file", file});
          break;
        }
        case Way::Stdin: o = RunProgram({"upgrade", address, "-q", "--password-stdin"}, input.text); break;
        case Way::Fd:
          o = RunProgram({"upgrade", address, "-q", "--password-fd", std::to_string(PASSWORD_FD)}, "", input.text);
          break;
        case Way::Prompt: o = RunInTerminal({"upgrade", address, "-q"}, input.typed); break;
      }
      const std::string typed = router.Transcript().substr(before);
      if (input.says.empty()) {
        EXPECT_EQ(o.status, 0) << what << "\n" << o.out << o.err;
        // The first line typed on the console is the login password.
        EXPECT_EQ(typed.substr(0, typed.find('\r')), input.arrives) << what << "\n" << typed;
        EXPECT_NE(typed.find("tftp host 127.0.0.1\r"), std::string::npos) << what;
      } else {
        EXPECT_EQ(o.status, 2) << what << "\n" << o.out << o.err;
        EXPECT_NE((o.out + o.err).find(input.says), std::string::npos) << what << "\n" << o.out << o.err;
        EXPECT_EQ(typed, "") << what;
        EXPECT_EQ(router.Log().substr(logBefore).find("console accepted"), std::string::npos) << what;
      }
      EXPECT_EQ((o.out + o.err).find(PASSWORD), std::string::npos) << what;
    }
  }
}

// An empty administrator password is a present but empty second line, for
// a single run and for a fleet's runs alike: the router is given an empty
// one, not the login password.
TEST_F(CliRecordTest, AnEmptyAdministratorPasswordReachesTheRouter) {
  apptest::RouterSim separate({"--bind", SEPARATE_ADDRESS, "--login-password", SEPARATE_LOGIN});
  ASSERT_TRUE(separate.Ready());
  const std::string fleet = dir.File("fleet");
  WriteFile(fleet, std::string(SEPARATE_ADDRESS) + "\n");
  const std::string lines = std::string(SEPARATE_LOGIN) + "\n\n";
  const std::vector<std::vector<std::string>> cases = {
      {"upgrade", SEPARATE_ADDRESS, "--separate-admin", "--password-stdin"},
      {"upgrade", "--routers", fleet, "--separate-admin", "--password-stdin"},
  };
  for (const std::vector<std::string>& args : cases) {
    const std::string what = args[1];
    const std::size_t before = separate.Transcript().size();
    Outcome o = RunProgram(args, lines);
    EXPECT_EQ(o.status, 0) << what << "\n" << o.out << o.err;
    const std::string typed = separate.Transcript().substr(before);
    EXPECT_EQ(typed.rfind(std::string(SEPARATE_LOGIN) + "\r", 0), 0u) << what << "\n" << typed;
    EXPECT_NE(typed.find("administrator\r\r"), std::string::npos) << what << "\n" << typed;
    EXPECT_NE(typed.find("tftp host 127.0.0.1\r"), std::string::npos) << what << "\n" << typed;
  }
}

// SIGHUP, SIGINT, SIGQUIT and SIGTERM while the passwords are awaited on
// standard input, on --password-fd and at the prompt: 128 + the signal, and
// nothing reached the router.
TEST_F(CliRecordTest, ASignalWhileThePasswordsAreReadEndsWith128PlusIt) {
  const std::vector<std::pair<int, const char*>> signals = {
      {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}, {SIGQUIT, "SIGQUIT"}, {SIGTERM, "SIGTERM"}};
  // A fleet asks once for the passwords its file does not give.
  const std::string fleet = dir.File("fleet");
  WriteFile(fleet, std::string(ADDRESS) + "\n");
  for (const auto& [nSignal, name] : signals) {
    for (int nWay = 0; nWay < 4; ++nWay) {
      const bool bFd = nWay % 2 == 1, bFleet = nWay >= 2;
      const std::string what = std::string(name) + (bFd ? " / fd" : " / stdin") + (bFleet ? " / fleet" : "");
      std::vector<std::string> args = {"upgrade", ADDRESS};
      if (bFleet) args = {"upgrade", "--routers", fleet};
      if (bFd) {
        args.insert(args.end(), {"--password-fd", std::to_string(PASSWORD_FD)});
      } else {
        args.push_back("--password-stdin");
      }
      // The input stays open and says nothing: the program waits for it.
      Running run = StartProgram(args, bFd);
      ASSERT_GT(run.pid, 0);
      ASSERT_TRUE(WaitUntilCatching(run.pid, nSignal)) << what;
      ::kill(run.pid, nSignal);
      Outcome o = FinishProgram(run, false);
      EXPECT_EQ(o.status, 128 + nSignal) << what << "\n" << o.err;
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"upgrade", ADDRESS}, std::vector<std::string>{"upgrade", "--routers", fleet}}) {
      Outcome prompt = RunInTerminal(args, std::nullopt, [nSignal = nSignal](pid_t pid) { ::kill(pid, nSignal); });
      EXPECT_EQ(prompt.status, 128 + nSignal) << name << " / prompt / " << args[1] << "\n" << prompt.out;
    }
  }
  ExpectUntouched(sim, "signals");
}

// A router whose TFTP ERROR text would set the window title, clear the
// screen and colour the rest: on a pipe, with -q, on a terminal and as a
// fleet's child, its bytes are shown escaped; the report keeps them exact.
TEST_F(CliRecordTest, WhatARouterSaysReachesTheTerminalEscapedAndTheReportExact) {
  constexpr char HOSTILE[] = "127.0.1.14";
  const std::string text = "\x1b]0;pwned\x07\x1b[2J\x1b[31mred";
  apptest::RouterSim hostile({"--bind", HOSTILE, "--login-password", PASSWORD, "--admin-password", PASSWORD,
                              "--tftp-error-at", "7:" + text});
  ASSERT_TRUE(hostile.Ready());
  const std::string shown = "<\\x1B]0;pwned\\x07\\x1B[2J\\x1B[31mred>";
  const std::string exact = "\\u001b]0;pwned\\u0007\\u001b[2J\\u001b[31mred>";
  struct Mode {
    const char* name;
    std::vector<std::string> args;  // the report as given, for all but the child
    bool bTerminal;
    bool bChild;  // its report line goes to its standard output
  };
  const std::string report = dir.File("report.jsonl");
  const std::vector<std::string> given = {"upgrade", HOSTILE, "--password-file", passwordFile, "--report", report};
  auto with = [&given](const char* option) {
    std::vector<std::string> args = given;
    args.push_back(option);
    return args;
  };
  // A fleet of it: its plain lines, and its live table with the failures
  // in full below it.
  const std::string fleet = dir.File("hostile-fleet");
  WriteFile(fleet, std::string(HOSTILE) + "\n");
  const std::vector<std::string> fleetArgs = {"upgrade", "--routers", fleet, "--password-file", passwordFile,
                                              "--report", report};
  const std::vector<Mode> modes = {
      {"plain", given, false, false},
      {"quiet", with("-q"), false, false},
      {"terminal", given, true, false},
      {"child", {"upgrade", HOSTILE, "--child"}, false, true},
      {"fleet lines", fleetArgs, false, false},
      {"fleet table", fleetArgs, true, false},
  };
  for (const Mode& mode : modes) {
    ::unlink(report.c_str());
    const std::size_t before = hostile.Transcript().size();
    Outcome o = mode.bTerminal ? RunInTerminal(mode.args) : RunProgram(mode.args, std::string(PASSWORD) + "\n\n");
    EXPECT_EQ(o.status, 1) << mode.name << "\n" << o.out << o.err;
    // The program's own redrawing ("\r\x1b[K") aside, no escape sequence and
    // no bell reach the person; the router's text is there, escaped.
    const std::string all = o.out + o.err;
    for (const char* raw : {"\x1b]", "\x1b[2J", "\x1b[31m", "\x07"})
      EXPECT_EQ(all.find(raw), std::string::npos) << mode.name << ": " << all;
    EXPECT_NE(all.find("error 33300 (0x8214): "), std::string::npos) << mode.name << ": " << all;
    EXPECT_NE(all.find(shown), std::string::npos) << mode.name << ": " << all;
    // The report line (the child's on its standard output) keeps the exact text.
    const std::string line = mode.bChild ? o.out : apptest::ReadFile(report);
    EXPECT_NE(line.find(exact), std::string::npos) << mode.name << ": " << line;
    // The router's side: the run got the error and put its TFTP host back.
    EXPECT_NE(hostile.Transcript().substr(before).find("tftp host none\r"), std::string::npos) << mode.name;
  }
}

// A report that is a FIFO no process reads, and a password file that is a
// FIFO, are refused at once (status 2) before anything reaches the router;
// a FIFO that a process reads takes the report line.
TEST_F(CliRecordTest, AFifoIsNeverWaitedFor) {
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"upgrade", ADDRESS, "--password-file", passwordFile, "--report", fifo},
       "レポートファイル '" + fifo + "' に書けません: FIFO を読むプロセスがありません"},
      {{"check", ADDRESS, "--report", fifo}, "FIFO を読むプロセスがありません"},
      {{"upgrade", ADDRESS, "--password-file", fifo}, "パスワードファイル '" + fifo + "' は通常のファイルではありません"},
  };
  for (const Case& c : cases) {
    Outcome o = RunProgram(c.args);
    EXPECT_EQ(o.status, 2) << c.args.back() << "\n" << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
  }
  ExpectUntouched(sim, "FIFO");

  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Outcome check = RunProgram({"check", ADDRESS, "--password-file", passwordFile, "--report", fifo});
  EXPECT_EQ(check.status, 0) << check.err;
  char buffer[4096];
  const ssize_t nRead = ::read(reader, buffer, sizeof buffer);
  ::close(reader);
  ASSERT_GT(nRead, 0);
  const std::string line(buffer, static_cast<std::size_t>(nRead));
  EXPECT_EQ(line.rfind("{\"address\":\"127.0.1.8\",\"result\":\"ok\"", 0), 0u) << line;
  EXPECT_EQ(line.back(), '\n');
}

// A fleet file or an earlier report that is a FIFO: with no writer, the
// rollout waits only as long as a stopping signal lets it (128 + it,
// nothing reached a router); a writer that writes and closes hands the
// list over.
TEST_F(CliRecordTest, AFleetFileOrEarlierReportThatIsAPipeNeverHoldsTheRollout) {
  const std::string fleet = dir.File("fleet");
  WriteFile(fleet, std::string(ADDRESS) + "\n");
  const std::vector<std::pair<int, const char*>> signals = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  int n = 0;
  for (const char* option : {"--routers", "--resume"}) {
    for (const auto& [nSignal, name] : signals) {
      const std::string fifo = dir.File("fifo-" + std::to_string(n++));
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
      std::vector<std::string> args = {"upgrade", "--routers", fifo, "--password-file", passwordFile};
      if (std::string(option) == "--resume") args = {"upgrade", "--routers", fleet, "--resume", fifo, "--password-file", passwordFile};
      const std::string what = std::string(option) + " / " + name;
      Running run = StartProgram(args);
      ASSERT_GT(run.pid, 0);
      // Open, and waiting for a writer (an open that waited itself would
      // never show it).
      EXPECT_TRUE(WaitUntilOpen(run.pid, fifo)) << what;
      ::kill(run.pid, nSignal);
      Outcome o = FinishProgram(run);
      EXPECT_EQ(o.status, 128 + nSignal) << what << "\n" << o.out << o.err;
    }
  }
  ExpectUntouched(sim, "a FIFO without a writer");

  const std::string fifo = dir.File("fifo-written");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Running run = StartProgram({"check", "--routers", fifo, "--password-file", passwordFile});
  ASSERT_GT(run.pid, 0);
  ASSERT_TRUE(WaitUntilOpen(run.pid, fifo));
  int writer = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  const std::string list = std::string(ADDRESS) + "\n";
  ASSERT_EQ(::write(writer, list.data(), list.size()), static_cast<ssize_t>(list.size()));
  ::close(writer);
  Outcome o = FinishProgram(run);
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(sim.Log().find("console accepted"), std::string::npos);
}

// A fleet file's own passwords may be quoted or escaped: one that begins
// with '#', one with a blank, one that begins with "site=" reach their
// routers as written, and a tag is a tag only when it is not quoted. A
// quote left open is refused before any router, without the line.
TEST_F(CliRecordTest, AFleetFilesPasswordsMayBeQuotedOrEscaped) {
  const struct {
    const char* address;
    const char* password;
    const char* written;
  } routers[] = {
      {"127.0.1.16", "#pw", "\"#pw\""},
      {"127.0.1.17", "a b", "'a b'"},
      {"127.0.1.18", "site=x", "\\site=x site=lab"},
  };
  std::vector<std::unique_ptr<apptest::RouterSim>> sims;
  std::string text = "# passwords of their own\n";
  for (const auto& r : routers) {
    sims.push_back(std::make_unique<apptest::RouterSim>(
        std::vector<std::string>{"--bind", r.address, "--login-password", r.password, "--admin-password", r.password}));
    ASSERT_TRUE(sims.back()->Ready()) << r.address;
    text += std::string(r.address) + " " + r.written + "\n";
  }
  const std::string fleet = dir.File("own-passwords");
  WriteFile(fleet, text);
  const std::string report = dir.File("own-passwords.jsonl");
  Outcome o = RunProgram({"check", "--routers", fleet, "--report", report});
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  for (std::size_t i = 0; i < sims.size(); ++i) {
    const std::string typed = sims[i]->Transcript();
    EXPECT_EQ(typed.substr(0, typed.find('\r')), routers[i].password) << routers[i].address << "\n" << typed;
  }
  const std::string lines = apptest::ReadFile(report);
  EXPECT_NE(lines.find("\"site\":\"lab\""), std::string::npos) << lines;
  EXPECT_EQ(lines.find("\"site\":\"x\""), std::string::npos) << lines;

  WriteFile(fleet, std::string(ADDRESS) + " 'Zq9#pw\n");
  Outcome open = RunProgram({"check", "--routers", fleet});
  EXPECT_EQ(open.status, 2) << open.err;
  EXPECT_NE(open.err.find("1 行目: 11 バイト目の引用符 ' が閉じていません"), std::string::npos) << open.err;
  EXPECT_EQ(open.err.find("Zq9"), std::string::npos) << open.err;
  ExpectUntouched(sim, "a quote left open");
}

// A single upgrade's line counts what its report already says of its
// router (another router's lines, and lines it cannot read, are not its
// business); a line of its router that cannot be read refuses the run
// before the router is contacted.
TEST_F(CliRecordTest, ASingleRunsLineCarriesWhatItsReportSaysOfItsRouter) {
  const std::string report = dir.File("single.jsonl");
  const std::string earlier =
      "{\"address\":\"127.0.1.8\",\"result\":\"interrupted\",\"phase\":\"done\",\"revision_before\":\"3.00.01\"}\n"
      "{\"address\":\"127.0.1.9\",\"result\":\"ok\",\"phase\":\"done\"}\n"
      "not a line of 127.0.1.9's\n";
  WriteFile(report, earlier);
  Outcome o = RunProgram({"upgrade", ADDRESS, "-q", "--password-file", passwordFile, "--report", report});
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string lines = apptest::ReadFile(report);
  const std::string last = lines.substr(earlier.size());
  EXPECT_NE(last.find("\"images_received\":2,\"revision_last_seen\":\"3.01.07\""), std::string::npos) << last;
  EXPECT_EQ(sim.Stored("exec").size(), 983040u);

  const std::size_t logBefore = sim.Log().size();
  WriteFile(report, "{\"address\":\"127.0.1.8\",\"result\":\n");
  Outcome broken = RunProgram({"upgrade", ADDRESS, "-q", "--password-file", passwordFile, "--report", report});
  EXPECT_EQ(broken.status, 2) << broken.err;
  EXPECT_NE(broken.err.find(report + ": 1 行目はレポートの行"), std::string::npos) << broken.err;
  EXPECT_EQ(sim.Log().substr(logBefore).find("console accepted"), std::string::npos);
}

// The process that holds a flock(2) lock on the file, as /proc/locks says;
// 0 when none does.
pid_t LockHolder(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, access, pid, device;
    fields >> number >> kind >> advisory >> access >> pid >> device;
    if (kind != "FLOCK") continue;
    const std::size_t colon = device.rfind(':');
    if (colon != std::string::npos && device.substr(colon + 1) == std::to_string(info.st_ino))
      return static_cast<pid_t>(std::stol(pid));
  }
  return 0;
}

// Waits (at most half a minute) until the process holds the report's lock.
bool WaitUntilHolding(const std::string& report, pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (LockHolder(report) != pid && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return LockHolder(report) == pid;
}

// Each run names a report (its last word) that another rollout holds: it is
// refused at once with status 2, naming it.
void ExpectRefusedAsHeld(const std::vector<std::vector<std::string>>& runs) {
  for (const std::vector<std::string>& args : runs) {
    Outcome o = RunProgram(args);
    EXPECT_EQ(o.status, 2) << args[0] << " " << args[args.size() - 2] << "\n" << o.out << o.err;
    EXPECT_NE(o.err.find("レポート '" + args.back() + "' は実行中の別のロールアウトが使っています"), std::string::npos)
        << o.err;
  }
}

// Two rollouts on one report: the second is refused at once, naming the
// report, and never reaches its router; once the first is killed, the
// report is free again.
TEST_F(CliRecordTest, OneRolloutHoldsItsReportAndACrashLeavesNoLock) {
  constexpr char SILENT[] = "127.0.1.15";
  apptest::RouterSim silent({"--bind", SILENT, "--console-silent"});
  ASSERT_TRUE(silent.Ready());
  const std::string report = dir.File("rollout.jsonl");
  Running first = StartProgram({"upgrade", SILENT, "--password-file", passwordFile, "--report", report});
  ASSERT_GT(first.pid, 0);
  ASSERT_TRUE(WaitUntilHolding(report, first.pid));

  const std::string link = dir.File("same-report.jsonl");
  ASSERT_EQ(::symlink(report.c_str(), link.c_str()), 0);
  ExpectRefusedAsHeld({{"upgrade", ADDRESS, "--password-file", passwordFile, "--report", report},
                       {"check", ADDRESS, "--password-file", passwordFile, "--report", link}});
  ExpectUntouched(sim, "a second rollout on the report");

  ::kill(first.pid, SIGKILL);
  FinishProgram(first);
  EXPECT_EQ(LockHolder(report), 0);
  Outcome after = RunProgram({"check", ADDRESS, "--password-file", passwordFile, "--report", report});
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_NE(sim.Log().find("console accepted"), std::string::npos);
  const std::string lines = apptest::ReadFile(report);
  EXPECT_EQ(lines.rfind("{\"address\":\"127.0.1.8\",\"result\":\"ok\"", 0), 0u) << lines;
}

// Two fleets on one report: while the first runs, a second upgrade or
// check fleet that names the report, or resumes from it, is refused at
// once (status 2), naming it, and its routers are never contacted; once
// the first is gone, so is its lock.
TEST_F(CliRecordTest, TwoFleetsOnOneReportTheSecondIsRefusedAtOnce) {
  constexpr char SILENT[] = "127.0.1.15";
  apptest::RouterSim silent({"--bind", SILENT, "--console-silent"});
  ASSERT_TRUE(silent.Ready());
  const std::string first = dir.File("first-fleet"), second = dir.File("second-fleet");
  WriteFile(first, std::string(SILENT) + "\n");
  WriteFile(second, std::string(ADDRESS) + "\n");
  const std::string report = dir.File("fleet-report.jsonl");
  Running running = StartProgram(
      {"upgrade", "--routers", first, "--password-file", passwordFile, "--connect-timeout", "60", "--report", report});
  ASSERT_GT(running.pid, 0);
  ASSERT_TRUE(WaitUntilHolding(report, running.pid));

  const std::string link = dir.File("same-fleet-report.jsonl");
  ASSERT_EQ(::symlink(report.c_str(), link.c_str()), 0);
  ExpectRefusedAsHeld({{"upgrade", "--routers", second, "--password-file", passwordFile, "--report", report},
                       {"check", "--routers", second, "--password-file", passwordFile, "--report", link},
                       {"upgrade", "--routers", second, "--password-file", passwordFile, "--resume", report}});
  ExpectUntouched(sim, "a second fleet on the report");

  ::kill(running.pid, SIGKILL);
  FinishProgram(running);
  EXPECT_EQ(LockHolder(report), 0);
  Outcome after = RunProgram({"check", "--routers", second, "--password-file", passwordFile, "--report", report});
  EXPECT_EQ(after.status, 0) << after.out << after.err;
  EXPECT_NE(sim.Log().find("console accepted"), std::string::npos);
}

}  // namespace
