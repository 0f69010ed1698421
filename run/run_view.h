// What a front end shows of an upgrade run. The run sequencer calls these;
// the main dialog puts them into its controls and message boxes, the
// command-line program onto the terminal.
#pragma once

#include <cstdint>

class IRunView {
 public:
  virtual ~IRunView() = default;

  // The status line: the text of the TFTP engine state (texts/status_texts.h).
  virtual void ShowTftpState(std::int16_t nState) = 0;
  // The percentage and the progress bar.
  virtual void ShowPercent(std::int16_t nPercent) = 0;
  // Off while a run is active, on again at its end.
  virtual void EnableInputs(bool bOn) = 0;
  // An error that ends the run or that no console exchange took. pszExtra
  // is the router's own text of a TFTP ERROR (may be empty), else null.
  // Returns when the user has seen it.
  virtual void ReportError(int nCode, const char* pszExtra) = 0;
  // The transfer succeeded: the address joins the history.
  virtual void RunSucceeded() = 0;
  // The engine has ended the transfer (closing its socket).
  virtual void TransferClosed() {}
  // The run is over (after the inputs came back).
  virtual void RunEnded() {}
};
