// The session reaches its console only through IConsoleTransport: here it
// runs over a transport that is not TELNET at all and has no socket, a line
// console whose router side is a list of answers, one per command line
// received, handed over in small pieces.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/console_errors.h"
#include "console/router_console.h"
#include "console_test_support.h"

namespace {

using console_test::CBareConsole;
using console_test::CTestOwner;

constexpr UINT WM_ANSWER_NEXT = WM_USER + 77;

struct Answer {
  std::string text;  // handed over in pieces of at most 5 bytes
  int error = 0;     // else: this error event instead of text
};

// What the transports made by one session did.
struct TransportLog {
  std::vector<std::string> opened;  // "address:port"
  std::vector<std::string> sent;
  int closed = 0;
};

class CScriptedLineTransport : public CWnd, public IConsoleTransport {
 public:
  CScriptedLineTransport(TransportLog& log, std::vector<Answer> answers) : m_log(log), m_answers(std::move(answers)) {
    CreateHandle();
  }
  ~CScriptedLineTransport() override { DestroyHandle(); }

  int OpenConsole(const std::string& address, unsigned port, HWND owner) override {
    m_log.opened.push_back(address + ":" + std::to_string(port));
    m_hOwner = owner;
    return 0;
  }
  void CloseConsole() override {
    ++m_log.closed;
    m_hOwner = 0;
  }
  int SendText(const void* bytes, int length) override {
    m_log.sent.emplace_back(static_cast<const char*>(bytes), static_cast<std::size_t>(length));
    PostMessage(WM_ANSWER_NEXT);
    return 0;
  }
  int GetTextCount() const override { return static_cast<int>(m_strText.size()); }
  const char* GetText() const override { return m_strText.c_str(); }
  void GetLocalAddress(std::string& address) override { address = "127.0.0.9"; }
  bool WasRefused() const override { return false; }

  LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
    if (message != WM_ANSWER_NEXT || m_hOwner == 0 || m_nNext >= m_answers.size()) return 0;
    const Answer& answer = m_answers[m_nNext++];
    if (answer.error != 0) {
      ::SendMessage(m_hOwner, WM_CONSOLE_EVENT, CONSOLE_EVENT_ERROR, answer.error);
      return 0;
    }
    for (std::size_t at = 0; at < answer.text.size() && m_hOwner != 0; at += 5) {
      m_strText = answer.text.substr(at, 5);
      ::SendMessage(m_hOwner, WM_CONSOLE_EVENT, CONSOLE_EVENT_DATA, 0);
    }
    return 0;
  }

 private:
  TransportLog& m_log;
  std::vector<Answer> m_answers;
  std::size_t m_nNext = 0;
  HWND m_hOwner = 0;
  std::string m_strText;
};

TEST(ConsoleTransport, TheSessionRunsOverAnyTransport) {
  platform::MessageLoop loop;
  TransportLog log;
  CBareConsole console;
  CTestOwner owner(&console);
  console.SetTransportFactory([&log] {
    return std::make_unique<CScriptedLineTransport>(
        log, std::vector<Answer>{{"zbdummy\r\nError: Unknown command\r\n> "},
                                 {"show tftp\r\nPermitted host: 127.0.0.9\r\n> "},
                                 {"", ERR_TELNET_RECV}});
  });

  ASSERT_EQ(console.OpenBare("127.0.0.1", 0, owner.GetSafeHwnd()), 0);
  EXPECT_EQ(log.opened, std::vector<std::string>{"127.0.0.1:0"});
  ASSERT_NE(console.GetSocket(), nullptr);

  EXPECT_EQ(console.SendAndWait("zbdummy\r"), ERR_ROUTER_ERROR);
  EXPECT_STREQ(console.GetReply(), "zbdummy\r\nError: Unknown command\r\n> ");
  EXPECT_EQ(console.SendAndWait("show tftp\r"), 0);
  EXPECT_STREQ(console.GetReply(), "show tftp\r\nPermitted host: 127.0.0.9\r\n> ");
  std::string local;
  console.GetLocalAddress(local);
  EXPECT_EQ(local, "127.0.0.9");

  // An error event of the transport ends the waiting exchange with its code.
  console.MarkOpen();
  EXPECT_EQ(console.SendAndWait("x\r"), ERR_TELNET_RECV);
  EXPECT_EQ(log.sent, (std::vector<std::string>{"zbdummy\r", "show tftp\r", "x\r"}));
  EXPECT_TRUE(owner.m_shown.empty());

  console.Disconnect();
  EXPECT_EQ(log.closed, 1);
  EXPECT_EQ(console.GetSocket(), nullptr);
}

}  // namespace
