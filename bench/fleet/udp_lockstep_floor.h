// The cost of TFTP's lock-step on this machine without any program around
// it: N clients, each sending a 516-byte DATA and waiting for its 4-byte ACK
// the way a transfer does (send, poll, receive), against one server process
// holding N sockets, as the simulated fleet does. No console, no files, no
// process start-up: what is left is the kernel's work for the datagrams,
// which no client can avoid while the wire stays as it is.
#pragma once

struct LockstepFloor {
  bool bOk = false;
  double dWallMs = 0;
  double dCpuMs = 0;  // the server and all clients
};

// nRounds exchanges per client on loopback, all clients at once.
LockstepFloor MeasureUdpLockstepFloor(int nClients, int nRounds);
