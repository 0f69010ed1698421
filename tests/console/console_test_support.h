// Test helpers of the console tests: the owner window that forwards the
// console messages to a session exactly as the dialogs do, a scripted TCP
// peer on loopback that plays the router's side, and a session subclass
// that opens a bare connection without the preparation script.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/router_console.h"
#include "platform/message_loop.h"
#include "platform/window.h"

namespace console_test {

// Forwards the console messages to the session the way the dialogs do,
// including their error-event steps, and records what it received.
class CTestOwner : public CWnd {
 public:
  struct Record {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };

  explicit CTestOwner(CRouterConsole* console = nullptr) : m_pConsole(console) { CreateHandle(); }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    m_records.push_back({message, wParam, lParam});
    if (m_pConsole == nullptr) return 0;
    if (message == WM_CONSOLE_EVENT && wParam == CONSOLE_EVENT_DATA) {
      m_pConsole->OnConsoleData();
    } else if ((message == WM_CONSOLE_EVENT || message == WM_CONSOLE_SOCKET_EVENT) &&
               wParam == CONSOLE_EVENT_ERROR) {
      int result = m_pConsole->OnConsoleEvent(static_cast<int>(lParam));
      if (result != 0) {
        if (result & 0x8000) m_pConsole->Disconnect();
        m_shown.push_back(result);
      }
    } else if (message == WM_TIMER && wParam == CONSOLE_REPLY_TIMER_ID) {
      m_pConsole->OnReplyTimer();
    }
    return 0;
  }

  int Count(UINT message, WPARAM wParam) const {
    int n = 0;
    for (const Record& r : m_records)
      if (r.message == message && r.wParam == wParam) ++n;
    return n;
  }
  int Count(UINT message, WPARAM wParam, LPARAM lParam) const {
    int n = 0;
    for (const Record& r : m_records)
      if (r.message == message && r.wParam == wParam && r.lParam == lParam) ++n;
    return n;
  }

  CRouterConsole* m_pConsole;
  std::vector<Record> m_records;
  std::vector<int> m_shown;  // codes the dialog would show
};

// A session whose connection can be opened without the script.
class CBareConsole : public CRouterConsole {
 public:
  int OpenBare(const std::string& address, unsigned port, HWND owner) {
    m_connect.address = address;
    SetConsolePort(port);
    return OpenConnection(owner);
  }
  // Marks the session prepared, as a successful Connect does.
  void MarkOpen() { m_bOpen = 1; }
  using CRouterConsole::Login;
  using CRouterConsole::ParseTftpHost;
  void SetReply(const std::string& text) {
    std::strncpy(m_szReply, text.c_str(), sizeof m_szReply - 1);
    m_szReply[sizeof m_szReply - 1] = '\0';
    m_nReplyCount = static_cast<int>(std::strlen(m_szReply));
  }
  void SetLanguage(int language) { m_nLanguage = language; }
  void SetCommandText(const char* text) {
    std::strncpy(m_szCommand, text, sizeof m_szCommand - 1);
  }
};

// Runs the message loop until the condition holds or the real time limit
// passes. Returns the condition.
template <typename Pred>
bool PumpUntil(Pred done, int realLimitMs = 10000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(realLimitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    MSG msg;
    if (::PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE)) {
      ::AfxPumpMessage();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return true;
}

// The router's side of one TCP connection on loopback, played by a thread
// from a list of steps. It records every byte it receives.
class CTestPeer {
 public:
  enum Kind { SEND, EXPECT, PAUSE, CLOSE, RESET, FLOOD, AWAIT };
  struct Step {
    Kind kind;
    std::string bytes;
    std::size_t count = 0;  // FLOOD: total bytes to send
    int ms = 0;
    const std::atomic<bool>* flag = nullptr;  // AWAIT: goes on once the test sets it
  };
  static Step Send(std::string b) { return {SEND, std::move(b)}; }
  static Step Expect(std::string b) { return {EXPECT, std::move(b)}; }
  static Step Pause(int ms) { return {PAUSE, {}, 0, ms}; }
  static Step Close() { return {CLOSE, {}}; }
  static Step Reset() { return {RESET, {}}; }
  static Step Flood(std::string pattern, std::size_t total) { return {FLOOD, std::move(pattern), total}; }
  // Waits (reading what comes) until the test sets the flag, e.g. once the
  // client has taken the bytes sent before: a reset drops unread data.
  static Step Await(const std::atomic<bool>& flag) { return {AWAIT, {}, 0, 0, &flag}; }

  explicit CTestPeer(unsigned port = 0) {
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 4) != 0) {
      m_error = "cannot listen";
      return;
    }
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
  }

  ~CTestPeer() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_conn >= 0) ::close(m_conn);
    if (m_listen >= 0) ::close(m_listen);
  }

  unsigned Port() const { return m_port; }

  void Run(std::vector<Step> steps) {
    m_thread = std::thread([this, steps = std::move(steps)] { Play(steps); });
  }

  std::string Received() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
  }
  std::string Error() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
  }
  bool Finished() const { return m_finished; }
  bool ClientClosed() const { return m_clientClosed; }

 private:
  void SetError(const std::string& e) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_error.empty()) m_error = e;
  }

  // Reads what is waiting (up to timeoutMs). False when the client closed.
  bool ReadSome(int timeoutMs) {
    pollfd p{m_conn, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return true;
    char buf[4096];
    ssize_t n = ::recv(m_conn, buf, sizeof buf, 0);
    if (n <= 0) {
      m_clientClosed = true;
      return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  bool SendAll(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size() && !m_stop) {
      pollfd p{m_conn, POLLOUT, 0};
      if (::poll(&p, 1, 20) <= 0) {
        if (!m_clientClosed) ReadSome(0);
        continue;
      }
      ssize_t n = ::send(m_conn, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EAGAIN) continue;
        return false;
      }
      done += static_cast<std::size_t>(n);
      if (!m_clientClosed) ReadSome(0);
    }
    return true;
  }

  void Play(const std::vector<Step>& steps) {
    pollfd lp{m_listen, POLLIN, 0};
    while (!m_stop && ::poll(&lp, 1, 20) <= 0) {
    }
    if (m_stop) return;
    m_conn = ::accept(m_listen, nullptr, nullptr);
    std::size_t expectFrom = 0;
    for (const Step& step : steps) {
      if (m_stop) break;
      switch (step.kind) {
        case SEND:
          if (!SendAll(step.bytes)) SetError("send failed");
          break;
        case FLOOD: {
          std::string chunk;
          while (chunk.size() < 8192) chunk += step.bytes;
          std::size_t sent = 0;
          while (sent < step.count && !m_stop) {
            std::size_t n = std::min(chunk.size(), step.count - sent);
            if (!SendAll(chunk.substr(0, n))) break;
            sent += n;
          }
          break;
        }
        case EXPECT: {
          auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          for (;;) {
            {
              std::lock_guard<std::mutex> lock(m_mutex);
              std::size_t at = m_received.find(step.bytes, expectFrom);
              if (at != std::string::npos) {
                expectFrom = at + step.bytes.size();
                break;
              }
            }
            if (m_stop || std::chrono::steady_clock::now() > until || !ReadSome(20)) {
              SetError("expected bytes never came: " + step.bytes);
              m_finished = true;
              return;
            }
          }
          break;
        }
        case PAUSE: {
          auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(step.ms);
          while (!m_stop && std::chrono::steady_clock::now() < until) ReadSome(5);
          break;
        }
        case AWAIT:
          while (!m_stop && !step.flag->load()) ReadSome(5);
          break;
        case CLOSE:
          ::shutdown(m_conn, SHUT_WR);
          break;
        case RESET: {
          linger l{1, 0};
          ::setsockopt(m_conn, SOL_SOCKET, SO_LINGER, &l, sizeof l);
          ::close(m_conn);
          m_conn = -1;
          m_finished = true;
          return;
        }
      }
    }
    m_finished = true;
    while (!m_stop && !m_clientClosed) ReadSome(20);
  }

  int m_listen = -1;
  int m_conn = -1;
  unsigned m_port = 0;
  std::thread m_thread;
  std::mutex m_mutex;
  std::string m_received;
  std::string m_error;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_finished{false};
  std::atomic<bool> m_clientClosed{false};
};

}  // namespace console_test
