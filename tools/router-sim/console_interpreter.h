// Command interpreter of the simulated console: login, echo, commands and
// the pager. Pure byte logic: it takes the console input (TELNET commands
// already removed) and returns the text to send; the TELNET server around
// it handles the connection.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "tools/router-sim/console_texts.h"
#include "tools/router-sim/router_state.h"
#include "tools/router-sim/sim_options.h"

namespace routersim {

class CConsoleInterpreter {
 public:
  enum class State { LOGIN_PASSWORD, COMMAND, ADMIN_PASSWORD, PAGER, CLOSED };

  CConsoleInterpreter(const SimOptions& options, RouterState& state);

  // What the console says on its own when a client connects.
  std::string Greeting();
  // Feeds console input; returns the output it causes.
  std::string Feed(std::string_view strInput);

  State GetState() const { return m_state; }
  bool IsAdmin() const { return m_bAdmin; }
  bool WantsClose() const { return m_state == State::CLOSED; }
  std::string CurrentPrompt() const;
  std::string Banner() const;
  // " Rev. 3.01.07", " Rev.3.01.07" or nothing, as the router shows it.
  std::string RevisionText() const;

 private:
  void OnByte(char c, std::string& strOut);
  void OnLine(std::string strLine, std::string& strOut);
  void RunCommand(const std::string& strLine, std::string& strOut);
  void EmitLines(std::deque<std::string> lines, std::string& strOut);
  void ContinuePager(char c, std::string& strOut);
  void EmitError(std::string_view strText, std::string& strOut);
  std::string ShowTftpBody() const;
  std::string ShowConfigLines() const;
  bool EchoOn() const { return m_state == State::COMMAND; }

  const SimOptions& m_options;
  const ConsoleTexts& m_texts;
  RouterState& m_router;  // shared by all sessions of one router
  State m_state = State::LOGIN_PASSWORD;
  bool m_bAdmin = false;
  bool m_bSilent = false;
  bool m_bSkipLineFeed = false;
  int m_nLoginFailures = 0;
  std::string m_strLine;
  size_t m_nLineEchoed = 0;  // echo bytes sent for the line being typed
  std::deque<std::string> m_pendingLines;  // held back by the pager
};

}  // namespace routersim
