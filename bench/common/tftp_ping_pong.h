// The least any client can do to write the built-in image over TFTP: the
// 13-byte write request and the 1,921 DATA packets over a plain UDP socket,
// each sent once the previous ACK has come back, with no loop, no timers and
// no checks beyond the ACK's block number. The benchmarks' floor.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>

#include "device/zbn30e_image.h"
#include "tftp/tftp_packets.h"

// Writes the image to address:port; true when every ACK came back in order
// (each within 2 s, the last one within finalAckMs: a router writing its
// flash ROM holds it back). With waitInPoll the socket is read without
// blocking and each ACK is first awaited in poll(), as any single-threaded
// event loop must, and as the program does: the floor it is measured against.
// Without it, recv() blocks: shown beside, never a target.
inline bool TftpPingPongWrite(const char* address, int port, bool waitInPoll = false, int finalAckMs = 2000) {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, address, &server.sin_addr);
  timeval timeout{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::uint8_t out[TFTP_PACKET_BUFFER_SIZE];
  std::uint8_t in[TFTP_MAX_DATAGRAM];
  bool ok = true;
  for (int n = 0; n <= IMAGE_BLOCKS && ok; ++n) {
    int len = 0;
    if (n == 0) {
      len = BuildRequestPacket(out, TFTP_WRITE, TFTP_FILE_EXEC, "");
    } else {
      const TftpBlock* b = GetImageBlock(n);
      len = BuildDataPacket(out, static_cast<WORD>(n), b->data, b->length);
    }
    const int waitMs = n == IMAGE_BLOCKS ? finalAckMs : 2000;
    if (n == IMAGE_BLOCKS && !waitInPoll) {
      timeval last{waitMs / 1000, (waitMs % 1000) * 1000};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &last, sizeof last);
    }
    ::sendto(fd, out, static_cast<std::size_t>(len), 0, reinterpret_cast<sockaddr*>(&server), sizeof server);
    if (waitInPoll) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, waitMs) != 1) {
        ok = false;
        break;
      }
    }
    ssize_t got = ::recv(fd, in, sizeof in, waitInPoll ? MSG_DONTWAIT : 0);
    ok = got == 4 && in[1] == TFTP_OP_ACK && ((in[2] << 8) | in[3]) == n;
  }
  ::close(fd);
  return ok;
}
