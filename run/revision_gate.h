// What a run does with the router's firmware revision, as its greeting
// showed it at the login: a router that already runs the built-in revision
// is left alone, a newer one is not downgraded, an unknown one is upgraded
// (as the window program always does). The command-line program turns the
// gate on; the window program never does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "device/device_profile.h"

enum class RevisionVerdict {
  Upgrade,  // older than the built-in revision, or unknown
  Current,  // the built-in revision already
  Newer,    // newer than the built-in revision: an upgrade would be a downgrade
};

// The verdict for the revision the greeting showed (nullopt: none shown).
RevisionVerdict JudgeRevision(const std::optional<std::string>& revision, std::string_view strBuiltIn);

// The revision of the profile's built-in image ("3.02.15"), read from its
// revision text as from a greeting.
std::string BuiltInRevision(const DeviceProfile& profile);

// The gate of one run: off, the run upgrades whatever answers.
struct RevisionGate {
  bool bOn = false;
  std::string strBuiltIn;        // the revision the run would write
  bool bForce = false;           // upgrade a router that runs it already
  bool bAllowDowngrade = false;  // upgrade a router that runs a newer one
  // The router received the image in an earlier run (a resumed rollout's
  // record): any revision but the built-in one means the image did not
  // take, and it is not sent again unless bForce.
  bool bImageReceivedBefore = false;
};
