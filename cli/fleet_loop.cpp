#include "cli/fleet_loop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/fleet_texts.h"
#include "platform/signal_pipe.h"

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds until the earlier of two moments (-1: neither).
int TimeoutUntil(std::optional<Clock::time_point> tA, std::optional<Clock::time_point> tB) {
  if (!tA || (tB && *tB < *tA)) tA = tB;
  if (!tA) return -1;
  const long long nMs = std::chrono::ceil<std::chrono::milliseconds>(*tA - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(nMs, 0, 3600000));
}

void TakeSignals(platform::CSignalPipe& signals, fleet::CFleetEngine& engine, CFleetView& view, int& nStops) {
  bool bStopSeen = false;
  for (int nSignal : signals.Take()) {
    if (nSignal == SIGWINCH) {
      view.Resize();
      continue;
    }
    if (bStopSeen) continue;
    bStopSeen = true;
    if (++nStops == 1) view.Stopping();
    engine.Stop(nSignal);
  }
}

}  // namespace

std::string DriveFleet(fleet::CFleetEngine& engine, CFleetView& view) {
  // The stopping signals and the terminal's size, on the loop, with
  // handlers of the fleet's own for that time.
  platform::CSignalPipe signals({SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH});
  if (!signals.IsOpen()) return CannotMakePipeText(std::strerror(errno));
  engine.Start();
  std::vector<pollfd> vecFds;
  int nStops = 0;
  while (!engine.IsOver()) {
    view.Redraw();
    vecFds.assign(1, pollfd{signals.ReadFd(), POLLIN, 0});
    engine.Descriptors(vecFds);
    const int nReady = poll(vecFds.data(), vecFds.size(), TimeoutUntil(engine.NextDeadline(), view.NextRedraw()));
    if (nReady < 0 && errno != EINTR) return PollFailedText(std::strerror(errno));
    if (nReady > 0 && vecFds[0].revents != 0) TakeSignals(signals, engine, view, nStops);
    for (size_t i = 1; nReady > 0 && i < vecFds.size(); ++i)
      if (vecFds[i].revents != 0) engine.OnReady(vecFds[i].fd, vecFds[i].revents);
    engine.OnTime();
  }
  return "";
}

}  // namespace cli
