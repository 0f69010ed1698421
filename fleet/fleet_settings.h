// What a rollout is given besides its routers: one struct, filled once by
// the front end from its options (the command line's option table writes
// straight into it).
#pragma once

#include <string>

#include "fleet/rollout_plan.h"
#include "fleet/router_past.h"

namespace fleet {

// One router of the rollout: its address, its passwords (UTF-8, as the
// fleet file or the prompt gave them; never on any command line), its
// site, the router it sits behind (network_shape.h), and what the report
// already says it went through.
struct FleetJob {
  std::string strAddress;
  std::string strLogin;
  std::string strAdmin;  // empty = the login password
  bool bSeparateAdmin = false;
  std::string strSite;  // the fleet file's site=NAME; empty: none
  std::string strBehind{};  // the fleet file's behind=ADDRESS; empty: none
  // Carried onto its line (images_received, revision_last_seen).
  RouterPast past;
};

inline constexpr int DEFAULT_TIMEOUT_SECONDS = 600;
// How long a login waits for the router's console to say its first word.
inline constexpr int DEFAULT_CONNECT_TIMEOUT_SECONDS = 10;

// What each router's run is asked to do besides its address.
struct RunOptions {
  // The whole run's limit in seconds (0: the run's own default).
  int nTimeoutSeconds = DEFAULT_TIMEOUT_SECONDS;
  // The revision gate: a router on the built-in revision is upgraded only
  // with bForce, one on a newer revision only with bAllowDowngrade.
  bool bForce = false;
  bool bAllowDowngrade = false;
  // After the upgrade, prove the new revision for this long (0: no proof),
  // and set the TFTP host back then.
  int nVerifySeconds = 0;
  bool bRestoreTftpHost = false;
  // How long each login waits for the router's first word (--connect-timeout;
  // 0: the run's own default).
  int nConnectTimeoutSeconds = 0;
  // The image goes to each router once (--resume without --force): a
  // router that received it before (its job's past; a fleet's child: as
  // its parent tells it) is not sent it again, and its run reports any
  // revision but the built-in one as not taken (not-verified).
  bool bImageOnce = false;
};

// How long each login of a run waits for the router's first word.
inline int ConnectTimeoutOf(const RunOptions& options) {
  return options.nConnectTimeoutSeconds > 0 ? options.nConnectTimeoutSeconds : DEFAULT_CONNECT_TIMEOUT_SECONDS;
}

struct FleetSettings {
  RolloutRules rules;
  RunOptions run;
  // A run that says nothing for this long is taken for hung: it is killed
  // and fails. Every wait of a run is far shorter (the flash write reports
  // each second).
  int nSilenceLimitMs = 300000;
};

}  // namespace fleet
