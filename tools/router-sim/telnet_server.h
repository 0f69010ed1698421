// TELNET console server of the simulated router: one client at a time,
// option negotiation, echo, the command interpreter, the transcript of
// everything typed, and the connection faults.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tools/router-sim/console_interpreter.h"
#include "tools/router-sim/router_state.h"
#include "tools/router-sim/sim_event_loop.h"
#include "tools/router-sim/sim_log.h"
#include "tools/router-sim/sim_options.h"
#include "tools/router-sim/telnet_codec.h"

namespace routersim {

class CTelnetServer {
 public:
  CTelnetServer(CSimEventLoop& loop, const SimOptions& options, CSimLog& log, RouterState& state);
  ~CTelnetServer();
  CTelnetServer(const CTelnetServer&) = delete;
  CTelnetServer& operator=(const CTelnetServer&) = delete;

  bool Start(std::string& strError);
  int Port() const { return m_nPort; }
  // Called when --max-sessions sessions have ended.
  void SetOnAllSessionsDone(std::function<void()> fn) { m_onAllDone = std::move(fn); }

  // The router goes down (restart, offline): a session in progress is
  // reset; new connections are refused (the port is closed) or, with
  // --down-mode silent, wait unanswered in the backlog until Up().
  void Down();
  // Listens again (on the same port) and serves as before.
  bool Up(std::string& strError);
  bool IsDown() const { return m_bDown; }

 private:
  bool Listen(std::string& strError);
  void WatchListener();
  void OnAccept();
  void OnClientEvent(short nRevents);
  void OnClientData(std::string_view strBytes);
  void BeginSession();
  enum class CloseKind { GRACEFUL, RESET, PEER_CLOSED };
  void EndSession(CloseKind kind, const std::string& strWhy);
  void LingerClose(int fd);
  void CloseLingering(int fd);
  void QueueText(std::string_view strText);
  void QueueSequence(const std::string& strSequence);
  void Flush();
  void ScheduleFlush();
  void UpdatePollEvents();
  void AppendTranscript(std::string_view strBytes);
  void SendGarbagePrelude();

  CSimEventLoop& m_loop;
  const SimOptions& m_options;
  CSimLog& m_log;
  std::function<void()> m_onAllDone;
  int m_nListenFd = -1;
  int m_nPort = 0;
  FILE* m_pTranscript = nullptr;
  RouterState& m_router;  // the TFTP host setting and revision, kept across sessions
  bool m_bDown = false;
  int m_nOfflineLeft = 0;  // connections still to be reset at once (--offline-connects)
  int m_nSessionsEnded = 0;
  std::map<int, uint64_t> m_mapLingering;  // closed for writing, draining input: fd -> timer

  // Current session.
  int m_nFd = -1;
  std::unique_ptr<CTelnetCodec> m_pCodec;
  std::unique_ptr<CConsoleInterpreter> m_pInterpreter;
  int64_t m_nReceived = 0;  // console bytes received (after TELNET removal)
  bool m_bSegmented = false;
  std::deque<std::string> m_segments;  // output; each is one send() when segmented
  uint64_t m_nGapTimer = 0;
  bool m_bCloseWhenFlushed = false;
  bool m_bInputEnded = false;  // input is read and dropped
};

}  // namespace routersim
