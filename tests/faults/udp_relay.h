// A faulty link between the transfer engine and the simulated router: a UDP
// relay on the test's own loop. It owns 127.0.0.1:69 (where the engine sends
// everything), forwards each datagram to the router on 127.0.0.2:69 and each
// answer back to the engine from its own port 69. A rule decides, datagram
// by datagram, whether it is forwarded, lost, sent twice, held until the
// loop's clock reaches a given time, or held until the next datagram in the
// same direction has passed (reordered). Datagrams can also be slipped to
// the engine from any address and port.
//
// Holding runs on the loop's clock, so with a manual clock a datagram can be
// let through exactly 1 ms before or after the engine's time limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/async_socket.h"
#include "platform/message_loop.h"
#include "platform/window.h"
#include "scripted_router.h"
#include "tests/support/udp_send_from.h"

namespace faults {

enum class Direction { TO_ROUTER, TO_ENGINE };

struct RelayAction {
  enum Kind { FORWARD, DROP, DUPLICATE, HOLD_UNTIL, HOLD_FOR_NEXT };
  Kind kind = FORWARD;
  std::int64_t untilMs = 0;  // HOLD_UNTIL: loop clock time of the release
  static RelayAction Forward() { return {FORWARD, 0}; }
  static RelayAction Drop() { return {DROP, 0}; }
  static RelayAction Duplicate() { return {DUPLICATE, 0}; }
  static RelayAction HoldUntil(std::int64_t ms) { return {HOLD_UNTIL, ms}; }
  static RelayAction HoldForNext() { return {HOLD_FOR_NEXT, 0}; }
};

// One datagram as the relay saw it arrive.
struct RelayRecord {
  Direction dir;
  Bytes bytes;
  std::int64_t atMs;  // loop clock
  int copy;           // how many datagrams with this opcode and block went this way, this one included
  RelayAction::Kind action;
};

// A fixed pseudo-random decision for a key: true for about permille/1000 of
// all keys, always the same for the same key.
inline bool PseudoRandomHit(std::uint64_t key, int permille) {
  std::uint64_t z = key + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<int>(z % 1000) < permille;
}

class CUdpRelay : public CAsyncSocket {
 public:
  using Rule = std::function<RelayAction(CUdpRelay&, const RelayRecord&)>;

  CUdpRelay(const char* listenAddress = "127.0.0.1", UINT port = 69, const char* routerAddress = "127.0.0.2",
            UINT routerPort = 69)
      : m_strRouterAddress(routerAddress), m_nRouterPort(routerPort) {
    m_bOk = Create(port, SOCK_DGRAM_KIND, FD_READ, listenAddress) != FALSE;
    m_timerWnd.m_pRelay = this;
    m_timerWnd.CreateHandle();
  }
  ~CUdpRelay() override { m_timerWnd.DestroyHandle(); }

  bool Ok() const { return m_bOk; }
  void SetRule(Rule rule) { m_rule = std::move(rule); }

  // True while the router has answered fewer datagrams than it was given,
  // for at most a second of real time after the last one (the router may
  // rightly leave some unanswered).
  bool AwaitingRouter() const {
    return m_nOutstanding > 0 && std::chrono::steady_clock::now() - m_lastToRouter < std::chrono::seconds(1);
  }
  bool HoldsDatagrams() const { return !m_timed.empty() || !m_heldForNext[0].empty() || !m_heldForNext[1].empty(); }

  // Sends b to the engine from address:port (another socket; port 0: any).
  void SendToEngineFrom(const char* address, UINT port, const Bytes& b) const {
    if (!SendUdpFrom(address, port, m_strEngineAddress.c_str(), m_nEnginePort, b))
      ADD_FAILURE() << "cannot bind " << address << ":" << port;
  }
  // Sends b to the engine from the relay's own address and port, as if the
  // router had sent it.
  void SendToEngine(const Bytes& b) {
    SendTo(b.data(), static_cast<int>(b.size()), m_nEnginePort, m_strEngineAddress.c_str());
  }

  // Sends b to the engine from the relay's own address and port once the
  // loop's clock reaches atMs.
  void SendToEngineAt(std::int64_t atMs, const Bytes& b) { Hold(Direction::TO_ENGINE, b, atMs); }

  // How many datagrams with this opcode (and block) went in a direction.
  int Count(Direction dir, int op, int block = -1) const {
    int n = 0;
    for (const RelayRecord& r : m_records)
      if (r.dir == dir && Opcode(r.bytes) == op && (block < 0 || BlockOf(r.bytes) == block)) ++n;
    return n;
  }
  const std::vector<RelayRecord>& Records() const { return m_records; }
  // Where answers to the engine leave from; by default the relay's own
  // socket (the address and port the engine sends to).
  void AnswerFrom(const char* address, UINT port) {
    m_strAnswerAddress = address;
    m_nAnswerPort = port;
  }

  void OnReceive(int nErrorCode) override {
    if (nErrorCode != 0) return;
    std::uint8_t buf[2048];
    std::string address;
    UINT port = 0;
    int n = ReceiveFrom(buf, sizeof buf, address, port);
    if (n < 0) return;
    RelayRecord rec;
    if (address == m_strRouterAddress && port == m_nRouterPort) {
      rec.dir = Direction::TO_ENGINE;
      if (m_nOutstanding > 0) --m_nOutstanding;
    } else {
      rec.dir = Direction::TO_ROUTER;
      m_strEngineAddress = address;
      m_nEnginePort = port;
    }
    rec.bytes.assign(buf, buf + n);
    rec.atMs = platform::MessageLoop::Current().GetClock().NowMs();
    rec.copy = Count(rec.dir, Opcode(rec.bytes), BlockOf(rec.bytes)) + 1;
    RelayAction action = m_rule ? m_rule(*this, rec) : RelayAction::Forward();
    rec.action = action.kind;
    m_records.push_back(rec);
    switch (action.kind) {
      case RelayAction::FORWARD:
        Pass(rec.dir, rec.bytes);
        break;
      case RelayAction::DROP:
        break;
      case RelayAction::DUPLICATE:
        Pass(rec.dir, rec.bytes);
        Pass(rec.dir, rec.bytes);
        break;
      case RelayAction::HOLD_UNTIL:
        Hold(rec.dir, rec.bytes, action.untilMs);
        break;
      case RelayAction::HOLD_FOR_NEXT:
        m_heldForNext[Index(rec.dir)].push_back(rec.bytes);
        return;  // released after the next datagram that goes this way
    }
    if (action.kind != RelayAction::DROP) ReleaseHeldForNext(rec.dir);
  }

 private:
  static int Index(Direction dir) { return dir == Direction::TO_ROUTER ? 0 : 1; }

  void Hold(Direction dir, const Bytes& b, std::int64_t untilMs) {
    UINT_PTR id = m_nNextTimer++;
    m_timed[id] = {dir, b};
    std::int64_t wait = untilMs - platform::MessageLoop::Current().GetClock().NowMs();
    m_timerWnd.SetTimer(id, static_cast<UINT>(wait < 1 ? 1 : wait));
  }

  void Pass(Direction dir, const Bytes& b) {
    if (dir == Direction::TO_ROUTER) {
      ++m_nOutstanding;
      m_lastToRouter = std::chrono::steady_clock::now();
      SendTo(b.data(), static_cast<int>(b.size()), m_nRouterPort, m_strRouterAddress.c_str());
    } else if (m_strAnswerAddress.empty()) {
      SendToEngine(b);
    } else {
      SendToEngineFrom(m_strAnswerAddress.c_str(), m_nAnswerPort, b);
    }
  }
  void ReleaseHeldForNext(Direction dir) {
    std::vector<Bytes> held;
    held.swap(m_heldForNext[Index(dir)]);
    for (const Bytes& b : held) Pass(dir, b);
  }

  struct TimerWnd : CWnd {
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override {
      if (message != WM_TIMER) return 0;
      KillTimer(wParam);
      auto it = m_pRelay->m_timed.find(wParam);
      if (it != m_pRelay->m_timed.end()) {
        auto [dir, bytes] = it->second;
        m_pRelay->m_timed.erase(it);
        m_pRelay->Pass(dir, bytes);
      }
      return 0;
    }
    CUdpRelay* m_pRelay = nullptr;
  };

  bool m_bOk = false;
  std::string m_strRouterAddress;
  UINT m_nRouterPort;
  std::string m_strEngineAddress = "127.0.0.1";
  UINT m_nEnginePort = 0;
  std::string m_strAnswerAddress;
  UINT m_nAnswerPort = 0;
  Rule m_rule;
  std::vector<RelayRecord> m_records;
  int m_nOutstanding = 0;
  std::chrono::steady_clock::time_point m_lastToRouter;
  TimerWnd m_timerWnd;
  std::map<UINT_PTR, std::pair<Direction, Bytes>> m_timed;
  std::vector<Bytes> m_heldForNext[2];
  UINT_PTR m_nNextTimer = 100;
};

}  // namespace faults
