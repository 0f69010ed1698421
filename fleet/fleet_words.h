// The words of the lines the engine writes itself (a router not started,
// a run killed, a run that died without its line, one that could not be
// started), in the front end's language: the front end gives them.
#pragma once

#include <string>

#include "fleet/rollout_plan.h"

namespace fleet {

// How a run that left no line ended, for its line's message.
struct RunDeath {
  enum class How { Silent, Signal, Status } how = How::Status;
  int nValue = 0;               // the signal or the exit status
  double dSilentSeconds = 0;    // Silent: the silence limit
  std::string strLastErrorLine;  // the last line it wrote for people ("": none)
};

class IFleetWords {
 public:
  virtual ~IFleetWords() = default;
  virtual std::string NotStartedMessage(RolloutStop why) const = 0;
  virtual std::string KilledMessage() const = 0;
  // The whole message of a run that died without its line.
  virtual std::string DiedMessage(const RunDeath& death) const = 0;
  virtual std::string CannotStartMessage(const std::string& strWhy) const = 0;
};

}  // namespace fleet
