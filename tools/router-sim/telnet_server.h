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
#include "tools/router-sim/sim_event_loop.h"
#include "tools/router-sim/sim_log.h"
#include "tools/router-sim/sim_options.h"
#include "tools/router-sim/telnet_codec.h"

namespace routersim {

class CTelnetServer {
 public:
  CTelnetServer(CSimEventLoop& loop, const SimOptions& options, CSimLog& log);
  ~CTelnetServer();
  CTelnetServer(const CTelnetServer&) = delete;
  CTelnetServer& operator=(const CTelnetServer&) = delete;

  bool Start(std::string& strError);
  int Port() const { return m_nPort; }
  // Called when --max-sessions sessions have ended.
  void SetOnAllSessionsDone(std::function<void()> fn) { m_onAllDone = std::move(fn); }

 private:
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
  std::string m_strTftpHost;  // the router's setting, kept across sessions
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
