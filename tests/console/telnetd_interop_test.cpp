// The TELNET socket against a TELNET server written elsewhere: Debian's
// inetutils telnetd, run inetd-style on a loopback connection inside the
// test's private network namespace, with a login program that prints a
// known text.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "console/telnet_socket.h"
#include "console_test_support.h"

namespace {

using console_test::CTestOwner;
using console_test::PumpUntil;

constexpr const char* kTelnetd = "/usr/sbin/telnetd";
// Goes into a single-quoted printf format in the login script, so it must hold no quote, percent
// sign or backslash.
constexpr const char* kGreeting = "ZB-TEST login text 4711";

class CCountingTelnet : public CTelnetSocket {
 public:
  int m_nReceives = 0;

 protected:
  // Counts before handing on to the base class, which does the receiving; the count is how the
  // test sees whether traffic goes on.
  void OnReceive(int nErrorCode) override {
    ++m_nReceives;
    CTelnetSocket::OnReceive(nErrorCode);
  }
};

class CTextOwner : public CTestOwner {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    CTestOwner::WindowProc(message, wParam, lParam);
    // The text is copied while the event is handled, as the next batch replaces it. m_pSocket has
    // to be set before Open.
    if (message == WM_CONSOLE_EVENT && wParam == CONSOLE_EVENT_DATA)
      m_text.append(m_pSocket->GetText(), static_cast<std::size_t>(m_pSocket->GetTextCount()));
    return 0;
  }
  CTelnetSocket* m_pSocket = nullptr;
  std::string m_text;
};

TEST(TelnetdInterop, NegotiationSettlesAndTheLoginTextArrives) {
  if (access(kTelnetd, X_OK) != 0) GTEST_SKIP() << "inetutils telnetd is not installed";

  char scriptPath[] = "/tmp/zb-console-login-XXXXXX";
  int scriptFd = mkstemp(scriptPath);
  ASSERT_GE(scriptFd, 0);
  // The doubled backslashes leave \r\n for the shell's printf to expand. The sleep keeps the login
  // program alive, and the connection with it, past the 500 ms of quiet measured below.
  std::string script = std::string("#!/bin/sh\nprintf '") + kGreeting + "\\r\\n'\nexec sleep 5\n";
  ASSERT_EQ(write(scriptFd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
  // Closed before the server runs it: Linux refuses to execute a file still open for writing.
  // mkstemp also gives no execute permission, hence the chmod.
  close(scriptFd);
  chmod(scriptPath, 0700);

  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t len = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);

  platform::MessageLoop loop;
  CTextOwner owner;
  CCountingTelnet socket;
  owner.m_pSocket = &socket;
  socket.SetPort(ntohs(a.sin_port));
  ASSERT_EQ(socket.Open(3, 0, "127.0.0.1", owner.GetSafeHwnd()), 0);

  // The listener is already queueing connections, so the client can connect before accept is
  // called, all in one thread.
  int conn = accept(listener, nullptr, nullptr);
  ASSERT_GE(conn, 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(conn, 0);
    dup2(conn, 1);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    execl(kTelnetd, kTelnetd, "-h", "-E", scriptPath, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(conn);
  close(listener);

  bool greeted = PumpUntil([&] { return owner.m_text.find(kGreeting) != std::string::npos; }, 15000);
  int receivesAtGreeting = socket.m_nReceives;
  // No negotiation loop: once the login program has spoken, the line stays
  // quiet.
  PumpUntil([] { return false; }, 500);
  int receivesAfter = socket.m_nReceives;
  // All cleanup comes before the first ASSERT below, which returns from the test on failure and
  // would otherwise leave the server process and the script behind.
  socket.Disconnect(3);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  unlink(scriptPath);

  ASSERT_TRUE(greeted) << "text seen: " << owner.m_text;
  EXPECT_LT(receivesAtGreeting, 20);
  EXPECT_EQ(receivesAfter, receivesAtGreeting);
  EXPECT_EQ(owner.Count(WM_CONSOLE_SOCKET_EVENT, CONSOLE_EVENT_ERROR), 0);
  EXPECT_EQ(owner.Count(WM_CONSOLE_EVENT, CONSOLE_EVENT_ERROR), 0);
}

}  // namespace
