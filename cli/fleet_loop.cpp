#include "cli/fleet_loop.h"

#include <poll.h>

#include <cerrno>
#include <cstring>

#include "cli/fleet_texts.h"
#include "platform/signal_pipe.h"

namespace cli {

namespace {

void TakeSignals(platform::CSignalPipe& signals, fleet::CFleetEngine& engine, CFleetView& view,
                 fleet::ILoopWork& work, int& nStops) {
  bool bStopSeen = false;
  for (int nSignal : signals.Take()) {
    if (nSignal == SIGWINCH) {
      view.Resize();
      continue;
    }
    if (bStopSeen) continue;
    bStopSeen = true;
    // Over already: what still runs beside it ends now.
    if (engine.IsOver()) {
      work.EndNow();
      continue;
    }
    if (++nStops == 1) view.Stopping();
    else work.EndNow();
    engine.Stop(nSignal);
  }
}

}  // namespace

std::string DriveFleet(fleet::CFleetEngine& engine, CFleetView& view, fleet::ILoopWork& work) {
  // The stopping signals and the terminal's size, on the loop, with
  // handlers of the fleet's own for that time.
  platform::CSignalPipe signals({SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH});
  if (!signals.IsOpen()) return CannotMakePipeText(std::strerror(errno));
  engine.Start();
  std::vector<pollfd> vecFds;
  int nStops = 0;
  while (!engine.IsOver() || !work.IsIdle()) {
    // The table is done once the summary stands below it.
    const bool bOver = engine.IsOver();
    if (!bOver) view.Redraw();
    vecFds.assign(1, pollfd{signals.ReadFd(), POLLIN, 0});
    engine.Descriptors(vecFds);
    work.Descriptors(vecFds);
    const int nReady = poll(vecFds.data(), vecFds.size(),
                            fleet::PollTimeout({engine.NextDeadline(), work.NextDeadline(),
                                                bOver ? std::nullopt : view.NextRedraw()},
                                               std::chrono::steady_clock::now()));
    if (nReady < 0 && errno != EINTR) return PollFailedText(std::strerror(errno));
    if (nReady > 0 && vecFds[0].revents != 0) TakeSignals(signals, engine, view, work, nStops);
    for (size_t i = 1; nReady > 0 && i < vecFds.size(); ++i)
      if (vecFds[i].revents != 0 && !work.OnReady(vecFds[i].fd, vecFds[i].revents))
        engine.OnReady(vecFds[i].fd, vecFds[i].revents);
    engine.OnTime();
    work.OnTime();
  }
  return "";
}

}  // namespace cli
