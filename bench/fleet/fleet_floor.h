// The least a fleet upgrade can cost on this machine, in the fleet's own
// shape: one parent starting one process per router, all at once (a program
// of its own, started as the fleet starts its runs: posix_spawn), each of
// them going through a router's console session and image write over plain
// sockets, every answer awaited in poll() as the program awaits it, against
// the same simulated routers (one process each), the flash write's
// held-back last acknowledgement included. What the program adds to this is
// its own: the parent's bookkeeping, each run's start-up, loop and checks.
#pragma once

#include <string>
#include <vector>

struct FleetFloor {
  bool bOk = false;
  double dWallMs = 0;
  double dCpuMs = 0;  // all the floor's processes
};

// One bare run per address, all at once, each in a process started from
// strSelf (this benchmark's own executable, which hands
// `--bare-run ADDRESS PASSWORD FINAL_ACK_MS` to BareRunMain); nFinalAckMs:
// how long the last acknowledgement may take (the router's flash write).
FleetFloor MeasureFleetFloor(const std::string& strSelf, const std::vector<std::string>& vecAddresses,
                             const std::string& strPassword, int nFinalAckMs);

// A bare run from its command line (argv[2..4]); the process's exit status.
int BareRunMain(int argc, char** argv);
