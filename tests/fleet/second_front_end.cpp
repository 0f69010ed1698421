// A second front end of the fleet engine, to show that it needs none of the
// command line's code: its own poll() loop, its own observer (a line on
// standard output for each router that starts and ends), the report file
// of the fleet library and words of its own, with the real process launcher
// running the real zb-firmcast-cli as each router's run.
//   fleet_second_front_end <zb-firmcast-cli> <report file> <jobs> ADDRESS...
// The routers' login password is the first line of standard input. Exits 0
// when every router is done, 1 when not, 2 on wrong usage.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "fleet/fleet_engine.h"
#include "fleet/process_launcher.h"
#include "fleet/report_file.h"
#include "fleet/upgrade_fleet.h"

namespace {

class CPrinter final : public fleet::IFleetObserver {
 public:
  explicit CPrinter(const std::vector<fleet::FleetJob>& vecJobs) : m_vecJobs(vecJobs) {}
  void RouterStarted(size_t n, int nTry) override {
    std::cout << "start " << m_vecJobs[n].strAddress << " try " << nTry << std::endl;
  }
  void RouterEnded(size_t n, const fleet::RouterEnd& end) override {
    std::cout << "end " << m_vecJobs[n].strAddress << " " << fleet::ResultName(end.line.result) << std::endl;
  }
  void FleetFinished(const fleet::FleetOutcome& outcome) override {
    std::cout << "done " << outcome.Count(fleet::ResultClass::Done) << " of " << outcome.Routers() << std::endl;
  }

 private:
  const std::vector<fleet::FleetJob>& m_vecJobs;
};

class CPlainWords final : public fleet::IFleetWords {
 public:
  std::string NotStartedMessage(fleet::RolloutStop) const override { return "not started"; }
  std::string KilledMessage() const override { return "killed"; }
  std::string DiedMessage(const fleet::RunDeath& death) const override {
    return "the run ended without its line: " + death.strLastErrorLine;
  }
  std::string CannotStartMessage(const std::string& strWhy) const override { return "cannot start: " + strWhy; }
};

// The host's loop: it waits, the engine only answers.
void Drive(fleet::CFleetEngine& engine) {
  engine.Start();
  std::vector<pollfd> vecFds;
  while (!engine.IsOver()) {
    vecFds.clear();
    engine.Descriptors(vecFds);
    int nTimeout = -1;
    if (std::optional<fleet::IFleetClock::TimePoint> tNext = engine.NextDeadline())
      nTimeout = static_cast<int>(std::max<long long>(
          0, std::chrono::ceil<std::chrono::milliseconds>(*tNext - std::chrono::steady_clock::now()).count()));
    if (poll(vecFds.data(), vecFds.size(), nTimeout) < 0 && errno != EINTR) return;
    for (const pollfd& p : vecFds)
      if (p.revents != 0) engine.OnReady(p.fd, p.revents);
    engine.OnTime();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: " << argv[0] << " <zb-firmcast-cli> <report file> <jobs> ADDRESS...\n";
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  std::string strPassword;
  std::getline(std::cin, strPassword);
  std::vector<fleet::FleetJob> vecJobs;
  for (int i = 4; i < argc; ++i) vecJobs.push_back({argv[i], strPassword, "", false, "", {}, {}});
  fleet::FleetSettings settings;
  settings.rules.nJobs = std::atoi(argv[3]);
  fleet::CUpgradeFleet kind(settings.run);
  fleet::CProcessLauncher launcher(argv[1], kind);
  CPrinter printer(vecJobs);
  fleet::CReportFile sink;
  if (sink.Open(argv[2]) != 0) return 2;
  const CPlainWords words;
  const fleet::CSystemFleetClock clock;
  fleet::CFleetEngine engine(vecJobs, settings, {kind, launcher, printer, sink, words, clock});
  Drive(engine);
  return engine.IsOver() && engine.Outcome().AllDone() ? 0 : 1;
}
