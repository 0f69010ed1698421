// The words one router's run (router_run.h, check_run.h) says to people and
// puts in its report's message, given by the front end in its language. The
// machine forms (the report's keys and results, the child's lines) are
// fleet/'s own.
#pragma once

#include <optional>
#include <string>

namespace fleet {

// The fixed texts.
enum class RunSay {
  Interrupted,     // the report's message of a stopped run
  RouterAnswered,  // a router answered the check
  Stopping,        // the first stop before or during the transfer
  FlashWriting,    // ... during the flash write
  CleaningUp,      // ... during the clean-up after a failure
  Finishing,       // ... while a successful run ends
  VerifyStopping,  // ... while the new revision is looked for
  EndingNow,       // the second stop
  CleanupRefused,  // the router kept this PC as its TFTP host
  CleanupDone,     // the clean-up alone: the router took "tftp host none"
  RestoreFailed,   // the TFTP host could not be set back after the verify
  RestoreUnknown,  // the setting before was never read whole: not set back
  NotSentAgain,    // a resume held back a router that received the image before
};

class IRunWords {
 public:
  virtual ~IRunWords() = default;
  virtual std::string Say(RunSay what) const = 0;
  // The error table's text of the code; for "no reply" how long the router
  // was waited for (nWaitedMs; 0: nothing said).
  virtual std::string ErrorText(int nCode, unsigned nWaitedMs = 0) const = 0;
  // The status line's text of a TFTP engine state.
  virtual std::string StatusText(int nTftpState) const = 0;
  // The verify logs in: its try (from 1), and what the try before found.
  virtual std::string Verifying(int nTry, const std::optional<std::string>& lastRevision) const = 0;
  // The router runs the new revision; runs the built-in one already.
  virtual std::string Verified(const std::string& strRevision) const = 0;
  virtual std::string Skipped(const std::string& strRevision) const = 0;
  // An error's text with the revision found.
  virtual std::string WithRevision(const std::string& strText, const std::string& strRevision) const = 0;
  // The run passed its time limit and is stopped.
  virtual std::string TimeLimit(int nSeconds) const = 0;
};

}  // namespace fleet
