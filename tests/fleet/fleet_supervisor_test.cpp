// The fleet supervisor with a stand-in child that speaks the child protocol
// (protocol_child.cpp): the job limit, passwords through standard input only,
// the report line of every router, a dead child, Ctrl-C once and twice, the
// plain lines and the live table on a pseudo-terminal.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/fleet_supervisor.h"
#include "cli/fleet_texts.h"

using namespace cli;

namespace {

// A top-level field of a report line, read as the tests' own JSON reader sees it.
nlohmann::json FieldOf(const std::string& strLine, const char* pszKey) {
  nlohmann::json json = nlohmann::json::parse(strLine, nullptr, false);
  if (json.is_discarded() || !json.is_object() || !json.contains(pszKey)) return nlohmann::json::value_t::discarded;
  return json[pszKey];
}
std::optional<std::string> JsonStringField(const std::string& strLine, const char* pszKey) {
  nlohmann::json value = FieldOf(strLine, pszKey);
  return value.is_string() ? std::optional<std::string>(value.get<std::string>()) : std::nullopt;
}
std::optional<long long> JsonIntegerField(const std::string& strLine, const char* pszKey) {
  nlohmann::json value = FieldOf(strLine, pszKey);
  return value.is_number_integer() ? std::optional<long long>(value.get<long long>()) : std::nullopt;
}
bool JsonFieldIsNull(const std::string& strLine, const char* pszKey) { return FieldOf(strLine, pszKey).is_null(); }

std::string ReadAll(const std::string& strPath) {
  std::ifstream in(strPath, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

class FleetSupervisor : public ::testing::Test {
 protected:
  void SetUp() override {
    char szDir[] = "/tmp/fleet-sup-XXXXXX";
    ASSERT_NE(mkdtemp(szDir), nullptr);
    m_strDir = szDir;
    setenv("FLEET_TEST_LOG", (m_strDir + "/log").c_str(), 1);
  }
  void TearDown() override {
    std::string strCommand = "rm -rf " + m_strDir;
    ASSERT_EQ(system(strCommand.c_str()), 0);
  }

  int Run(const std::vector<std::string>& vecAddresses, int nJobs, int nDisplayFd = -1, bool bTerminal = false,
          int nSilenceLimitMs = 300000) {
    std::vector<FleetJob> jobs;
    for (const std::string& a : vecAddresses) jobs.push_back({a, "pw", "", false, ""});
    FleetSettings settings;
    settings.strExecutable = FLEET_PROTOCOL_CHILD;
    settings.nJobs = nJobs;
    settings.strReportPath = m_strDir + "/report";
    int fd = nDisplayFd;
    if (fd < 0) fd = open((m_strDir + "/display").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    settings.nDisplayFd = fd;
    settings.bTerminal = bTerminal;
    settings.nSilenceLimitMs = nSilenceLimitMs;
    if (m_rollout) m_rollout(settings);
    settings.vecRunOptions = m_vecRunOptions;
    std::string strError;
    int nExit = RunFleet(jobs, settings, strError);
    if (nDisplayFd < 0) close(fd);
    EXPECT_EQ(strError, "");
    return nExit;
  }

  // address -> the report object of that router
  std::map<std::string, std::string> Reports() {
    std::map<std::string, std::string> m;
    for (const std::string& l : Lines(ReadAll(m_strDir + "/report"))) {
      std::string strAddress = JsonStringField(l, "address").value_or("?");
      EXPECT_EQ(m.count(strAddress), 0u) << "two report lines for " << strAddress;
      m[strAddress] = l;
    }
    return m;
  }

  std::string m_strDir;
  std::function<void(FleetSettings&)> m_rollout;  // the rollout's settings of a test
  std::vector<std::string> m_vecRunOptions;  // what each child gets besides its address
};

TEST_F(FleetSupervisor, JobLimitPasswordsOnStdinReportsAndADeadChild) {
  const std::vector<std::string> vecAddresses = {"10.0.0.5", "10.0.1.5", "10.0.2.5", "10.0.0.1",
                                                 "10.0.0.2", "10.0.0.3", "10.0.3.5"};
  EXPECT_EQ(Run(vecAddresses, 2), EXIT_FAILED);

  // Never more than two at once; each got the passwords on its standard
  // input and not one of them on its command line.
  int nRunning = 0, nMost = 0;
  std::vector<std::string> vecLog = Lines(ReadAll(m_strDir + "/log"));
  ASSERT_EQ(vecLog.size(), 2 * vecAddresses.size());
  for (const std::string& l : vecLog) {
    if (l.rfind("start ", 0) == 0) {
      nMost = std::max(nMost, ++nRunning);
      EXPECT_NE(l.find(" stdin=pw|| argv= upgrade "), std::string::npos) << l;
      EXPECT_EQ(l.find("pw", l.find("argv=")), std::string::npos) << l;
      EXPECT_NE(l.find(" --child"), std::string::npos) << l;
    } else {
      --nRunning;
    }
  }
  EXPECT_EQ(nMost, 2);

  std::map<std::string, std::string> reports = Reports();
  ASSERT_EQ(reports.size(), vecAddresses.size());
  for (const char* szOk : {"10.0.0.5", "10.0.1.5", "10.0.2.5", "10.0.0.1", "10.0.3.5"}) {
    EXPECT_EQ(JsonStringField(reports[szOk], "result").value_or("-"), "ok") << szOk;
    // The run's own report goes into the file as it came.
    EXPECT_NE(reports[szOk].find("\"tftp_host_before\":{\"mode\":\"none\""), std::string::npos);
  }
  EXPECT_EQ(JsonStringField(reports["10.0.0.2"], "result").value_or("-"), "failed");
  EXPECT_EQ(JsonIntegerField(reports["10.0.0.2"], "code").value_or(-1), 33074);
  // The dead child: the parent writes its line, with the catch-all code.
  const std::string& strDead = reports["10.0.0.3"];
  EXPECT_EQ(JsonStringField(strDead, "result").value_or("-"), "failed");
  EXPECT_EQ(JsonIntegerField(strDead, "code").value_or(-1), 32894);
  EXPECT_NE(JsonStringField(strDead, "message").value_or("").find(" <実行プロセスが結果を出さずに終わりました (シグナル 6 で終了): something broke>"),
            std::string::npos)
      << strDead;

  // Plain lines: each begins with its address; no control characters.
  std::string strDisplay = ReadAll(m_strDir + "/display");
  for (char c : strDisplay) ASSERT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
  EXPECT_NE(strDisplay.find("10.0.0.1: ファイルを送信しています...\n"), std::string::npos);
  EXPECT_NE(strDisplay.find("10.0.0.1: 50%\n"), std::string::npos);
  EXPECT_NE(strDisplay.find("10.0.0.2: error 33074 (0x8132): 指定されたﾛｸﾞｲﾝﾊﾟｽﾜｰﾄﾞが無効です\n"), std::string::npos);
  EXPECT_NE(strDisplay.find("10.0.0.1: 開始しました\n"), std::string::npos);
  EXPECT_NE(strDisplay.find("10.0.0.1: 成功 ("), std::string::npos);
  std::vector<std::string> vecDisplay = Lines(strDisplay);
  EXPECT_EQ(vecDisplay.back().substr(0, 61), "全体: 成功 5  失敗 2  実行中 0  待機中 0  経過 ");
}

// A run that dies without its report gets a clean-up alone when it may have
// set its router's TFTP host (in its transfer, or once it had read the TFTP
// host), never while its router may write its flash ROM; its line tells
// what the clean-up achieved.
TEST_F(FleetSupervisor, ARunThatDiesBeforeTheFlashWriteGetsACleanupAlone) {
  EXPECT_EQ(Run({"10.0.0.8", "10.0.1.8", "10.0.0.9", "10.0.0.10", "10.0.0.11"}, 5), EXIT_FAILED);
  std::vector<std::string> vecCleanups;
  for (const std::string& l : Lines(ReadAll(m_strDir + "/log"))) {
    if (l.rfind("start ", 0) != 0 || l.find(" --cleanup-only") == std::string::npos) continue;
    vecCleanups.push_back(l.substr(6, l.find(' ', 6) - 6));
    // The same passwords, on its standard input only.
    EXPECT_NE(l.find(" stdin=pw|| argv= upgrade "), std::string::npos) << l;
    EXPECT_NE(l.find(" --child --cleanup-only"), std::string::npos) << l;
  }
  std::sort(vecCleanups.begin(), vecCleanups.end());
  EXPECT_EQ(vecCleanups, (std::vector<std::string>{"10.0.0.8", "10.0.0.9", "10.0.1.8"}));

  std::map<std::string, std::string> reports = Reports();
  ASSERT_EQ(reports.size(), 5u);
  struct Expected {
    const char* address;
    const char* phase;
    const char* tftpHostAfter;
  };
  for (const Expected& e : {Expected{"10.0.0.8", "transfer", "none"}, Expected{"10.0.1.8", "cleanup", "unknown"},
                            Expected{"10.0.0.9", "console", "none"}, Expected{"10.0.0.10", "console", "unchanged"},
                            Expected{"10.0.0.11", "flashing", "unknown"}}) {
    const std::string& strLine = reports[e.address];
    EXPECT_EQ(JsonStringField(strLine, "result").value_or("-"), "failed") << strLine;
    EXPECT_EQ(JsonStringField(strLine, "phase").value_or("-"), e.phase) << strLine;
    EXPECT_EQ(JsonStringField(strLine, "tftp_host_after").value_or("-"), e.tftpHostAfter) << strLine;
    // The message tells how the run died, not how its clean-up ended.
    EXPECT_NE(JsonStringField(strLine, "message").value_or("").find("(シグナル 6 で終了)"), std::string::npos) << strLine;
  }
  // What the run told of the TFTP host it read stays in its line.
  EXPECT_NE(reports["10.0.0.9"].find("\"tftp_host_before\":{\"mode\":\"any\""), std::string::npos);
  EXPECT_NE(ReadAll(m_strDir + "/display").find("10.0.0.8: " + std::string(TEXT_CLEANUP_AFTER_DEATH) + "\n"),
            std::string::npos);
}

TEST_F(FleetSupervisor, TheRevisionResultsCountAndADeadRunsLineKeepsItsRevision) {
  m_vecRunOptions = {"--force", "--verify=30", "--restore-tftp-host"};
  const std::vector<std::string> vecAddresses = {"10.0.0.13", "10.0.0.14", "10.0.0.15", "10.0.0.16", "10.0.0.3"};
  EXPECT_EQ(Run(vecAddresses, 2), EXIT_FAILED);
  // Each child got the options after its address, before --child.
  for (const std::string& l : Lines(ReadAll(m_strDir + "/log")))
    if (l.rfind("start ", 0) == 0) {
      EXPECT_NE(l.find(" --force --verify=30 --restore-tftp-host --child"), std::string::npos) << l;
    }
  std::map<std::string, std::string> reports = Reports();
  ASSERT_EQ(reports.size(), vecAddresses.size());
  // The runs' own lines go into the file as they came.
  EXPECT_EQ(JsonStringField(reports["10.0.0.13"], "result").value_or("-"), "skipped");
  EXPECT_EQ(JsonStringField(reports["10.0.0.14"], "result").value_or("-"), "refused");
  EXPECT_EQ(JsonStringField(reports["10.0.0.15"], "result").value_or("-"), "verified");
  EXPECT_EQ(JsonStringField(reports["10.0.0.16"], "result").value_or("-"), "verify-timeout");
  // The line the parent writes for a run that died carries the revision it
  // told.
  EXPECT_EQ(JsonStringField(reports["10.0.0.3"], "revision_before").value_or("-"), "3.01.07") << reports["10.0.0.3"];
  // skipped and verified succeed; refused, verify-timeout and the dead run fail.
  std::vector<std::string> vecDisplay = Lines(ReadAll(m_strDir + "/display"));
  ASSERT_FALSE(vecDisplay.empty());
  EXPECT_EQ(vecDisplay.back().substr(0, 61), "全体: 成功 2  失敗 3  実行中 0  待機中 0  経過 ");
  std::string strDisplay = ReadAll(m_strDir + "/display");
  EXPECT_NE(strDisplay.find("10.0.0.14: error 32896 (0x8080): "), std::string::npos) << strDisplay;
  // A router left current says so in its own words, not as an upgrade.
  EXPECT_NE(strDisplay.find("10.0.0.13: 既に 3.02.15 です\n"), std::string::npos) << strDisplay;
}

TEST_F(FleetSupervisor, CtrlCStopsWaitingRoutersAndInterruptsRunningOnes) {
  // 10.0.0.4 presses Ctrl-C as soon as it runs; 10.0.0.5 is running then.
  EXPECT_EQ(Run({"10.0.0.4", "10.0.0.5", "10.0.0.1", "10.0.1.1"}, 2), EXIT_INTERRUPTED);
  std::map<std::string, std::string> reports = Reports();
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(JsonStringField(reports["10.0.0.4"], "result").value_or("-"), "interrupted");
  for (const char* szWaiting : {"10.0.0.1", "10.0.1.1"}) {
    EXPECT_EQ(JsonStringField(reports[szWaiting], "result").value_or("-"), "interrupted");
    EXPECT_EQ(JsonStringField(reports[szWaiting], "message").value_or("-"), "中断のため開始しませんでした");
  }
  for (const std::string& l : Lines(ReadAll(m_strDir + "/log")))
    EXPECT_EQ(l.find("10.0.0.1"), std::string::npos) << "a waiting router started: " << l;
}

TEST_F(FleetSupervisor, SecondCtrlCKillsAtOnce) {
  // 10.0.0.6 ignores the interrupt and presses Ctrl-C twice.
  EXPECT_EQ(Run({"10.0.0.6", "10.0.0.1"}, 1), EXIT_INTERRUPTED);
  std::map<std::string, std::string> reports = Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(JsonStringField(reports["10.0.0.6"], "result").value_or("-"), "interrupted");
  EXPECT_EQ(JsonStringField(reports["10.0.0.6"], "message").value_or("-"), "2 回目の中断ですぐに止めました");
  EXPECT_EQ(JsonStringField(reports["10.0.0.1"], "message").value_or("-"), "中断のため開始しませんでした");
}

TEST_F(FleetSupervisor, AHungRunIsKilledAndTheOthersGoOn) {
  EXPECT_EQ(Run({"10.0.0.7", "10.0.0.1"}, 2, -1, false, 400), EXIT_FAILED);
  std::map<std::string, std::string> reports = Reports();
  EXPECT_EQ(JsonStringField(reports["10.0.0.1"], "result").value_or("-"), "ok");
  EXPECT_EQ(JsonIntegerField(reports["10.0.0.7"], "code").value_or(-1), 32894);
  EXPECT_NE(JsonStringField(reports["10.0.0.7"], "message").value_or("").find("(0.4 秒間何も出力しなかったので強制終了)"),
            std::string::npos)
      << reports["10.0.0.7"];
}

// The order of the runs the stand-in children logged.
std::vector<std::string> StartedInOrder(const std::string& strLog) {
  std::vector<std::string> vec;
  for (const std::string& l : Lines(strLog))
    if (l.rfind("start ", 0) == 0) vec.push_back(l.substr(6, l.find(' ', 6) - 6));
  return vec;
}

TEST_F(FleetSupervisor, AnUnreachableRouterIsTriedAgainAtTheBackAndReportedOnce) {
  m_rollout = [](FleetSettings& s) {
    s.nRetries = 2;
    s.nRetryDelaySeconds = 0;
  };
  EXPECT_EQ(Run({"10.0.0.12", "10.0.0.1", "10.0.1.12"}, 1), EXIT_FAILED);
  EXPECT_EQ(StartedInOrder(ReadAll(m_strDir + "/log")),
            (std::vector<std::string>{"10.0.0.12", "10.0.0.1", "10.0.1.12", "10.0.0.12", "10.0.1.12", "10.0.0.12", "10.0.1.12"}));
  std::map<std::string, std::string> reports = Reports();  // one line each
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(JsonIntegerField(reports["10.0.0.12"], "tries").value_or(-1), 3);
  EXPECT_EQ(JsonIntegerField(reports["10.0.0.12"], "code").value_or(-1), 33041);
  EXPECT_EQ(JsonIntegerField(reports["10.0.0.1"], "tries").value_or(-1), 1);
  EXPECT_TRUE(JsonFieldIsNull(reports["10.0.0.1"], "site"));
  const std::string strDisplay = ReadAll(m_strDir + "/display");
  EXPECT_NE(strDisplay.find("10.0.0.12: 応答なし。0 秒後に再試行 (2/3)\n"), std::string::npos) << strDisplay;
  EXPECT_NE(strDisplay.find("10.0.0.12: 応答なし。0 秒後に再試行 (3/3)\n"), std::string::npos) << strDisplay;
}

TEST_F(FleetSupervisor, CtrlCWhileARouterWaitsForItsRetryEndsItWithItsLastTry) {
  // 10.0.0.12 waits an hour for its retry; 10.0.0.4 presses Ctrl-C meanwhile.
  m_rollout = [](FleetSettings& s) {
    s.nRetries = 1;
    s.nRetryDelaySeconds = 3600;
  };
  EXPECT_EQ(Run({"10.0.0.12", "10.0.0.4", "10.0.0.1"}, 1), EXIT_INTERRUPTED);
  std::map<std::string, std::string> reports = Reports();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(JsonStringField(reports["10.0.0.12"], "result").value_or("-"), "failed");
  EXPECT_EQ(JsonIntegerField(reports["10.0.0.12"], "tries").value_or(-1), 1);
  EXPECT_EQ(JsonStringField(reports["10.0.0.1"], "phase").value_or("-"), "not-started");
  EXPECT_EQ(JsonIntegerField(reports["10.0.0.1"], "tries").value_or(-1), 0);
}

TEST_F(FleetSupervisor, ACanaryThatFailsStopsTheRestAndTheSummaryNamesIt) {
  m_rollout = [](FleetSettings& s) { s.nCanary = 2; };
  EXPECT_EQ(Run({"10.0.0.1", "10.0.0.2", "10.0.1.1", "10.0.2.1"}, 4), EXIT_FAILED);
  // Only the two canaries ever started (at once, so in either order).
  std::vector<std::string> vecStarted = StartedInOrder(ReadAll(m_strDir + "/log"));
  std::sort(vecStarted.begin(), vecStarted.end());
  EXPECT_EQ(vecStarted, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
  std::map<std::string, std::string> reports = Reports();
  EXPECT_EQ(JsonStringField(reports["10.0.1.1"], "message").value_or("-"), "カナリアのルータが失敗したので開始しませんでした");
  std::vector<std::string> vecDisplay = Lines(ReadAll(m_strDir + "/display"));
  ASSERT_GE(vecDisplay.size(), 3u);
  EXPECT_EQ(vecDisplay[vecDisplay.size() - 2], "全体: カナリアのルータがうまく終わらなかったので止めました。開始しなかったルータ 2 台");
  EXPECT_EQ(vecDisplay.back(), "10.0.0.2: ロールアウトを止めたルータ: error 33074 (0x8132): 指定されたﾛｸﾞｲﾝﾊﾟｽﾜｰﾄﾞが無効です");
}

TEST_F(FleetSupervisor, LiveTableOnAPseudoTerminal) {
  int nMaster = -1, nSlave = -1;
  winsize ws{};
  ws.ws_col = 120;
  ws.ws_row = 30;
  ASSERT_EQ(openpty(&nMaster, &nSlave, nullptr, nullptr, &ws), 0);
  EXPECT_EQ(Run({"10.0.0.1", "10.0.0.2", "10.0.1.5"}, 3, nSlave, true), EXIT_FAILED);
  close(nSlave);
  std::string strOut;
  char buf[4096];
  for (ssize_t n; (n = read(nMaster, buf, sizeof buf)) > 0;) strOut.append(buf, static_cast<size_t>(n));
  close(nMaster);
  // Frames are redrawn in place; the last one shows the end of every router.
  ASSERT_NE(strOut.find("\x1b[4A"), std::string::npos);
  std::string strLast = strOut.substr(strOut.rfind("\x1b[4A"));
  std::vector<std::string> vecRows;
  for (size_t n = 0; (n = strLast.find("\r\x1b[2K", n)) != std::string::npos; n += 5)
    vecRows.push_back(strLast.substr(n + 5, strLast.find('\n', n) - n - 5 - 1));  // without the pty's CR
  ASSERT_EQ(vecRows.size(), 4u) << strLast;
  EXPECT_EQ(vecRows[0].substr(0, 8), "10.0.0.1");
  EXPECT_NE(vecRows[0].find("[####################] 100%  成功"), std::string::npos) << vecRows[0];
  EXPECT_NE(vecRows[1].find("error 33074 (0x8132)"), std::string::npos) << vecRows[1];
  EXPECT_NE(vecRows[2].find("100%  成功"), std::string::npos) << vecRows[2];
  EXPECT_EQ(vecRows[3].substr(0, 53), "成功 2  失敗 1  実行中 0  待機中 0  経過 ");
  // Below the table, each failure in full.
  EXPECT_NE(strOut.find("10.0.0.2: error 33074 (0x8132): 指定されたﾛｸﾞｲﾝﾊﾟｽﾜｰﾄﾞが無効です\r\n"), std::string::npos);
}

}  // namespace
