#include "console/router_console.h"

#include <string.h>

#include <algorithm>
#include <cstring>

#include "console/console_errors.h"
#include "console/sjis_euc.h"
#include "console/telnet_socket.h"
#include "platform/dialog_view.h"
#include "platform/message_loop.h"
#include "platform/window.h"

namespace {

// The input messages an exchange throws away while it waits: key presses,
// left-button presses and commands.
bool IsDiscardedInput(UINT message) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      return true;
    default:
      return false;
  }
}

// The text converted from Shift_JIS to EUC-JP.
std::string EucFromSjis(const char* sjis) {
  std::string text = sjis;
  ConvertSjisToEuc(text.data());
  return text;
}

}  // namespace

CRouterConsole::CRouterConsole(const DeviceProfile& profile)
    : m_profile(profile),
      m_makeTransport([] { return std::make_unique<CTelnetSocket>(); }),
      m_strPrompt(profile.pszInitialPrompt),
      m_strVersion(profile.pszCommandSetVersion),
      m_strEucError(EucFromSjis(profile.pszSjisErrorText)),
      m_strEucPassword(EucFromSjis(profile.pszPasswordPrompt)),
      m_strEucMore(EucFromSjis(profile.pszSjisMoreText)) {
  m_sjisTable[0] = {PROMPT_ERROR, profile.pszSjisErrorText};
  m_sjisTable[1] = {PROMPT_PASSWORD, profile.pszPasswordPrompt};
  m_sjisTable[2] = {PROMPT_MORE, profile.pszSjisMoreText};
  m_sjisTable[3] = {PROMPT_END, nullptr};
  m_englishTable[0] = {PROMPT_ERROR, profile.pszEnglishErrorText};
  m_englishTable[1] = {PROMPT_PASSWORD, profile.pszPasswordPrompt};
  m_englishTable[2] = {PROMPT_MORE, profile.pszEnglishMoreText};
  m_englishTable[3] = {PROMPT_END, nullptr};
  m_eucTable[0] = {PROMPT_ERROR, m_strEucError.c_str()};
  m_eucTable[1] = {PROMPT_PASSWORD, m_strEucPassword.c_str()};
  m_eucTable[2] = {PROMPT_MORE, m_strEucMore.c_str()};
  m_eucTable[3] = {PROMPT_END, nullptr};
}

CRouterConsole::~CRouterConsole() { CloseConnection(); }

const PromptEntry* CRouterConsole::PromptTable(int language) const {
  switch (language) {
    case CONSOLE_LANG_ENGLISH: return m_englishTable;
    case CONSOLE_LANG_EUC: return m_eucTable;
    default: return m_sjisTable;
  }
}

// --- connection ----------------------------------------------------------------

int CRouterConsole::OpenConnection(HWND hOwner) {
  m_pTransport = m_makeTransport();
  int error = m_pTransport->OpenConsole(m_connect.address, m_nConsolePort, hOwner);
  if (error != 0) {
    m_pTransport.reset();
    return error;
  }
  m_hOwner = hOwner;
  ResetDialogue();
  return 0;
}

void CRouterConsole::CloseConnection() {
  // A reply timer left running would keep firing on the owner window.
  if (StopReplyTimer()) m_nReplyTimerId = 0;
  if (m_pTransport) {
    m_pTransport->CloseConsole();
    m_pTransport.reset();
  }
  m_hOwner = 0;
  // The passwords, and the last command line (a password, when the login
  // stopped there), are not kept past the connection.
  m_connect.WipePasswords();
  ::explicit_bzero(m_szCommand, sizeof m_szCommand);
  // An exchange still waiting could no longer end: it ends here.
  if (m_nExchangeState == EXCHANGE_WAITING) {
    m_nExchangeResult = ERR_OTHER;
    m_nExchangeState = EXCHANGE_DONE;
  }
}

void CRouterConsole::ResetDialogue() {
  if (StopReplyTimer()) m_nReplyTimerId = 0;
  m_nExchangeResult = 0;
  m_nReplyTimerId = 0;
  m_nExchangeState = EXCHANGE_DONE;
  m_nLanguage = CONSOLE_LANG_SJIS;
  m_strPrompt = m_profile.pszInitialPrompt;
  m_strGreeting.clear();
  m_firmwareRevision.reset();
}

// --- reply timer -----------------------------------------------------------------

bool CRouterConsole::StopReplyTimer() {
  if (m_nReplyTimerId == 0 || m_hOwner == 0 || !platform::MessageLoop::HasCurrent()) return true;
  return ::KillTimer(m_hOwner, m_nReplyTimerId) != FALSE;
}

void CRouterConsole::StartReplyTimer() {
  m_nReplyTimerId = m_hOwner == 0 ? 0 : ::SetTimer(m_hOwner, CONSOLE_REPLY_TIMER_ID, CONSOLE_REPLY_TIMEOUT_MS);
}

// --- exchanges -------------------------------------------------------------------

int CRouterConsole::RunCommand(unsigned id, int nArgs) {
  int error = BuildCommand(id, nArgs, m_strVersion.c_str(), m_szCommand);
  if (error != 0) return error;
  return SendAndWait(m_szCommand);
}

void CRouterConsole::BeginExchange() {
  m_nExchangeResult = 0;
  m_nExchangeState = EXCHANGE_STARTING;
  if (StopReplyTimer()) m_nReplyTimerId = 0;
  StartReplyTimer();
  m_nReplyCount = 0;
  m_szReply[0] = '\0';
  m_nExchangeState = EXCHANGE_WAITING;
}

int CRouterConsole::SendAndWait(const char* text) {
  BeginExchange();
  if (m_hOwner == 0) {
    // Without an owner window no reply timer runs, and a silent router
    // would keep the exchange waiting for ever.
    m_nExchangeResult = ERR_OTHER;
    m_nExchangeState = EXCHANGE_DONE;
    return m_nExchangeResult;
  }
  // Only a reply, an error event or the timer ends the exchange, so the
  // result of the send is not looked at.
  if (m_pTransport && text != nullptr) {
    m_bSecretExchange = ContainsPassword(text);
    Trace(true, text);
    m_pTransport->SendText(text, static_cast<int>(std::strlen(text)));
  }

  while (m_nExchangeState == EXCHANGE_WAITING) {
    platform::ServiceUi();
    MSG msg;
    if (!::PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE)) {
      ::WaitMessage();  // blocks until something arrives
      continue;
    }
    if (IsDiscardedInput(msg.message)) {
      ::PeekMessage(&msg, 0, 0, 0, PM_REMOVE);
      continue;
    }
    if (!::AfxPumpMessage()) {
      // The program is asked to end: stop waiting and leave the request for
      // the loop outside.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      m_nExchangeResult = ERR_OTHER;
      m_nExchangeState = EXCHANGE_DONE;
    }
  }
  return m_nExchangeResult;
}

int CRouterConsole::ScanPromptTable(int bErrors, const char* text, const PromptEntry* table) {
  if (text == nullptr || table == nullptr) return PROMPT_END;
  for (const PromptEntry* entry = table; entry->nKind != PROMPT_END; ++entry) {
    if (entry->nKind == PROMPT_ERROR && bErrors == 0) continue;
    if (entry->pszText != nullptr && std::strstr(text, entry->pszText) != nullptr) return entry->nKind;
  }
  return PROMPT_END;
}

int CRouterConsole::MatchReply(int bErrors, const char* text, int* pLanguage) const {
  if (text == nullptr) return PROMPT_END;
  // The echo of the command just sent is skipped.
  const char* start = text;
  if (const char* echo = std::strstr(text, m_szCommand)) start = echo + std::strlen(m_szCommand);

  static constexpr int kSearchOrder[] = {CONSOLE_LANG_SJIS, CONSOLE_LANG_ENGLISH, CONSOLE_LANG_EUC};
  for (int language : kSearchOrder) {
    int kind = ScanPromptTable(bErrors, start, PromptTable(language));
    if (kind != PROMPT_END) {
      if (pLanguage != nullptr) *pLanguage = language;
      return kind;
    }
  }
  // The console prompt counts anywhere, also before the echo.
  if (!m_strPrompt.empty() && std::strstr(text, m_strPrompt.c_str()) != nullptr) return MATCH_PROMPT;
  return PROMPT_END;
}

int CRouterConsole::OnConsoleData() {
  if (m_nExchangeState != EXCHANGE_WAITING || !m_pTransport) return 0;
  if (StopReplyTimer()) m_nReplyTimerId = 0;

  const char* text = m_pTransport->GetText();
  const int count = m_pTransport->GetTextCount();
  // What answers a password (an echo, typed back one byte at a time) is
  // never traced, not even masked: only that something came.
  if (count > 0)
    Trace(false, m_bSecretExchange ? std::string_view(CONSOLE_TRACE_MASK)
                                   : std::string_view(text, static_cast<std::size_t>(count)));
  for (int i = 0; i < count; ++i) {
    // The reply holds at most CONSOLE_REPLY_SIZE - 1 bytes and the NUL.
    if (m_nReplyCount >= CONSOLE_REPLY_SIZE - 1) {
      m_szReply[CONSOLE_REPLY_SIZE - 1] = '\0';
      m_nExchangeResult = ERR_OTHER;
      m_nExchangeState = EXCHANGE_DONE;
      return 0;
    }
    m_szReply[m_nReplyCount++] = text[i];
  }
  m_szReply[m_nReplyCount] = '\0';

  switch (MatchReply(0, m_szReply)) {
    case PROMPT_END:
      // The time limit counts from the last batch received.
      StartReplyTimer();
      break;
    case MATCH_PROMPT:
      m_nExchangeState = EXCHANGE_DONE;
      if (MatchReply(1, m_szReply) == PROMPT_ERROR) m_nExchangeResult = ERR_ROUTER_ERROR;
      break;
    default:
      // A password or pager prompt ends the exchange; the pager is not
      // answered.
      m_nExchangeState = EXCHANGE_DONE;
      break;
  }
  return 0;
}

bool CRouterConsole::ContainsPassword(std::string_view text) const {
  for (const std::string* pSecret : {&m_connect.loginPassword, &m_connect.adminPassword})
    if (!pSecret->empty() && text.find(*pSecret) != std::string_view::npos) return true;
  return false;
}

void CRouterConsole::Trace(bool bSent, std::string_view text) const {
  if (!m_trace) return;
  std::string strShown(text);
  for (const std::string* pSecret : {&m_connect.loginPassword, &m_connect.adminPassword}) {
    if (pSecret->empty()) continue;
    for (std::size_t at = 0; (at = strShown.find(*pSecret, at)) != std::string::npos;) {
      strShown.replace(at, pSecret->size(), CONSOLE_TRACE_MASK);
      at += sizeof CONSOLE_TRACE_MASK - 1;
    }
  }
  m_trace(bSent, strShown);
  std::fill(strShown.begin(), strShown.end(), '\0');
}

int CRouterConsole::OnReplyTimer() {
  if (StopReplyTimer()) m_nReplyTimerId = 0;
  if (m_nExchangeState == EXCHANGE_WAITING) {
    m_nExchangeResult = ERR_NO_ROUTER_REPLY;
    m_nExchangeState = EXCHANGE_DONE;
  }
  return 0;
}

int CRouterConsole::OnConsoleEvent(int nCode) {
  if (m_bOpen != 1) return 0;  // no prepared session (Connect included)
  if (m_nExchangeState == EXCHANGE_DONE) return nCode;
  m_nExchangeState = EXCHANGE_DONE;
  m_nExchangeResult = nCode;
  return 0;
}

void CRouterConsole::AbortExchange(int nCode) {
  if (m_nExchangeState != EXCHANGE_WAITING) return;
  if (StopReplyTimer()) m_nReplyTimerId = 0;
  m_nExchangeResult = nCode;
  m_nExchangeState = EXCHANGE_DONE;
}
