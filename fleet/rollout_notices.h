// What goes wrong beside a rollout, told to the front end in its words: an
// output that could not be written, a hook that did not end well. Neither
// stops or slows the rollout.
#pragma once

#include <string>

#include "fleet/report_outputs.h"

namespace fleet {

// A hook that did not end well.
struct HookFailure {
  enum class How { Status, Signal, TimedOut, CannotStart } how = How::Status;
  int nValue = 0;          // Status: its exit status; Signal: the signal
  std::string strEvent;    // the event's name (hook_events.h)
  std::string strAddress;  // a router's event: the router; else ""
  std::string strDetail;   // the last line it wrote on standard error, or why it could not start
};

class IRolloutNotices {
 public:
  virtual ~IRolloutNotices() = default;
  // The output could not be written (told once for each output).
  virtual void OutputFailed(const ReportOutput& output, const OutputFailure& failure) = 0;
  virtual void HookFailed(const HookFailure& failure) = 0;
};

}  // namespace fleet
