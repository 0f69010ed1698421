// The command line's fleet loop (fleet_loop.h) under real signals and on a
// terminal, through the real process launcher, with a stand-in child that
// speaks the child protocol (protocol_child.cpp) and sends its parent
// Ctrl-C: once, twice, while another router waits for its retry; the
// passwords through standard input only; the live table on a
// pseudo-terminal. The engine's own tests need no process
// (fleet_engine_test.cpp).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/fleet_loop.h"
#include "fleet/observer_fan.h"
#include "cli/fleet_texts.h"
#include "cli/fleet_view.h"
#include "fleet/process_launcher.h"
#include "fleet/report_file.h"
#include "fleet/upgrade_fleet.h"

using namespace cli;
using fleet::FleetJob;
using fleet::FleetSettings;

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

class FleetSignals : public ::testing::Test {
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

  // The fleet run as the command line runs it: its exit status.
  int Run(const std::vector<std::string>& vecAddresses, int nJobs, int nDisplayFd = -1, bool bTerminal = false) {
    std::vector<FleetJob> jobs;
    for (const std::string& a : vecAddresses) jobs.push_back({a, "pw", "", false, "", {}, {}});
    FleetSettings settings;
    settings.rules.nJobs = nJobs;
    if (m_rollout) m_rollout(settings);
    fleet::CReportFile report;
    EXPECT_EQ(report.Open(m_strDir + "/report"), 0);
    int fd = nDisplayFd;
    if (fd < 0) fd = open((m_strDir + "/display").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    fleet::CUpgradeFleet kind(settings.run);
    fleet::CProcessLauncher launcher(FLEET_PROTOCOL_CHILD, kind);
    const CFleetWords words;
    const fleet::CSystemFleetClock clock;
    const FleetViewSetup setup{settings, fd, false, nullptr};
    std::unique_ptr<CFleetView> view;
    if (bTerminal) view = std::make_unique<CLiveTable>(setup, jobs);
    else view = std::make_unique<CPlainLines>(setup, jobs);
    fleet::CFleetEngine engine(jobs, settings, {kind, launcher, *view, report, words, clock});
    fleet::CObserverFan none;
    EXPECT_EQ(DriveFleet(engine, *view, none), "");
    if (nDisplayFd < 0) close(fd);
    return ExitStatusOf(engine.Outcome());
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
};




TEST_F(FleetSignals, CtrlCStopsWaitingRoutersAndInterruptsRunningOnes) {
  // 10.0.0.4 presses Ctrl-C as soon as it runs; 10.0.0.5 is running then.
  EXPECT_EQ(Run({"10.0.0.4", "10.0.0.5", "10.0.0.1", "10.0.1.1"}, 2), EXIT_INTERRUPTED);
  std::map<std::string, std::string> reports = Reports();
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(JsonStringField(reports["10.0.0.4"], "result").value_or("-"), "interrupted");
  for (const char* szWaiting : {"10.0.0.1", "10.0.1.1"}) {
    EXPECT_EQ(JsonStringField(reports[szWaiting], "result").value_or("-"), "interrupted");
    EXPECT_EQ(JsonStringField(reports[szWaiting], "message").value_or("-"), "中断のため開始しませんでした");
  }
  for (const std::string& l : Lines(ReadAll(m_strDir + "/log"))) {
    EXPECT_EQ(l.find("10.0.0.1"), std::string::npos) << "a waiting router started: " << l;
    if (l.rfind("start ", 0) != 0) continue;
    // Each got the passwords on its standard input and not on its command line.
    EXPECT_NE(l.find(" stdin=pw|| argv= upgrade "), std::string::npos) << l;
    EXPECT_EQ(l.find("pw", l.find("argv=")), std::string::npos) << l;
    EXPECT_NE(l.find(" --timeout=600 --child"), std::string::npos) << l;
  }
  // The first stop, as a plain line.
  EXPECT_NE(ReadAll(m_strDir + "/display").find("全体: 中断します。"), std::string::npos);
}

TEST_F(FleetSignals, SecondCtrlCKillsAtOnce) {
  // 10.0.0.6 ignores the interrupt and presses Ctrl-C twice.
  EXPECT_EQ(Run({"10.0.0.6", "10.0.0.1"}, 1), EXIT_INTERRUPTED);
  std::map<std::string, std::string> reports = Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(JsonStringField(reports["10.0.0.6"], "result").value_or("-"), "interrupted");
  EXPECT_EQ(JsonStringField(reports["10.0.0.6"], "message").value_or("-"), "2 回目の中断ですぐに止めました");
  EXPECT_EQ(JsonStringField(reports["10.0.0.1"], "message").value_or("-"), "中断のため開始しませんでした");
}



TEST_F(FleetSignals, CtrlCWhileARouterWaitsForItsRetryEndsItWithItsLastTry) {
  // 10.0.0.12 waits an hour for its retry; 10.0.0.4 presses Ctrl-C meanwhile.
  m_rollout = [](FleetSettings& s) {
    s.rules.nRetries = 1;
    s.rules.retryDelay = std::chrono::hours(1);
  };
  EXPECT_EQ(Run({"10.0.0.12", "10.0.0.4", "10.0.0.1"}, 1), EXIT_INTERRUPTED);
  std::map<std::string, std::string> reports = Reports();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(JsonStringField(reports["10.0.0.12"], "result").value_or("-"), "failed");
  EXPECT_EQ(JsonIntegerField(reports["10.0.0.12"], "tries").value_or(-1), 1);
  EXPECT_EQ(JsonStringField(reports["10.0.0.1"], "phase").value_or("-"), "not-started");
  EXPECT_EQ(JsonIntegerField(reports["10.0.0.1"], "tries").value_or(-1), 0);
}


TEST_F(FleetSignals, LiveTableOnAPseudoTerminal) {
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
