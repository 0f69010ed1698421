// The preparation script of the console session: log in, check the model,
// learn the language, become administrator, switch console information off;
// and the TFTP host setting ("show tftp", "tftp host").
#include <cstring>

#include "console/command_table.h"
#include "console/console_errors.h"
#include "console/router_console.h"
#include "console/sjis_euc.h"
#include "device/firmware_revision.h"
#include "platform/window.h"

namespace {

constexpr std::size_t kMaxHostWord = 255;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The console passes an administrator step (or the end of the login) when the
// exchange either completed or the console answered with its error text.
bool Completed(int result) { return result == 0 || result == ERR_ROUTER_ERROR; }

}  // namespace

// --- opening and closing ----------------------------------------------------------

int CRouterConsole::Connect(CWnd* pOwner, const ConnectParams& params) {
  if (m_bOpen == 1) Disconnect();
  if (m_pTransport) CloseConnection();

  m_connect.address = params.address;
  m_connect.loginPassword = params.loginPassword;
  m_connect.adminPassword = params.adminPassword;

  int error = OpenConnection(pOwner == nullptr ? 0 : pOwner->GetSafeHwnd());
  if (error != 0) return error;

  // The router speaks first: the first exchange only waits.
  error = Login();
  if (error == 0) error = CheckModel(m_profile.pszModelName);
  if (error == 0) error = DetectLanguage();
  if (error == 0) error = BecomeAdministrator();
  if (error == 0) error = ConsoleInfoOff();
  if (error != 0) {
    CloseConnection();
    return error;
  }
  m_bOpen = 1;
  return 0;
}

void CRouterConsole::Disconnect() {
  if (m_bOpen != 1) return;
  m_bOpen = 0;
  // Nothing is sent to the router; the connection is simply closed.
  CloseConnection();
}

void CRouterConsole::GetLocalAddress(std::string& strAddress) {
  if (m_pTransport)
    m_pTransport->GetLocalAddress(strAddress);
  else
    strAddress.clear();
}

// --- script steps ------------------------------------------------------------------

int CRouterConsole::Login() {
  // The login prompt, or without a login password the greeting; a router
  // that stays silent here still gets the password.
  int result = RunWait();
  if (result != 0 && result != ERR_NO_ROUTER_REPLY) return result;
  // Failing fast, a router that never said a word is not given a password.
  if (result == ERR_NO_ROUTER_REPLY && FailsFast() && !m_bHeardRouter) return result;
  // A router without a login password names its model in this greeting; the
  // reply to the (empty) password that follows holds only the prompt.
  m_strGreeting.assign(m_szReply);

  result = RunText(m_connect.loginPassword);
  if (!Completed(result)) return result;

  if (MatchReply(1, m_szReply) != MATCH_PROMPT) {
    // Refused: the router gets the password three times in all.
    for (int attempt = 0; attempt < 2; ++attempt) {
      result = RunText(m_connect.loginPassword);
      if (!Completed(result)) break;
    }
    return ERR_BAD_LOGIN_PASSWORD;
  }

  // The greeting after the login (or, without a login password, the one
  // before it) may show the firmware revision.
  m_firmwareRevision = FindFirmwareRevision(m_szReply);
  if (!m_firmwareRevision) m_firmwareRevision = FindFirmwareRevision(m_strGreeting);

  // The greeting's last line up to the end of the reply is the prompt.
  const char* found = std::strstr(m_szReply, m_strPrompt.c_str());
  if (found != nullptr) {
    for (const char* p = found; p > m_szReply;) {
      --p;
      if (*p == '\n') {
        m_strPrompt.assign(p + 1);
        break;
      }
    }
  }
  return 0;
}

int CRouterConsole::CheckModel(const char* model) {
  // The model name is in the login's reply (after a login prompt) or in the
  // greeting the first exchange received (without one).
  bool named = std::strstr(m_szReply, model) != nullptr || m_strGreeting.find(model) != std::string::npos;
  return named ? 0 : ERR_WRONG_MODEL;
}

int CRouterConsole::DetectLanguage() {
  // An unknown word makes the console answer with its error text, in its own
  // language and encoding.
  int result = RunDummy();
  if (!Completed(result)) return result;
  MatchReply(1, m_szReply, &m_nLanguage);
  return 0;
}

int CRouterConsole::BecomeAdministrator() {
  int result = RunAdministrator();
  if (result == ERR_ROUTER_ERROR) return ERR_ADMIN_BUSY;
  if (result != 0) return result;

  std::string::size_type mark = m_strPrompt.find(m_profile.cUserPromptMark);
  if (mark != std::string::npos) m_strPrompt[mark] = m_profile.cAdminPromptMark;

  result = RunText(m_connect.adminPassword);
  if (!Completed(result) && result != ERR_NO_ROUTER_REPLY) return result;
  // Success shows as the administrator prompt without any table text.
  return MatchReply(1, m_szReply) == MATCH_PROMPT ? 0 : ERR_BAD_ADMIN_PASSWORD;
}

int CRouterConsole::ConsoleInfoOff() { return RunConsoleInfo(0); }

// --- TFTP host setting ----------------------------------------------------------------

int CRouterConsole::ReadTftpHost(int& nMode, std::string& strAddress) {
  int result = RunShowTftp();
  if (result == ERR_OTHER && m_bReplyCut && m_bReplyComplete) {
    // Read to its prompt, but too long to hold: the setting is not known.
    nMode = TFTP_HOST_UNKNOWN;
    strAddress.clear();
    return 0;
  }
  if (result != 0) return result;
  ParseTftpHost(nMode, strAddress);
  return 0;
}

void CRouterConsole::ParseTftpHost(int& nMode, std::string& strAddress) const {
  std::string label;
  switch (m_nLanguage) {
    case CONSOLE_LANG_ENGLISH: label = m_profile.pszEnglishHostLabel; break;
    case CONSOLE_LANG_SJIS: label = m_profile.pszSjisHostLabel; break;
    default:
      label = m_profile.pszSjisHostLabel;
      ConvertSjisToEuc(label.data());
      break;
  }

  const char* found = std::strstr(m_szReply, label.c_str());
  if (found == nullptr) {
    // A reply gathered whole that lacks the label does not say "none".
    nMode = m_options.bWholeReplies ? TFTP_HOST_UNKNOWN : TFTP_HOST_NONE;
    strAddress.clear();
    return;
  }
  // The words are searched in the whole rest of the reply.
  const char* rest = found + label.size();
  if (std::strstr(rest, "NONE") != nullptr) {
    nMode = TFTP_HOST_NONE;
    strAddress.clear();
  } else if (std::strstr(rest, "ANY") != nullptr) {
    nMode = TFTP_HOST_ANY;
    strAddress.clear();
  } else {
    nMode = TFTP_HOST_ADDRESS;
    while (*rest != '\0' && IsBlank(*rest)) ++rest;
    const char* end = rest;
    while (*end != '\0' && !IsBlank(*end)) ++end;
    std::size_t length = static_cast<std::size_t>(end - rest);
    strAddress.assign(rest, length < kMaxHostWord ? length : kMaxHostWord);
  }
}

int CRouterConsole::SetTftpHost(int nMode, const std::string& strAddress) {
  return RunTftpHost(nMode, strAddress);
}

// --- command wrappers ------------------------------------------------------------------

int CRouterConsole::RunWait() { return RunCommand(CMD_WAIT, 0); }

int CRouterConsole::RunDummy() { return RunCommand(CMD_DUMMY, 0); }

int CRouterConsole::RunAdministrator() { return RunCommand(CMD_ADMINISTRATOR, 0); }

int CRouterConsole::RunShowTftp() { return RunCommand(CMD_SHOW_TFTP, 0); }

int CRouterConsole::RunText(const std::string& text) {
  CommandArg* args = FindCommandArgs(CMD_TEXT);
  if (args == nullptr) return ERR_OTHER;
  args[0].pszText = text.c_str();
  int result = RunCommand(CMD_TEXT, 1);
  args[0].pszText = nullptr;
  return result;
}

int CRouterConsole::RunConsoleInfo(int bOn) {
  CommandArg* args = FindCommandArgs(CMD_CONSOLE_INFO);
  if (args == nullptr) return ERR_OTHER;
  args[0].nValue = bOn;
  return RunCommand(CMD_CONSOLE_INFO, 1);
}

int CRouterConsole::RunTftpHost(int nMode, const std::string& address) {
  CommandArg* args = FindCommandArgs(CMD_TFTP_HOST);
  if (args == nullptr) return ERR_OTHER;
  args[0].nValue = nMode;
  args[1].pszText = address.c_str();
  int result = RunCommand(CMD_TFTP_HOST, 2);
  args[1].pszText = nullptr;
  return result;
}
