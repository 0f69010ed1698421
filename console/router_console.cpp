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

// The order the prompt tables are searched in.
constexpr int kSearchOrder[] = {CONSOLE_LANG_SJIS, CONSOLE_LANG_ENGLISH, CONSOLE_LANG_EUC};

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
  if (m_nExchangeState == EXCHANGE_WAITING) EndExchange(ERR_OTHER);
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
  m_bHeardRouter = false;
}

// --- reply timer -----------------------------------------------------------------

bool CRouterConsole::StopReplyTimer() {
  if (m_nReplyTimerId == 0 || m_hOwner == 0 || !platform::MessageLoop::HasCurrent()) return true;
  return ::KillTimer(m_hOwner, m_nReplyTimerId) != FALSE;
}

void CRouterConsole::StartReplyTimer(UINT nMs) {
  m_nReplyWaitMs = nMs;
  m_nReplyTimerId = m_hOwner == 0 ? 0 : ::SetTimer(m_hOwner, CONSOLE_REPLY_TIMER_ID, nMs);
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
  // Failing fast, a router that has not spoken yet is given the first
  // word's time.
  StartReplyTimer(FailsFast() && !m_bHeardRouter ? m_options.nFirstWordTimeoutMs : CONSOLE_REPLY_TIMEOUT_MS);
  m_nReplyCount = 0;
  m_szReply[0] = '\0';
  m_bReplyCut = false;
  m_bReplyComplete = false;
  m_nPagesAnswered = 0;
  m_nReplyBytes = 0;
  m_nExchangeState = EXCHANGE_WAITING;
}

int CRouterConsole::SendAndWait(const char* text) {
  BeginExchange();
  if (m_hOwner == 0) {
    // Without an owner window no reply timer runs, and a silent router
    // would keep the exchange waiting for ever.
    EndExchange(ERR_OTHER);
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
      EndExchange(ERR_OTHER);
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

const char* CRouterConsole::AfterEcho(const char* text) const {
  const char* echo = std::strstr(text, m_szCommand);
  return echo == nullptr ? text : echo + std::strlen(m_szCommand);
}

int CRouterConsole::MatchReply(int bErrors, const char* text, int* pLanguage) const {
  if (text == nullptr) return PROMPT_END;
  // The echo of the command just sent is skipped.
  const char* start = AfterEcho(text);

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
  if (count > 0) {
    Trace(false, m_bSecretExchange ? std::string_view(CONSOLE_TRACE_MASK)
                                   : std::string_view(text, static_cast<std::size_t>(count)));
    m_bHeardRouter = true;
  }
  if (!AppendToReply(text, count)) return 0;

  int nKind = MatchReply(0, m_szReply);
  if (nKind == PROMPT_MORE && m_options.bWholeReplies) {
    // The pager prompts are taken out of the reply; the pager waits for its
    // key only when nothing else ends the reply.
    while (nKind == PROMPT_MORE && ErasePagerPrompt()) nKind = MatchReply(0, m_szReply);
    if (nKind == PROMPT_END) {
      AnswerPager();
      return 0;
    }
  }
  if (nKind == PROMPT_END) {
    // The time limit counts from the last batch received.
    StartReplyTimer();
  } else {
    // The console prompt, or a password or pager prompt, ends the exchange.
    m_bReplyComplete = true;
    if (m_bReplyCut) {
      EndExchange(ERR_OTHER);  // read to its end, but too long to hold
    } else {
      EndExchange(nKind == MATCH_PROMPT && MatchReply(1, m_szReply) == PROMPT_ERROR ? ERR_ROUTER_ERROR : 0);
    }
  }
  return 0;
}

bool CRouterConsole::AppendToReply(const char* text, int count) {
  for (int i = 0; i < count; ++i) {
    // The reply holds at most CONSOLE_REPLY_SIZE - 1 bytes and the NUL.
    if (m_nReplyCount >= CONSOLE_REPLY_SIZE - 1) {
      if (!m_options.bWholeReplies) {
        m_szReply[CONSOLE_REPLY_SIZE - 1] = '\0';
        EndExchange(ERR_OTHER);
        return false;
      }
      KeepReplyTail();
    }
    m_szReply[m_nReplyCount++] = text[i];
  }
  m_szReply[m_nReplyCount] = '\0';
  m_nReplyBytes += count;
  if (m_options.bWholeReplies && m_nReplyBytes > CONSOLE_MAX_REPLY_BYTES) {
    // A reply without end: given up.
    EndExchange(ERR_OTHER);
    return false;
  }
  return true;
}

void CRouterConsole::KeepReplyTail() {
  // Enough to find the prompt that ends the reply.
  constexpr int nKept = CONSOLE_REPLY_SIZE / 2;
  std::memmove(m_szReply, m_szReply + m_nReplyCount - nKept, nKept);
  m_nReplyCount = nKept;
  m_szReply[m_nReplyCount] = '\0';
  m_bReplyCut = true;
}

void CRouterConsole::AnswerPager() {
  if (++m_nPagesAnswered > CONSOLE_MAX_PAGES) {
    EndExchange(ERR_OTHER);
    return;
  }
  static constexpr char kKey[] = " ";
  Trace(true, kKey);
  m_pTransport->SendText(kKey, 1);
  StartReplyTimer();
}

bool CRouterConsole::ErasePagerPrompt() {
  char* start = m_szReply + (AfterEcho(m_szReply) - m_szReply);
  for (int language : kSearchOrder) {
    for (const PromptEntry* entry = PromptTable(language); entry->nKind != PROMPT_END; ++entry) {
      if (entry->nKind != PROMPT_MORE) continue;
      char* at = std::strstr(start, entry->pszText);
      if (at == nullptr) continue;
      const int nLength = static_cast<int>(std::strlen(entry->pszText));
      const int nAfter = m_nReplyCount - static_cast<int>(at - m_szReply) - nLength;
      std::memmove(at, at + nLength, static_cast<std::size_t>(nAfter) + 1);
      m_nReplyCount -= nLength;
      return true;
    }
  }
  return false;
}

void CRouterConsole::EndExchange(int nResult) {
  m_nExchangeResult = nResult;
  m_nExchangeState = EXCHANGE_DONE;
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
    m_nExpiredWaitMs = m_nReplyWaitMs;
    EndExchange(ERR_NO_ROUTER_REPLY);
  }
  return 0;
}

int CRouterConsole::ConnectFailureCode(int nCode) const {
  return nCode == ERR_NET_DEVICE && m_pTransport && m_pTransport->WasRefused() ? ERR_CONNECTION_REFUSED : nCode;
}

int CRouterConsole::OnConsoleEvent(int nCode) {
  if (m_bOpen != 1) {
    // No prepared session (Connect included). A login that fails fast ends
    // at once when its connection is refused, reset or closed.
    if (FailsFast()) AbortExchange(ConnectFailureCode(nCode));
    return 0;
  }
  if (m_nExchangeState == EXCHANGE_DONE) return nCode;
  EndExchange(nCode);
  return 0;
}

void CRouterConsole::AbortExchange(int nCode) {
  if (m_nExchangeState != EXCHANGE_WAITING) return;
  if (StopReplyTimer()) m_nReplyTimerId = 0;
  EndExchange(nCode);
}
