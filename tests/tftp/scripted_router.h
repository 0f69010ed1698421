// A router stand-in on the test's own loop: a UDP socket on 127.0.0.1 that
// records every datagram it gets (with the loop's time) and answers through
// a script. Replies can be delayed on the loop's clock, and datagrams can be
// sent from another port or another loopback address.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/async_socket.h"
#include "platform/message_loop.h"
#include "platform/window.h"
#include "tests/support/udp_send_from.h"
#include "device/zbn30e_image.h"
#include "tftp/tftp_packets.h"

using Bytes = std::vector<std::uint8_t>;

inline Bytes Word2(int op, int n) {
  return {static_cast<std::uint8_t>(op >> 8), static_cast<std::uint8_t>(op), static_cast<std::uint8_t>(n >> 8),
          static_cast<std::uint8_t>(n)};
}
inline Bytes AckPacket(int block) { return Word2(TFTP_OP_ACK, block); }
inline Bytes DataPacket(int block, const Bytes& payload) {
  Bytes b = Word2(TFTP_OP_DATA, block);
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}
inline Bytes ErrorPacket(int code, const std::string& text, bool zero = true) {
  Bytes b = Word2(TFTP_OP_ERROR, code);
  b.insert(b.end(), text.begin(), text.end());
  if (zero) b.push_back(0);
  return b;
}
inline int Opcode(const Bytes& b) { return b.size() >= 2 ? (b[0] << 8) | b[1] : -1; }
inline int BlockOf(const Bytes& b) { return b.size() >= 4 ? (b[2] << 8) | b[3] : -1; }

struct RouterDatagram {
  Bytes bytes;
  std::int64_t atMs;
};

class CScriptedRouter : public CAsyncSocket {
 public:
  using Script = std::function<void(CScriptedRouter&, const Bytes&)>;

  CScriptedRouter() {
    Create(0, SOCK_DGRAM_KIND, FD_READ, "127.0.0.1");
    std::string address;
    GetSockName(address, m_nPort);
    m_timerWnd.m_pRouter = this;
    m_timerWnd.CreateHandle();
  }
  ~CScriptedRouter() override { m_timerWnd.DestroyHandle(); }

  UINT Port() const { return m_nPort; }
  void SetScript(Script script) { m_script = std::move(script); }

  void Reply(const Bytes& b) { SendTo(b.data(), static_cast<int>(b.size()), m_nPeerPort, "127.0.0.1"); }
  void ReplyAfter(UINT ms, const Bytes& b) {
    UINT_PTR id = m_nNextTimer++;
    m_delayed[id] = b;
    m_timerWnd.SetTimer(id, ms);
  }
  // Sends b to the engine from another socket bound to address:port (port 0:
  // any port).
  void SendFrom(const char* address, UINT port, const Bytes& b) {
    if (!SendUdpFrom(address, port, "127.0.0.1", m_nPeerPort, b)) ADD_FAILURE() << "cannot bind " << address << ":" << port;
  }

  void OnReceive(int) override {
    std::uint8_t buf[2048];
    std::string address;
    UINT port = 0;
    int n = ReceiveFrom(buf, sizeof buf, address, port);
    if (n < 0) return;
    m_nPeerPort = port;
    Bytes b(buf, buf + n);
    m_received.push_back({b, platform::MessageLoop::Current().GetClock().NowMs()});
    if (m_script) m_script(*this, b);
  }

  // Every datagram with opcode op (and block number, if given).
  std::vector<RouterDatagram> Got(int op, int block = -1) const {
    std::vector<RouterDatagram> out;
    for (const RouterDatagram& d : m_received)
      if (Opcode(d.bytes) == op && (block < 0 || BlockOf(d.bytes) == block)) out.push_back(d);
    return out;
  }
  // How many times DATA n has arrived so far, counting this one.
  int Copies(int op, int block) const { return static_cast<int>(Got(op, block).size()); }

  std::vector<RouterDatagram> m_received;
  UINT m_nPeerPort = 0;

 private:
  struct TimerWnd : CWnd {
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override {
      if (message == WM_TIMER) {
        KillTimer(wParam);
        auto it = m_pRouter->m_delayed.find(wParam);
        if (it != m_pRouter->m_delayed.end()) {
          m_pRouter->Reply(it->second);
          m_pRouter->m_delayed.erase(it);
        }
      }
      return 0;
    }
    CScriptedRouter* m_pRouter = nullptr;
  };

  UINT m_nPort = 0;
  Script m_script;
  TimerWnd m_timerWnd;
  std::map<UINT_PTR, Bytes> m_delayed;
  UINT_PTR m_nNextTimer = 100;
};

// The usual router: ACK 0 for the write request, ACK n for DATA n, keeping
// the image bytes it got. Returns false for a packet it did not handle.
inline bool AnswerWrite(CScriptedRouter& r, const Bytes& b, Bytes* image = nullptr) {
  if (Opcode(b) == TFTP_OP_WRQ) {
    r.Reply(AckPacket(0));
    return true;
  }
  if (Opcode(b) == TFTP_OP_DATA) {
    // Keep the bytes of the first copy of each block only.
    if (image != nullptr && r.Copies(TFTP_OP_DATA, BlockOf(b)) == 1) image->insert(image->end(), b.begin() + 4, b.end());
    r.Reply(AckPacket(BlockOf(b)));
    return true;
  }
  return false;
}
