/*
 * Turns console input bytes into the text the router sends back, with the answer to each byte
 * depending on the session's state. Greeting picks the first state, so it comes before Feed, which
 * pushes bytes through OnByte. Finished lines go to OnLine, which checks a password or hands the
 * line to RunCommand. Listings pass through EmitLines, which can park the remainder in
 * m_pendingLines and enter the pager until the next key. Login, admin mode and pager belong to one
 * session, while the TFTP host and revision live in the shared m_router.
 */
#include "tools/router-sim/console_interpreter.h"

#include <sstream>
#include <vector>

namespace routersim {

namespace {

constexpr size_t MAX_LINE = 1024;  // longer input lines are cut

std::vector<std::string> SplitWords(const std::string& strLine) {
  std::vector<std::string> vecWords;
  std::istringstream in(strLine);
  std::string strWord;
  while (in >> strWord) vecWords.push_back(strWord);
  return vecWords;
}

// Bytes that are not valid Shift_JIS: a lead byte with a bad trail byte, a
// user-defined lead byte, 0xFD to 0xFF, and a lead byte cut off by the line end.
constexpr std::string_view BAD_SJIS_LINE = "\x83\x7f\xf0\x40\xfd\xfe\xff\x82\r\n";

}  // namespace

CConsoleInterpreter::CConsoleInterpreter(const SimOptions& options, RouterState& state)
    : m_options(options), m_texts(TextsFor(options.language)), m_router(state) {}

std::string CConsoleInterpreter::CurrentPrompt() const {
  std::string strPrompt = m_options.strPrompt;
  if (m_bAdmin) {
    // Only the first '>' changes, so "> " becomes "# "; a prompt without '>' looks the same in
    // both modes.
    size_t n = strPrompt.find('>');
    if (n != std::string::npos) strPrompt[n] = '#';
  }
  return strPrompt;
}

std::string CConsoleInterpreter::RevisionText() const {
  if (!m_options.bShowRevision) return std::string();
  return (m_options.bRevisionSpace ? " Rev. " : " Rev.") + m_router.strRevision;
}

std::string CConsoleInterpreter::Banner() const {
  return "QUARNE " + m_options.strModel + RevisionText() + "\r\n\r\n" + CurrentPrompt();
}

std::string CConsoleInterpreter::Greeting() {
  std::string strOut;
  if (m_options.setGarbage.count("nul-flood")) strOut.append(4096, '\0');
  if (m_options.setGarbage.count("long-line")) strOut.append(10000, 'z');
  if (m_options.bLoginPrompt) {
    m_state = State::LOGIN_PASSWORD;
    strOut += "\r\nPassword:";
  } else {
    m_state = State::COMMAND;
    strOut += "\r\n" + Banner();
    // Without a login prompt the banner already counts as the login answer, so silence starts here
    // instead of in OnLine.
    if (m_options.bSilentAfterLogin) m_bSilent = true;
  }
  return strOut;
}

std::string CConsoleInterpreter::Feed(std::string_view strInput) {
  // Nothing resets m_bSilent, so once it is set the session swallows its input for good.
  if (m_bSilent) return std::string();
  std::string strOut;
  for (char c : strInput) {
    if (m_state == State::CLOSED) break;
    OnByte(c, strOut);
    if (m_bSilent) break;  // the login answer is the last thing said
  }
  return strOut;
}

void CConsoleInterpreter::OnByte(char c, std::string& strOut) {
  // The flag outlives a Feed call, so a CR ending one chunk and an LF starting the next still
  // count as one line end.
  if (m_bSkipLineFeed) {
    m_bSkipLineFeed = false;
    if (c == '\n' || c == '\0') return;  // the rest of a CR LF or CR NUL line end
  }
  if (m_state == State::PAGER) {
    // In the pager a single byte is the whole answer and never reaches m_strLine. Without the
    // flag, the LF after an Enter would run as an empty command and add a second prompt.
    if (c == '\r') m_bSkipLineFeed = true;
    ContinuePager(c, strOut);
    return;
  }
  if (c == '\r' || c == '\n') {
    if (c == '\r') m_bSkipLineFeed = true;
    strOut += "\r\n";
    m_nLineEchoed += 2;
    std::string strLine;
    // The swap empties m_strLine before the line is handled, so the next line starts clean
    // whatever state OnLine leaves behind.
    strLine.swap(m_strLine);
    OnLine(std::move(strLine), strOut);
    m_nLineEchoed = 0;
    return;
  }
  if (c == '\b' || c == '\x7f') {
    if (!m_strLine.empty()) {
      m_strLine.pop_back();
      if (EchoOn()) {
        strOut += "\b \b";
        // The count is of bytes sent, not of characters left on the line, so erasing one raises it
        // by three.
        m_nLineEchoed += 3;
      }
    }
    return;
  }
  if (c == '\0') return;
  // Bytes beyond the limit are dropped from the line but still echoed and counted, so the echo can
  // be longer than the stored command.
  if (m_strLine.size() < MAX_LINE) m_strLine += c;
  if (EchoOn()) {
    strOut += c;
    ++m_nLineEchoed;
  }
}

void CConsoleInterpreter::OnLine(std::string strLine, std::string& strOut) {
  switch (m_state) {
    case State::LOGIN_PASSWORD:
      if (strLine == m_options.strLoginPassword) {
        m_state = State::COMMAND;
        strOut += Banner();
        if (m_options.bSilentAfterLogin) m_bSilent = true;
      } else if (++m_nLoginFailures >= m_options.nLoginAttempts) {
        m_state = State::CLOSED;
      } else {
        strOut += "Password:";
      }
      return;
    case State::ADMIN_PASSWORD:
      // The state returns to COMMAND whether or not the password fits; a wrong one is not counted
      // and leaves the session open.
      m_state = State::COMMAND;
      if (strLine == m_options.strAdminPassword) {
        m_bAdmin = true;
        strOut += CurrentPrompt();
      } else {
        EmitError(m_texts.strBadAdminPassword, strOut);
      }
      return;
    case State::COMMAND:
      RunCommand(strLine, strOut);
      return;
    // Feed and OnByte already divert these two states, so no line arrives here in them.
    case State::PAGER:
    case State::CLOSED:
      return;
  }
}

void CConsoleInterpreter::EmitError(std::string_view strText, std::string& strOut) {
  strOut += strText;
  strOut += "\r\n";
  if (m_options.setGarbage.count("bad-sjis")) strOut += BAD_SJIS_LINE;
  strOut += CurrentPrompt();
}

std::string CConsoleInterpreter::ShowTftpBody() const {
  std::string strValue;
  // A configured word size overrides the real setting: 20 shows twenty nines. Otherwise the
  // keywords, stored in lower case, are shown in capitals.
  if (m_options.nTftpHostWordSize > 0) {
    strValue.assign(static_cast<size_t>(m_options.nTftpHostWordSize), '9');
  } else if (m_router.strTftpHost == "none") {
    strValue = "NONE";
  } else if (m_router.strTftpHost == "any") {
    strValue = "ANY";
  } else {
    strValue = m_router.strTftpHost;
  }
  return std::string(m_texts.strTftpHostLabel) + strValue;
}

std::string CConsoleInterpreter::ShowConfigLines() const {
  std::ostringstream out;
  out << "# " << m_options.strModel << RevisionText() << "\r\n";
  out << "console info on\r\n";
  out << "tftp host " << m_router.strTftpHost << "\r\n";
  out << "ip lan1 address 192.168.0.1/24\r\n";
  // With the four lines above this makes 50, enough to fill several pages. Each ends in CR LF,
  // which the splitting in RunCommand depends on.
  for (int i = 1; i <= 46; ++i) out << "ip filter " << (100 + i) << " pass * * udp * " << (1000 + i) << "\r\n";
  return out.str();
}

void CConsoleInterpreter::EmitLines(std::deque<std::string> lines, std::string& strOut) {
  int nPage = m_options.nPageLines;
  int nShown = 0;
  while (!lines.empty()) {
    // The test comes before the next line is sent, so a listing that exactly fills a page never
    // pauses. With 50 lines and a page of 20 the pauses come after 20 and 40; a page size of 0
    // turns paging off.
    if (nPage > 0 && nShown == nPage) {
      m_pendingLines = std::move(lines);
      m_state = State::PAGER;
      strOut += m_texts.strMore;
      return;
    }
    strOut += lines.front();
    lines.pop_front();
    ++nShown;
  }
  strOut += CurrentPrompt();
}

void CConsoleInterpreter::ContinuePager(char c, std::string& strOut) {
  strOut += "\r\n";
  // COMMAND has to be set before EmitLines runs, because EmitLines may switch back to PAGER for
  // the following page.
  m_state = State::COMMAND;
  std::deque<std::string> lines;
  lines.swap(m_pendingLines);
  if (c == 'q' || c == 'Q') {
    strOut += CurrentPrompt();
    return;
  }
  EmitLines(std::move(lines), strOut);
}

void CConsoleInterpreter::RunCommand(const std::string& strLine, std::string& strOut) {
  std::vector<std::string> w = SplitWords(strLine);
  if (w.empty()) {
    strOut += CurrentPrompt();
    return;
  }
  std::string strWords;
  // Rejoining with single spaces lets a refused command match however the user spaced it. Refusals
  // are tested first, so they also cover "administrator" and "exit".
  for (const std::string& word : w) strWords += (strWords.empty() ? "" : " ") + word;
  for (const std::string& refused : m_options.vecRefused) {
    if (strWords == refused) {
      EmitError(m_texts.strBadParameter, strOut);
      return;
    }
  }
  if (w.size() == 1 && w[0] == "administrator") {
    if (m_options.bAdminBusy) {
      EmitError(m_texts.strAdminBusy, strOut);
      return;
    }
    m_state = State::ADMIN_PASSWORD;
    strOut += "Password:";
    return;
  }
  if (w.size() == 3 && w[0] == "console" && w[1] == "info" && (w[2] == "on" || w[2] == "off")) {
    // Accepted but not stored: "show config" goes on listing "console info on".
    strOut += CurrentPrompt();
    return;
  }
  if (w.size() == 2 && w[0] == "show" && w[1] == "tftp") {
    std::string strBody = ShowTftpBody() + "\r\n";
    std::string strPrompt = CurrentPrompt();
    std::deque<std::string> lines;
    if (m_options.nReplySize >= 0) {
      // Pad so that echo + body + prompt is exactly the asked size.
      size_t nBase = m_nLineEchoed + strBody.size() + strPrompt.size();
      size_t nWanted = static_cast<size_t>(m_options.nReplySize);
      if (nWanted > nBase) {
        size_t nPad = nWanted - nBase;
        // The shortest filler line is a bare CR LF, so a single missing byte becomes a space
        // inside the body line instead.
        if (nPad == 1) {
          strBody.insert(strBody.size() - 2, " ");
        } else {
          while (nPad > 0) {
            size_t nLine = std::min<size_t>(nPad, 80);
            // A pad of 81 gives lines of 79 and 2 bytes; 80 and 1 would make nLine - 2 wrap around
            // in the next round.
            if (nPad - nLine == 1) --nLine;  // never leave a single byte over
            lines.push_back(std::string(nLine - 2, '=') + "\r\n");
            nPad -= nLine;
          }
        }
      }
    }
    lines.push_back(strBody);
    EmitLines(std::move(lines), strOut);
    return;
  }
  if (w.size() == 2 && w[0] == "show" && w[1] == "config") {
    std::deque<std::string> lines;
    std::string strAll = ShowConfigLines();
    size_t nStart = 0;
    while (nStart < strAll.size()) {
      // Without a closing CR LF, npos + 2 would wrap to 1 and send the scan back to the start.
      size_t nEnd = strAll.find("\r\n", nStart) + 2;
      lines.push_back(strAll.substr(nStart, nEnd - nStart));
      nStart = nEnd;
    }
    EmitLines(std::move(lines), strOut);
    return;
  }
  if (w.size() >= 2 && w[0] == "tftp" && w[1] == "host") {
    if (!m_bAdmin) {
      EmitError(m_texts.strNeedAdmin, strOut);
      return;
    }
    if (w.size() != 3 || (w[2] != "none" && w[2] != "any" && !IsDottedAddress(w[2]))) {
      EmitError(m_texts.strBadParameter, strOut);
      return;
    }
    m_router.strTftpHost = w[2];
    // Called after the assignment so that onChanged sees the new value.
    m_router.Changed();
    strOut += CurrentPrompt();
    return;
  }
  if (w.size() == 1 && (w[0] == "exit" || w[0] == "quit")) {
    // In admin mode the first "exit" only drops the privilege; a second one closes the session.
    if (m_bAdmin) {
      m_bAdmin = false;
      strOut += CurrentPrompt();
    } else {
      m_state = State::CLOSED;
    }
    return;
  }
  EmitError(m_texts.strUnknownCommand, strOut);
}

}  // namespace routersim
